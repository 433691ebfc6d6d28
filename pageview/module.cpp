/*
 * The library's exports, its class factory and its load-time work.
 *
 * Loading the library loads the renderer libpgxdll.so from the library's
 * own directory. Without the renderer the library does not work: every
 * export refuses (a loaded library cannot refuse to load here). A renderer
 * that lacks one of its nine calls is a broken installation: the user is
 * told "应用程序组件缺失！请重新安装！" and the process ends with exit code 0.
 */
#include "pgx_view_doc.h"
#include "pgxview.h"
#include "registration.h"
#include "renderer_calls.h"

#include <QApplication>
#include <QMessageBox>

#include <dlfcn.h>
#include <unistd.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace qvx::com;
using namespace qvx::pgxview;

namespace {

RendererCalls calls;
bool loaded = false;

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
        return CPgxViewADoc::create(outer, iid, object);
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

std::string module_directory()
{
    std::string path = module_path();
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
    case RendererLoad::Loaded:
        loaded = true;
        break;
    case RendererLoad::NoLibrary:
        std::fprintf(stderr, "pgxview: %s not found beside %s\n", PGX_LIBRARY_NAME, kLibraryFile);
        break;
    case RendererLoad::MissingFunction:
        component_missing(missing);
    }
}

} // namespace

namespace qvx::pgxview {
const RendererCalls &renderer() { return calls; }
bool renderer_loaded() { return loaded; }
} // namespace qvx::pgxview

#define PGXVIEW_EXPORT extern "C" __attribute__((visibility("default")))

PGXVIEW_EXPORT HRESULT DllCanUnloadNow() { return module_in_use() ? S_FALSE : S_OK; }

PGXVIEW_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_PgxViewADoc || !loaded)
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(iid, object);
}

PGXVIEW_EXPORT HRESULT DllRegisterServer()
{
    std::string path = module_path();
    if (path.empty() || !loaded)
        return SELFREG_E_CLASS;
    bool ok = ClassRegistry().edit([&](RegistryTree &tree) { register_keys(tree, path); });
    return ok ? S_OK : SELFREG_E_CLASS;
}

PGXVIEW_EXPORT HRESULT DllUnregisterServer()
{
    bool ok = ClassRegistry().edit([](RegistryTree &tree) { unregister_keys(tree); });
    return ok ? S_OK : SELFREG_E_CLASS;
}

/* "user" (any case) asks for per-user registration; the class registry of
 * this platform is always the user's own, so it changes nothing here. A
 * failed installation is undone. */
PGXVIEW_EXPORT HRESULT DllInstall(bool install, const char *command_line)
{
    (void)command_line;
    if (!install)
        return DllUnregisterServer();
    HRESULT hr = DllRegisterServer();
    if (failed(hr))
        DllUnregisterServer();
    return hr;
}

/* The identification the viewer checks at start-up. */
PGXVIEW_EXPORT int say_hello(int, char *buffer, int size)
{
    if (!loaded || !buffer || size < static_cast<int>(sizeof kHelloText))
        return 0;
    std::memcpy(buffer, kHelloText, sizeof kHelloText);
    return 1;
}
