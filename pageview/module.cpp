/*
 * The library's exports, its class factory and its load-time work.
 *
 * Loading the library loads the renderer libpgxdll.so from the library's
 * own directory. Without the renderer the library does not work: every
 * export refuses (a loaded library cannot refuse to load here). A renderer
 * that lacks one of its nine calls is a broken installation: the user is
 * told "应用程序组件缺失！请重新安装！" and the process ends with exit code 0.
 */
#include "com_server.h"
#include "pgx_view_doc.h"
#include "pgxview.h"
#include "registration.h"
#include "renderer_calls.h"

#include <QApplication>
#include <QMessageBox>

#include <unistd.h>
#include <cstdio>
#include <cstring>

using namespace qvx::com;
using namespace qvx::pgxview;

namespace {

RendererCalls calls;
bool loaded = false;

ClassFactory factory(&CPgxViewADoc::create);

std::string module_directory()
{
    std::string path = module_path(reinterpret_cast<const void *>(&factory));
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

/* The broken installation: said in a message box when the program has a
 * user interface, else on the error stream; then the process ends. */
[[noreturn]] void component_missing(const std::string &function)
{
    static const char kText[] = "应用程序组件缺失！请重新安装！";
    std::fprintf(stderr, "Orkan-VX: %s (%s %s)\n", kText, PGX_LIBRARY_NAME, function.c_str());
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Orkan-VX"), QString::fromUtf8(kText), QMessageBox::Ok);
        box.exec();
    }
    std::fflush(nullptr);
    _exit(0);
}

__attribute__((constructor)) void on_load()
{
    std::string missing;
    switch (load_renderer(module_directory(), calls, &missing)) {
    case RendererLoad::kLoaded:
        loaded = true;
        break;
    case RendererLoad::kNoLibrary:
        std::fprintf(stderr, "pgxview: %s not found beside %s\n", PGX_LIBRARY_NAME, kLibraryFile);
        break;
    case RendererLoad::kMissingFunction:
        component_missing(missing);
    }
}

} // namespace

namespace qvx::pgxview {
const RendererCalls &renderer() { return calls; }
bool renderer_loaded() { return loaded; }
} // namespace qvx::pgxview

#define PGXVIEW_EXPORT extern "C" __attribute__((visibility("default")))

PGXVIEW_EXPORT HRESULT DllCanUnloadNow() { return can_unload_now(); }

PGXVIEW_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void **object)
{
    return get_class_object(factory, CLSID_PgxViewADoc, loaded, clsid, iid, object);
}

PGXVIEW_EXPORT HRESULT DllRegisterServer()
{
    if (!loaded)
        return SELFREG_E_CLASS;
    return register_server(module_path(reinterpret_cast<const void *>(&factory)), register_keys);
}

PGXVIEW_EXPORT HRESULT DllUnregisterServer() { return unregister_server(unregister_keys); }

/* "user" (any case) asks for per-user registration; the class registry of
 * this platform is always the user's own, so it changes nothing here. A
 * failed installation is undone. */
PGXVIEW_EXPORT HRESULT DllInstall(bool install, const char *command_line)
{
    (void)command_line;
    return install_server(install, DllRegisterServer, DllUnregisterServer);
}

/* The identification the viewer checks at start-up. */
PGXVIEW_EXPORT int say_hello(int, char *buffer, int size)
{
    if (!loaded || !buffer || size < static_cast<int>(sizeof kHelloText))
        return 0;
    std::memcpy(buffer, kHelloText, sizeof kHelloText);
    return 1;
}
