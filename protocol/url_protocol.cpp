/*
 * CVXUrlProtocol, one object per "qvfs:" request: Start reads the file and
 * reports to the sink, Read and Seek serve the bytes, and the URL operations
 * of IInternetProtocolInfo. The definitions of url_protocol.h.
 */
#include "url_protocol.h"
#include "linkbridge.h"
#include "qvfs_url.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qvx::linkbridge {

using namespace com;

namespace {

/* Copies `text` with its terminator into the caller's buffer when it fits;
 * otherwise writes at most an empty text and reports the size needed
 * (terminator included). `reported` is the length reported on success. */
HRESULT copy_out(const std::string &text, char *result, DWORD capacity, DWORD *result_length, DWORD reported)
{
    // The size test comes before the null test, so a caller probing with no buffer and zero
    // capacity gets E_INSUFFICIENT_BUFFER and the size to allocate. Example: "qvfs:/" is 6 bytes,
    // so capacity 6 fails and reports 7, while capacity 7 succeeds.
    if (text.size() + 1 > capacity) {
        if (result && capacity > 0)
            result[0] = '\0';
        if (result_length)
            *result_length = static_cast<DWORD>(text.size() + 1);
        return E_INSUFFICIENT_BUFFER;
    }
    // This is reached only when the text fits, so E_POINTER means a capacity was given without a
    // buffer.
    if (!result)
        return E_POINTER;
    std::memcpy(result, text.c_str(), text.size() + 1);
    if (result_length)
        *result_length = reported;
    return S_OK;
}

} // namespace

HRESULT CVXUrlProtocol::create(IUnknown *outer, REFIID iid, void **object)
{
    // The nothrow new yields nullptr on allocation failure rather than throwing.
    return create_object(outer, iid, object, [](IUnknown *o) { return new (std::nothrow) CVXUrlProtocol(o); });
}

IUnknown *CVXUrlProtocol::find_interface(REFIID iid)
{
    if (iid == IID_IVXUrlProtocol)
        return static_cast<IVXUrlProtocol *>(this);
    // All three identifiers are answered with the same IInternetProtocol pointer.
    if (iid == IID_IInternet || iid == IID_IInternetProtocolRoot || iid == IID_IInternetProtocol)
        return static_cast<IInternetProtocol *>(this);
    if (iid == IID_IInternetProtocolInfo)
        return static_cast<IInternetProtocolInfo *>(this);
    return nullptr;
}

// The IUnknown methods forward to controlling(), so each interface that find_interface hands out
// shares one identity and one reference count.
HRESULT CVXUrlProtocol::QueryInterface(REFIID iid, void **object) { return controlling()->QueryInterface(iid, object); }
ULONG CVXUrlProtocol::AddRef() { return controlling()->AddRef(); }
ULONG CVXUrlProtocol::Release() { return controlling()->Release(); }

HRESULT CVXUrlProtocol::Start(const char *url, IInternetProtocolSink *sink, IInternetBindInfo *, DWORD, uintptr_t)
{
    // A null URL is split as empty text, which fails the split and falls back to the default
    // handler like any malformed URL.
    auto parts = split_qvfs_url(url ? url : "");
    if (!parts)
        return INET_E_USE_DEFAULT_PROTOCOLHANDLER;
    PackageRead read = read_package_file(parts->package, parts->path);
    state_.data = std::move(read.data);
    // The position restarts at 0, so a later Start on the same object reads its new data from the
    // beginning.
    state_.position = 0;
    if (read.outcome == PackageRead::kBusy)
        return E_PACKAGE_BUSY;
    // Empty data covers a missing package, a missing file and a file of zero bytes alike, and each
    // of these is left to the default handler.
    if (state_.data.empty())
        return INET_E_USE_DEFAULT_PROTOCOLHANDLER;

    if (sink)
        sink->ReportProgress(BINDSTATUS_FINDINGRESOURCE, "QVXFS");
    /* Only a page document needs its copy: its viewer is handed the file.
     * Any other page is served from memory when no copy can be written. */
    const auto type = mime_type_for(read.name);
    // A copy is tried for every served file and named after read.name, which may be the name
    // before a "?". A copy that fails stops the request only for a page document.
    std::string copy = write_temp_copy(state_.temp_copy, state_.data, parts->package, read.name);
    if (copy.empty() && type)
        return INET_E_USE_DEFAULT_PROTOCOLHANDLER;
    if (sink) {
        if (!copy.empty())
            sink->ReportProgress(BINDSTATUS_CACHEFILENAMEAVAILABLE, copy.c_str());
        if (type)
            sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, type->c_str());
        // All the data is already in memory, so the progress and the total are both the full size,
        // and the result follows at once.
        ULONG size = static_cast<ULONG>(state_.data.size());
        sink->ReportData(BSCF_DATAFULLYAVAILABLE, size, size);
        sink->ReportResult(S_OK, 0, nullptr);
    }
    return S_OK;
}

