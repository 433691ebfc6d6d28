/*
 * linkbridge: the component library that serves "qvfs:" URLs.
 *
 * The identifiers a host needs to register, find and use the handler; the
 * library itself is reached only through its exports (DllGetClassObject,
 * DllCanUnloadNow, DllRegisterServer, DllUnregisterServer, DllInstall) and
 * the interfaces of internet_protocol.h.
 */
#ifndef QVX_LINKBRIDGE_H
#define QVX_LINKBRIDGE_H

#include "com.h"

namespace qvx::linkbridge {

/* The class CVXUrlProtocol. */
inline constexpr com::CLSID CLSID_VXUrlProtocol = com::guid("{6EEB0BCE-6F9D-4CCE-AC04-6FB280DB1035}");
/* Its own interface (no methods besides those of IUnknown). */
inline constexpr com::IID IID_IVXUrlProtocol = com::guid("{15A74BAD-3100-4B4B-AD4D-EE43F5BFF377}");
/* The type library linkbridgeLib 1.0 and the application identifier. */
inline constexpr com::GUID LIBID_linkbridgeLib = com::guid("{9B109FDC-A061-4DB0-BDC8-B7F6FA984CBA}");
inline constexpr com::GUID APPID_linkbridge = com::guid("{0341600D-078E-4A2A-B3F7-353287A66495}");

inline constexpr const char *kProgId = "linkbridge.VXUrlProtocol.1";
inline constexpr const char *kVersionIndependentProgId = "linkbridge.VXUrlProtocol";
inline constexpr const char *kClassDescription = "VXUrlProtocol Class";

/* Start's result when the package stayed locked by another thread or
 * process past the handler's limit: "the requested resource is in use"
 * (the system error ERROR_BUSY as an HRESULT). The host may say so and
 * offer to try again. */
inline constexpr com::HRESULT E_PACKAGE_BUSY = static_cast<com::HRESULT>(0x800700AAu);

/* File name of the library in the program directory. */
inline constexpr const char *kLibraryFile = "liblinkbridge.so";

/* The mailslot that receives the library's diagnostic messages. */
inline constexpr const char *kDiagnosticMailslot = "\\\\.\\mailslot\\sample_mailslot";

} // namespace qvx::linkbridge

#endif
