/*
 * Loading component libraries and getting class objects from them. The
 * definitions of loader.h.
 */
#include "loader.h"

#include <dlfcn.h>
#include <map>
#include <mutex>

namespace qvx::com {

bool SharedLibrary::open(const std::string &path)
{
    close();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle_ != nullptr;
}

void SharedLibrary::close()
{
    if (handle_) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

void *SharedLibrary::symbol(const char *name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

std::string SharedLibrary::last_error()
{
    const char *e = dlerror();
    return e ? e : "";
}

std::string clsid_key(REFCLSID clsid) { return std::string(kClassesRoot) + "\\CLSID\\" + guid_string(clsid); }

HRESULT get_class_object(REFCLSID clsid, REFIID iid, void **object, const ClassRegistry &registry)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    auto path = registry.value(clsid_key(clsid) + "\\InprocServer32");
    /* Only an absolute library path is loaded: a bare name would let the
     * dynamic loader pick any library of that name on its search path. */
    if (!path || path->empty() || (*path)[0] != '/')
        return CLASS_E_CLASSNOTAVAILABLE;

    /* Libraries that served a class object stay loaded for the rest of the
     * process, even through static destruction at exit: their objects may
     * live anywhere in it. Hence a table that is never destroyed. */
    static std::mutex mutex;
    static auto &loaded = *new std::map<std::string, SharedLibrary>;
    std::lock_guard lock(mutex);
    auto it = loaded.find(*path);
    if (it == loaded.end()) {
        SharedLibrary library(*path);
        if (!library.is_open())
            return CLASS_E_CLASSNOTAVAILABLE;
        it = loaded.emplace(*path, std::move(library)).first;
    }
    auto get = it->second.function<DllGetClassObjectFn>("DllGetClassObject");
    if (!get)
        return CLASS_E_CLASSNOTAVAILABLE;
    return get(clsid, iid, object);
}

} // namespace qvx::com
