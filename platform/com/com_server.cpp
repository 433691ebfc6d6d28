/*
 * The serving side of the component model (com_server.h): the library's
 * reference count, its class factory, the bodies of its exports and the
 * registry keys every served class has.
 */
#include "com_server.h"

#include <dlfcn.h>

#include <atomic>
#include <climits>
#include <cstdlib>

namespace qvx::com {

namespace {

// Atomic, so objects made and released on different threads do not lose counts; each served object
// and each server lock held adds one.
std::atomic<long> module_refs{0};

} // namespace

void module_add_ref() { ++module_refs; }
void module_release() { --module_refs; }
bool module_in_use() { return module_refs.load() > 0; }

std::string module_path(const void *address)
{
    Dl_info info{};
    // dladdr gives the file name as the loader was given it, which may be relative or a link;
    // realpath makes it absolute, and when that fails the loader's name is returned as it stands.
    if (!dladdr(address, &info) || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved))
        return resolved;
    return info.dli_fname;
}

HRESULT ClassFactory::QueryInterface(REFIID iid, void **object)
{
    // Only IUnknown and IClassFactory are known; hand_out's AddRef then raises only the module
    // count.
    const bool known = iid == IID_IUnknown || iid == IID_IClassFactory;
    return hand_out(known ? static_cast<IClassFactory *>(this) : nullptr, object);
}

ULONG ClassFactory::AddRef()
{
    module_add_ref();
    // The factory is static and never deleted, so the counts returned are fixed; each AddRef must
    // still be matched by a Release, or can_unload_now keeps answering S_FALSE.
    return 2;
}

ULONG ClassFactory::Release()
{
    module_release();
    return 1;
}

HRESULT ClassFactory::CreateInstance(IUnknown *outer, REFIID iid, void **object) { return create_(outer, iid, object); }

HRESULT ClassFactory::LockServer(bool lock)
{
    // Calls with true and false must pair, since both act on the same count as the objects alive.
    if (lock)
        module_add_ref();
    else
        module_release();
    return S_OK;
}

HRESULT can_unload_now() { return module_in_use() ? S_FALSE : S_OK; }

HRESULT get_class_object(ClassFactory &factory, REFCLSID served, bool available, REFCLSID clsid, REFIID iid,
                         void **object)
{
    // *object is cleared before any refusal, so every failure leaves it null; the class is checked
    // before the factory is asked, so an unknown interface of the served class gives E_NOINTERFACE
    // and any other class gives CLASS_E_CLASSNOTAVAILABLE.
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid != served || !available)
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(iid, object);
}

HRESULT register_server(const std::string &module_path,
                        void (*register_keys)(RegistryTree &tree, const std::string &module_path))
{
    // An empty path is refused before the registry file is opened.
    if (module_path.empty())
        return SELFREG_E_CLASS;
    // One edit keeps the read, every change register_keys makes and the write under one lock, so
    // another process never reads half the keys.
    const bool ok = ClassRegistry().edit([&](RegistryTree &tree) { register_keys(tree, module_path); });
    return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT unregister_server(void (*unregister_keys)(RegistryTree &tree))
{
    const bool ok = ClassRegistry().edit([&](RegistryTree &tree) { unregister_keys(tree); });
    return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT install_server(bool install, HRESULT (*register_server)(), HRESULT (*unregister_server)())
{
    if (!install)
        return unregister_server();
    // A failed registration is undone by unregistering; the registration's HRESULT is returned and
    // the result of the undo is dropped.
    const HRESULT hr = register_server();
    if (failed(hr))
        unregister_server();
    return hr;
}

// For example, classes_key("CLSID\\{X}") gives "Software\\Classes\\CLSID\\{X}".
std::string classes_key(const std::string &key) { return std::string(kClassesRoot) + "\\" + key; }
std::string class_key(const CLSID &clsid) { return classes_key("CLSID\\" + guid_string(clsid)); }
std::string typelib_key(const GUID &libid) { return classes_key("TypeLib\\" + guid_string(libid)); }

void register_server_keys(RegistryTree &tree, const ServerIdentity &server, const std::string &module_path)
{
    const std::string clsid = guid_string(server.clsid);
    const std::string appid = guid_string(server.appid);
    const std::string library = server.library;

    /* The application identifier. */
    tree_set(tree, classes_key("AppID\\" + appid), "", library);
    tree_set(tree, classes_key("AppID\\" + library + ".DLL"), "AppID", appid);

    /* The ProgIDs. */
    const std::string prog_id = server.prog_id;
    const std::string independent = server.version_independent_prog_id;
    tree_set(tree, classes_key(prog_id), "", server.description);
    tree_set(tree, classes_key(prog_id + "\\CLSID"), "", clsid);
    tree_set(tree, classes_key(independent), "", server.description);
    tree_set(tree, classes_key(independent + "\\CLSID"), "", clsid);
    tree_set(tree, classes_key(independent + "\\CurVer"), "", prog_id);

    /* The class, rewritten whole. */
    const std::string key = class_key(server.clsid);
    // Removing the class key first drops subkeys and values left under it by an earlier
    // registration before it is written again.
    tree_remove(tree, key);
    tree_set(tree, key, "", server.description);
    tree_set(tree, key + "\\ProgID", "", prog_id);
    tree_set(tree, key + "\\VersionIndependentProgID", "", independent);
    tree_create(tree, key + "\\Programmable");
    tree_set(tree, key + "\\InprocServer32", "", module_path);
    // A second named value on the same key whose default value is the library path.
    tree_set(tree, key + "\\InprocServer32", "ThreadingModel", "Apartment");
    tree_set(tree, key + "\\TypeLib", "", guid_string(server.libid));

    /* The type library, registered with the class. */
    const std::string typelib = typelib_key(server.libid);
    // The type library key is rewritten whole in the same way; its "1.0\0\linux" default value is
    // the library file.
    tree_remove(tree, typelib);
    tree_set(tree, typelib + "\\1.0", "", library + "Lib");
    tree_set(tree, typelib + "\\1.0\\0\\linux", "", module_path);
}

void unregister_server_keys(RegistryTree &tree, const ServerIdentity &server)
{
    // Removes, each with its descendants, the six keys register_server_keys writes: both AppID
    // keys, both ProgIDs, the class and the type library.
    tree_remove(tree, classes_key("AppID\\" + guid_string(server.appid)));
    tree_remove(tree, classes_key("AppID\\" + std::string(server.library) + ".DLL"));
    tree_remove(tree, classes_key(server.prog_id));
    tree_remove(tree, classes_key(server.version_independent_prog_id));
    tree_remove(tree, class_key(server.clsid));
    tree_remove(tree, typelib_key(server.libid));
}

} // namespace qvx::com
