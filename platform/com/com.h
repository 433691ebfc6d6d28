/*
 * The component model: the small in-process object model that the viewer
 * and its companion libraries (the "qvfs:" protocol handler, the page
 * viewer) speak to each other.
 *
 * An interface is a C++ abstract class whose first three methods are
 * QueryInterface, AddRef and Release; its further methods follow in a fixed
 * order, so that a library built apart from its host agrees with it on the
 * layout of every interface. Interfaces are named by GUIDs. Calls report
 * their outcome as HRESULTs: negative values are failures. Text crossing an
 * interface is UTF-8.
 *
 * A library serves classes through the exports DllGetClassObject,
 * DllCanUnloadNow, DllRegisterServer and DllUnregisterServer; the class
 * registry (class_registry.h) says which library serves which class, and
 * the loader (loader.h) gets class objects from it.
 */
#ifndef QVX_COM_COM_H
#define QVX_COM_COM_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace qvx::com {

using HRESULT = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;

constexpr bool succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool failed(HRESULT hr) { return hr < 0; }

/* Outcomes. */
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
/* The caller's buffer cannot hold the result. */
inline constexpr HRESULT E_INSUFFICIENT_BUFFER = static_cast<HRESULT>(0x8007007Au);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
/* Registration of a library's classes failed. */
inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);
/* The protocol handler does not serve this request; nothing was reported. */
inline constexpr HRESULT INET_E_USE_DEFAULT_PROTOCOLHANDLER = static_cast<HRESULT>(0x800C0011u);
/* The handler leaves this action to the caller's default processing. */
inline constexpr HRESULT INET_E_DEFAULT_ACTION = static_cast<HRESULT>(0x800C0011u);

/* A 128-bit identifier of a class or interface. */
struct GUID {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};

    friend bool operator==(const GUID &, const GUID &) = default;
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID &;
using REFCLSID = const CLSID &;

/* Parses the braced form "{6EEB0BCE-6F9D-4CCE-AC04-6FB280DB1035}" (hex
 * digits in either case); nullopt for anything else. */
std::optional<GUID> parse_guid(const std::string &text);

/* The braced form in upper case, 38 characters. */
std::string guid_string(const GUID &guid);

namespace detail {
constexpr int hex_digit(char c)
{
    return c >= '0' && c <= '9' ? c - '0'
        : c >= 'a' && c <= 'f'  ? c - 'a' + 10
        : c >= 'A' && c <= 'F'  ? c - 'A' + 10
                                : -1;
}
/* Value of n hex digits at s, or -1 when one is not a digit. */
constexpr int64_t hex_field(const char *s, int n)
{
    int64_t v = 0;
    for (int i = 0; i < n; ++i) {
        int d = hex_digit(s[i]);
        if (d < 0)
            return -1;
        v = v << 4 | d;
    }
    return v;
}
} // namespace detail

/* Parses the braced form at `s` (38 characters and a terminator). */
constexpr std::optional<GUID> parse_guid(const char *s)
{
    for (int i = 0; i < 38; ++i)
        if (s[i] == '\0')
            return std::nullopt;
    if (s[38] != '\0' || s[0] != '{' || s[37] != '}' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-')
        return std::nullopt;
    GUID g;
    int64_t v1 = detail::hex_field(s + 1, 8), v2 = detail::hex_field(s + 10, 4), v3 = detail::hex_field(s + 15, 4);
    if (v1 < 0 || v2 < 0 || v3 < 0)
        return std::nullopt;
    g.data1 = static_cast<uint32_t>(v1);
    g.data2 = static_cast<uint16_t>(v2);
    g.data3 = static_cast<uint16_t>(v3);
    constexpr int byte_pos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        int64_t b = detail::hex_field(s + byte_pos[i], 2);
        if (b < 0)
            return std::nullopt;
        g.data4[i] = static_cast<uint8_t>(b);
    }
    return g;
}

/* A GUID from its braced form, for constants written in the source; an
 * all-zero GUID when the text is malformed. */
constexpr GUID guid(const char *braced)
{
    auto g = parse_guid(braced);
    return g ? *g : GUID{};
}

/* The base of every interface. */
class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID iid, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

/* The reference rule of every QueryInterface here, served objects
 * (com_server.h) and the host's own sites and sinks alike: without
 * `object`, E_POINTER; else *object is the interface asked for, or null
 * and E_NOINTERFACE; the interface handed out carries one reference,
 * taken with its AddRef, that the caller gives back with Release.
 *
 * An object its owner keeps alive (a document site, a sink on the stack of
 * one request) counts nothing: its AddRef and Release return 1 and never
 * end its life, and its QueryInterface still follows the rule, so a
 * caller may hold and release what it got as from any other object.
 *
 * hand_out is the last step of every QueryInterface: `found` is the
 * interface asked for (cast from the object to that interface), or null. */
inline HRESULT hand_out(IUnknown *found, void **object)
{
    if (!object)
        return E_POINTER;
    *object = found;
    if (!found)
        return E_NOINTERFACE;
    found->AddRef();
    return S_OK;
}

/* Makes instances of one class. */
class IClassFactory : public IUnknown {
public:
    /* outer: the controlling object when the new one is aggregated, else
     * null; an aggregated object can only be asked for IID_IUnknown. */
    virtual HRESULT CreateInstance(IUnknown *outer, REFIID iid, void **object) = 0;
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

inline constexpr IID IID_IUnknown = guid("{00000000-0000-0000-C000-000000000046}");
inline constexpr IID IID_IClassFactory = guid("{00000001-0000-0000-C000-000000000046}");

/* Signatures of the exports a component library offers. */
extern "C" {
using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID iid, void **object);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
using DllInstallFn = HRESULT (*)(bool install, const char *command_line);
}

/* Holds one reference of an interface and releases it at the end. */
template <class T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr &o) : p_(o.p_)
    {
        if (p_)
            p_->AddRef();
    }
    ComPtr(ComPtr &&o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ~ComPtr() { reset(); }
    ComPtr &operator=(ComPtr o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }

    /* Takes over a reference the caller already holds. */
    static ComPtr adopt(T *p)
    {
        ComPtr c;
        c.p_ = p;
        return c;
    }

    void reset()
    {
        if (p_) {
            T *p = p_;
            p_ = nullptr;
            p->Release();
        }
    }
    T *get() const { return p_; }
    T *operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    /* For calls that hand out a new reference through a void **. */
    void **put()
    {
        reset();
        return reinterpret_cast<void **>(&p_);
    }

private:
    T *p_ = nullptr;
};

} // namespace qvx::com

#endif
