/*
 * The library's exports, its class factory and its load-time work.
 *
 * Loading the library removes the temporary copies left by earlier runs.
 * DllGetClassObject sends the requested class and interface identifiers to
 * the diagnostic mailslot and hands out the class factory of
 * CVXUrlProtocol. Registration writes the user's class registry.
 */
#include "linkbridge.h"
#include "qvfs_url.h"
#include "registration.h"
#include "url_protocol.h"

#include <dlfcn.h>
#include <climits>
#include <cstdlib>
#include <strings.h>

using namespace qvx::com;
using namespace qvx::linkbridge;

namespace {

class ClassFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID iid, void **object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    /* The factory is a static object: its references only keep the
     * library in use. */
    ULONG AddRef() override
    {
        module_add_ref();
        return 2;
    }
    ULONG Release() override
    {
        module_release();
        return 1;
    }
    HRESULT CreateInstance(IUnknown *outer, REFIID iid, void **object) override
    {
        return CVXUrlProtocol::create(outer, iid, object);
    }
    HRESULT LockServer(bool lock) override
    {
        if (lock)
            module_add_ref();
        else
            module_release();
        return S_OK;
    }
};

ClassFactory factory;

/* Full path of this library file. */
std::string module_path()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&module_path), &info) || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved))
        return resolved;
    return info.dli_fname;
}

__attribute__((constructor)) void on_load() { purge_temp_copies(); }

} // namespace

#define LINKBRIDGE_EXPORT extern "C" __attribute__((visibility("default")))

LINKBRIDGE_EXPORT HRESULT DllCanUnloadNow() { return module_in_use() ? S_FALSE : S_OK; }

LINKBRIDGE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void **object)
{
    trace_message("%s", guid_string(clsid).c_str());
    trace_message("%s", guid_string(iid).c_str());
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_VXUrlProtocol)
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(iid, object);
}

LINKBRIDGE_EXPORT HRESULT DllRegisterServer()
{
    std::string path = module_path();
    if (path.empty())
        return SELFREG_E_CLASS;
    bool ok = ClassRegistry().edit([&](RegistryTree &tree) { register_keys(tree, path); });
    return ok ? S_OK : SELFREG_E_CLASS;
}

LINKBRIDGE_EXPORT HRESULT DllUnregisterServer()
{
    bool ok = ClassRegistry().edit([](RegistryTree &tree) { unregister_keys(tree); });
    return ok ? S_OK : SELFREG_E_CLASS;
}

/* "user" (any case) asks for per-user registration; the class registry of
 * this platform is always the user's own, so it changes nothing here. */
LINKBRIDGE_EXPORT HRESULT DllInstall(bool install, const char *command_line)
{
    (void)command_line;
    if (!install)
        return DllUnregisterServer();
    HRESULT hr = DllRegisterServer();
    if (failed(hr))
        DllUnregisterServer();
    return hr;
}