HRESULT CVXUrlProtocol::Continue(PROTOCOLDATA *) { return S_OK; }

HRESULT CVXUrlProtocol::Abort(HRESULT, DWORD)
{
    // Closing removes only a copy that was never committed; after a commit the file has no
    // descriptor, so the copy stays for the component that reads it.
    state_.temp_copy.close();
    return S_OK;
}

HRESULT CVXUrlProtocol::Terminate(DWORD)
{
    state_.temp_copy.close();
    return S_OK;
}

HRESULT CVXUrlProtocol::Suspend() { return S_OK; }
HRESULT CVXUrlProtocol::Resume() { return S_OK; }

HRESULT CVXUrlProtocol::Read(void *buffer, ULONG count, ULONG *count_read)
{
    ULONG n = 0;
    HRESULT hr = S_FALSE;
    std::size_t size = state_.data.size();
    // With no data, or with the position at the end, Read returns S_FALSE and zero bytes. A zero
    // count with data left returns S_OK and zero bytes.
    if (size != 0 && state_.position < size) {
        n = static_cast<ULONG>(std::min<std::size_t>(count, size - state_.position));
        if (n && !buffer)
            return E_POINTER;
        if (n)
            std::memcpy(buffer, state_.data.data() + state_.position, n);
        state_.position += n;
        hr = S_OK;
    }
    if (count_read)
        *count_read = n;
    return hr;
}

HRESULT CVXUrlProtocol::Seek(int64_t move, DWORD origin, uint64_t *new_position)
{
    const uint64_t size = state_.data.size();
    // SET and CUR use only the low 32 bits of move, and the CUR sum is taken modulo 2^32.
    const uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(move));
    uint64_t target;
    switch (origin) {
    case STREAM_SEEK_SET:
        target = low;
        break;
    case STREAM_SEEK_CUR:
        target = static_cast<uint32_t>(state_.position + low);
        break;
    case STREAM_SEEK_END:
        /* The usual end-relative meaning: size + move, taken when it lies
         * inside the data. */
        if (move >= 0)
            return S_OK;
        {
            // Negating move + 1 before adding 1 never overflows, not even for INT64_MIN. Example:
            // size 10 and move -3 give back 3 and target 7; move -11 gives back 11, which is more
            // than 10, so the position stays.
            uint64_t back = static_cast<uint64_t>(-(move + 1)) + 1; /* |move|, also for INT64_MIN */
            if (back > size)
                return S_OK;
            target = size - back;
        }
        break;
    default:
        return S_OK;
    }
    // A target at or past the end, like an unknown origin, leaves the position and new_position
    // untouched and still returns S_OK. Seeking to exactly the size is refused.
    if (target >= size)
        return S_OK;
    state_.position = static_cast<uint32_t>(target);
    if (new_position)
        *new_position = target;
    return S_OK;
}

HRESULT CVXUrlProtocol::LockRequest(DWORD) { return S_OK; }
HRESULT CVXUrlProtocol::UnlockRequest() { return S_OK; }

HRESULT CVXUrlProtocol::ParseUrl(const char *url, PARSEACTION action, DWORD, char *result, DWORD capacity,
                                 DWORD *result_length, DWORD)
{
    switch (action) {
    case PARSE_CANONICALIZE: {
        std::string text = canonicalize_qvfs_url(url ? url : "");
        // The length reported for the canonical form leaves out the terminator.
        return copy_out(text, result, capacity, result_length, static_cast<DWORD>(text.size()));
    }
    case PARSE_ROOTDOCUMENT: {
        std::string root = kQvfsRoot;
        return copy_out(root, result, capacity, result_length, static_cast<DWORD>(root.size()));
    }
    case PARSE_ENCODE:
    case PARSE_DECODE:
        return S_FALSE;
    default:
        // Any other action returns INET_E_DEFAULT_ACTION, so the default parsing applies.
        return INET_E_DEFAULT_ACTION;
    }
}

HRESULT CVXUrlProtocol::CombineUrl(const char *base_url, const char *relative_url, DWORD, char *result, DWORD capacity,
                                   DWORD *result_length, DWORD)
{
    auto combined = combine_qvfs_url(base_url ? base_url : "", relative_url ? relative_url : "");
    // A base without any non-empty segment gives E_FAIL, with an empty result when a buffer
    // exists.
    if (!combined) {
        if (result && capacity > 0)
            result[0] = '\0';
        return E_FAIL;
    }
    // Unlike in ParseUrl, the length reported here counts the terminator.
    return copy_out(*combined, result, capacity, result_length, static_cast<DWORD>(combined->size() + 1));
}

// No URL comparison is provided.
HRESULT CVXUrlProtocol::CompareUrl(const char *, const char *, DWORD) { return E_NOTIMPL; }

HRESULT CVXUrlProtocol::QueryInfo(const char *, DWORD, DWORD, void *, DWORD, DWORD *, DWORD) { return E_NOTIMPL; }

} // namespace qvx::linkbridge
