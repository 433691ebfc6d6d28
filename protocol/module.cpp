/*
 * The library's exports, its class factory and its load-time work.
 *
 * Loading the library removes the temporary copies left by earlier runs.
 * DllGetClassObject sends the requested class and interface identifiers to
 * the diagnostic mailslot and hands out the class factory of
 * CVXUrlProtocol. Registration writes the user's class registry.
 */
#include "com_server.h"
#include "linkbridge.h"
#include "qvfs_url.h"
#include "registration.h"
#include "url_protocol.h"

using namespace qvx::com;
using namespace qvx::linkbridge;

namespace {

ClassFactory factory(&CVXUrlProtocol::create);

__attribute__((constructor)) void on_load() { purge_temp_copies(); }

} // namespace

#define LINKBRIDGE_EXPORT extern "C" __attribute__((visibility("default")))

LINKBRIDGE_EXPORT HRESULT DllCanUnloadNow() { return can_unload_now(); }

LINKBRIDGE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void **object)
{
    trace_message("%s", guid_string(clsid).c_str());
    trace_message("%s", guid_string(iid).c_str());
    return get_class_object(factory, CLSID_VXUrlProtocol, true, clsid, iid, object);
}

LINKBRIDGE_EXPORT HRESULT DllRegisterServer()
{
    return register_server(module_path(reinterpret_cast<const void *>(&factory)), register_keys);
}

LINKBRIDGE_EXPORT HRESULT DllUnregisterServer() { return unregister_server(unregister_keys); }

/* "user" (any case) asks for per-user registration; the class registry of
 * this platform is always the user's own, so it changes nothing here. */
LINKBRIDGE_EXPORT HRESULT DllInstall(bool install, const char *command_line)
{
    (void)command_line;
    return install_server(install, DllRegisterServer, DllUnregisterServer);
}
