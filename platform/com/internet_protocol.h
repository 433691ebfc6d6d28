/*
 * Interfaces of pluggable URL protocols: a protocol handler object serves
 * one request for a URL of its scheme and reports to a sink what it found;
 * the host then reads the data from the handler.
 *
 * Sequence of one request: the host makes a handler through the class
 * factory, calls Start with the URL and its sink, the handler calls
 * ReportProgress / ReportData / ReportResult on the sink, the host calls
 * Read until it returns S_FALSE, then Terminate, then Release.
 * URLs and texts are UTF-8.
 */
#ifndef QVX_COM_INTERNET_PROTOCOL_H
#define QVX_COM_INTERNET_PROTOCOL_H

#include "com.h"

namespace qvx::com {

/* Progress codes of ReportProgress. */
enum : ULONG {
    BINDSTATUS_FINDINGRESOURCE = 1,
    BINDSTATUS_MIMETYPEAVAILABLE = 13,
    BINDSTATUS_CACHEFILENAMEAVAILABLE = 14,
};

/* Flags of ReportData. */
enum : DWORD {
    BSCF_DATAFULLYAVAILABLE = 8,
};

/* Origins of Seek. */
enum : DWORD {
    STREAM_SEEK_SET = 0,
    STREAM_SEEK_CUR = 1,
    STREAM_SEEK_END = 2,
};

/* Actions of ParseUrl that the "qvfs:" handler answers itself; any other
 * value is left to the caller's default processing. */
enum PARSEACTION : DWORD {
    PARSE_CANONICALIZE = 1,
    PARSE_ROOTDOCUMENT = 4,
    PARSE_ENCODE = 7,
    PARSE_DECODE = 8,
};

/* Data a protocol hands between a sink and its own thread; a handler that
 * does all its work inside Start never receives any. */
struct PROTOCOLDATA;

/* Marker interface of every URL protocol object. */
class IInternet : public IUnknown {
protected:
    ~IInternet() = default;
};

/* Binding details the host offers to a protocol; this system's handler
 * takes nothing from it. */
class IInternetBindInfo : public IUnknown {
protected:
    ~IInternetBindInfo() = default;
};

/* Where a protocol reports what it found. */
class IInternetProtocolSink : public IUnknown {
public:
    /* status: a BINDSTATUS_* code; text: its UTF-8 detail (may be null). */
    virtual HRESULT ReportProgress(ULONG status, const char *text) = 0;
    /* flags: BSCF_* bits; progress and progress_max in bytes. */
    virtual HRESULT ReportData(DWORD flags, ULONG progress, ULONG progress_max) = 0;
    virtual HRESULT ReportResult(HRESULT result, DWORD error, const char *text) = 0;

protected:
    ~IInternetProtocolSink() = default;
};

class IInternetProtocolRoot : public IInternet {
public:
    virtual HRESULT Start(const char *url, IInternetProtocolSink *sink, IInternetBindInfo *bind_info, DWORD flags,
                          uintptr_t reserved) = 0;
    virtual HRESULT Continue(PROTOCOLDATA *data) = 0;
    virtual HRESULT Abort(HRESULT reason, DWORD options) = 0;
    virtual HRESULT Terminate(DWORD options) = 0;
    virtual HRESULT Suspend() = 0;
    virtual HRESULT Resume() = 0;

protected:
    ~IInternetProtocolRoot() = default;
};

class IInternetProtocol : public IInternetProtocolRoot {
public:
    virtual HRESULT Read(void *buffer, ULONG count, ULONG *count_read) = 0;
    virtual HRESULT Seek(int64_t move, DWORD origin, uint64_t *new_position) = 0;
    virtual HRESULT LockRequest(DWORD options) = 0;
    virtual HRESULT UnlockRequest() = 0;

protected:
    ~IInternetProtocol() = default;
};

/* URL operations of a scheme. Lengths count bytes and include the
 * terminating zero; `capacity` is the size of the caller's buffer. */
class IInternetProtocolInfo : public IUnknown {
public:
    virtual HRESULT ParseUrl(const char *url, PARSEACTION action, DWORD flags, char *result, DWORD capacity,
                             DWORD *result_length, DWORD reserved) = 0;
    virtual HRESULT CombineUrl(const char *base_url, const char *relative_url, DWORD flags, char *result,
                               DWORD capacity, DWORD *result_length, DWORD reserved) = 0;
    virtual HRESULT CompareUrl(const char *url1, const char *url2, DWORD flags) = 0;
    virtual HRESULT QueryInfo(const char *url, DWORD option, DWORD flags, void *buffer, DWORD capacity,
                              DWORD *result_length, DWORD reserved) = 0;

protected:
    ~IInternetProtocolInfo() = default;
};

inline constexpr IID IID_IInternet = guid("{79EAC9E0-BAF9-11CE-8C82-00AA004BA90B}");
inline constexpr IID IID_IInternetBindInfo = guid("{79EAC9E1-BAF9-11CE-8C82-00AA004BA90B}");
inline constexpr IID IID_IInternetProtocolRoot = guid("{79EAC9E3-BAF9-11CE-8C82-00AA004BA90B}");
inline constexpr IID IID_IInternetProtocol = guid("{79EAC9E4-BAF9-11CE-8C82-00AA004BA90B}");
inline constexpr IID IID_IInternetProtocolSink = guid("{79EAC9E5-BAF9-11CE-8C82-00AA004BA90B}");
inline constexpr IID IID_IInternetProtocolInfo = guid("{79EAC9EC-BAF9-11CE-8C82-00AA004BA90B}");

} // namespace qvx::com

#endif
