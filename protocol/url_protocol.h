/*
 * CVXUrlProtocol: one object serves one "qvfs:" request.
 *
 * Start does all the work at once: it resolves the URL, reads the whole
 * file into memory, writes the temporary copy and reports to the sink, in
 * this order: FINDINGRESOURCE "QVXFS", CACHEFILENAMEAVAILABLE (the copy's
 * name; left out when no copy could be written), MIMETYPEAVAILABLE (page
 * documents only), ReportData with BSCF_DATAFULLYAVAILABLE,
 * ReportResult(S_OK). Read and Seek then work on the bytes in memory. A
 * request that is not served returns INET_E_USE_DEFAULT_PROTOCOLHANDLER and
 * reports nothing (except a page document whose copy failed: then
 * FINDINGRESOURCE was the one report); one whose package stayed locked by
 * someone else returns E_PACKAGE_BUSY and reports nothing.
 *
 * The object lives on the thread that made it; nothing is locked. It can
 * be aggregated: then its IUnknown calls go to the controlling object
 * (com_server.h says the reference rule).
 */
#ifndef QVX_PROTOCOL_URL_PROTOCOL_H
#define QVX_PROTOCOL_URL_PROTOCOL_H

#include "com_server.h"
#include "internet_protocol.h"
#include "temp_copy.h"

#include <vector>

namespace qvx::linkbridge {

/* The class's own interface: nothing beyond IUnknown. */
class IVXUrlProtocol : public com::IUnknown {
protected:
    ~IVXUrlProtocol() = default;
};

/* What one request holds between Start and the last Release. */
struct request_state {
    std::vector<char> data; /* the whole file */
    uint32_t position = 0;  /* next byte Read returns */
    TempCopyFile temp_copy; /* open only while Start writes the copy */
};

class CVXUrlProtocol final : public IVXUrlProtocol,
                             public com::IInternetProtocol,
                             public com::IInternetProtocolInfo,
                             public com::Aggregatable<CVXUrlProtocol> {
public:
    /* Makes an object and hands out interface `iid` of it (for an
     * aggregated object only IID_IUnknown, its inner unknown). */
    static com::HRESULT create(com::IUnknown *outer, com::REFIID iid, void **object);

    /* IUnknown (delegating when aggregated) */
    com::HRESULT QueryInterface(com::REFIID iid, void **object) override;
    com::ULONG AddRef() override;
    com::ULONG Release() override;

    /* IInternetProtocolRoot */
    com::HRESULT Start(const char *url, com::IInternetProtocolSink *sink, com::IInternetBindInfo *bind_info,
                       com::DWORD flags, uintptr_t reserved) override;
    com::HRESULT Continue(com::PROTOCOLDATA *data) override;
    com::HRESULT Abort(com::HRESULT reason, com::DWORD options) override;
    com::HRESULT Terminate(com::DWORD options) override;
    com::HRESULT Suspend() override;
    com::HRESULT Resume() override;

    /* IInternetProtocol */
    com::HRESULT Read(void *buffer, com::ULONG count, com::ULONG *count_read) override;
    com::HRESULT Seek(int64_t move, com::DWORD origin, uint64_t *new_position) override;
    com::HRESULT LockRequest(com::DWORD options) override;
    com::HRESULT UnlockRequest() override;

    /* IInternetProtocolInfo */
    com::HRESULT ParseUrl(const char *url, com::PARSEACTION action, com::DWORD flags, char *result, com::DWORD capacity,
                          com::DWORD *result_length, com::DWORD reserved) override;
    com::HRESULT CombineUrl(const char *base_url, const char *relative_url, com::DWORD flags, char *result,
                            com::DWORD capacity, com::DWORD *result_length, com::DWORD reserved) override;
    com::HRESULT CompareUrl(const char *url1, const char *url2, com::DWORD flags) override;
    com::HRESULT QueryInfo(const char *url, com::DWORD option, com::DWORD flags, void *buffer, com::DWORD capacity,
                           com::DWORD *result_length, com::DWORD reserved) override;

private:
    friend class com::Aggregatable<CVXUrlProtocol>;

    explicit CVXUrlProtocol(com::IUnknown *outer) : Aggregatable(outer) { }
    ~CVXUrlProtocol() = default;

    /* The interface `iid` (not IID_IUnknown), without a reference; null
     * when the object has none. */
    com::IUnknown *find_interface(com::REFIID iid);

    request_state state_;
};

} // namespace qvx::linkbridge

#endif
