/*
 * pgxview: the component library that shows page documents inside a host's
 * window (libpgxview.so in the program directory).
 *
 * The identifiers a host needs to register, find and identify the control;
 * the library itself is reached only through its exports (DllGetClassObject,
 * DllCanUnloadNow, DllRegisterServer, DllUnregisterServer, DllInstall,
 * say_hello) and the interfaces of document_object.h. Its class is found
 * through the class registry under the MIME type kMimeType.
 */
#ifndef QVX_PGXVIEW_H
#define QVX_PGXVIEW_H

#include "com.h"

namespace qvx::pgxview {

/* The class CPgxViewADoc. */
inline constexpr com::CLSID CLSID_PgxViewADoc = com::guid("{21D489FE-E20D-490C-BE82-D37D97F84621}");
/* Its own interface (no methods besides those of IUnknown). */
inline constexpr com::IID IID_IPgxViewADoc = com::guid("{56A2559A-5F39-4F34-9A4A-0E81CF9853D8}");
/* The type library pgxviewLib 1.0 and the application identifier. */
inline constexpr com::GUID LIBID_pgxviewLib = com::guid("{FEE2F263-4041-4C44-AA3B-29B539661191}");
inline constexpr com::GUID APPID_pgxview = com::guid("{A264AF16-5F74-4B25-986E-99DA72FEE7C8}");

inline constexpr const char *kProgId = "pgxview.PgxViewADoc.1";
inline constexpr const char *kVersionIndependentProgId = "pgxview.PgxViewADoc";
inline constexpr const char *kClassDescription = "PgxViewADoc Class";

/* The content type the protocol handler reports for page documents, and
 * the extension registered with it. */
inline constexpr const char *kMimeType = "application/pgx";
inline constexpr const char *kExtension = ".pgx";

/* File name of the library in the program directory. */
inline constexpr const char *kLibraryFile = "libpgxview.so";

/* say_hello(reserved, buffer, size) writes this text and its terminating
 * zero into the buffer (when it fits) and returns 1; a host that finds
 * another text does not show page documents. */
inline constexpr char kHelloText[] = "PGXV01";
using SayHelloFn = int (*)(int reserved, char *buffer, int size);

/* Events of the control's window (QEvent types): go to the page in the
 * event (the page combo box sends it), and the renderer changed the page
 * by itself (a plain QEvent; refresh the tool bar). */
inline constexpr int WM_PGX_GOTO_PAGE = 0x464;    /* WM_USER + 100 */
inline constexpr int WM_PGX_PAGE_CHANGED = 0x467; /* WM_USER + 103 */

} // namespace qvx::pgxview

#endif
