/*
 * Loading component libraries and getting class objects from them.
 *
 * SharedLibrary opens one library file for as long as it lives (to call its
 * registration exports, for instance). get_class_object finds the library
 * registered for a class under CLSID\{...}\InprocServer32 in the class
 * registry, loads it once for the rest of the process and asks its
 * DllGetClassObject for the class object.
 */
#ifndef QVX_COM_LOADER_H
#define QVX_COM_LOADER_H

#include <string>

#include "class_registry.h"
#include "com.h"

namespace qvx::com {

class SharedLibrary {
public:
    SharedLibrary() = default;
    explicit SharedLibrary(const std::string &path) { open(path); }
    ~SharedLibrary() { close(); }
    SharedLibrary(const SharedLibrary &) = delete;
    SharedLibrary &operator=(const SharedLibrary &) = delete;
    SharedLibrary(SharedLibrary &&o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }

    bool open(const std::string &path);
    void close();
    bool is_open() const { return handle_ != nullptr; }

    /* The export `name`, or null. */
    void *symbol(const char *name) const;
    template <class Fn> Fn function(const char *name) const { return reinterpret_cast<Fn>(symbol(name)); }

    /* Text of the last loader failure (for diagnostics). */
    static std::string last_error();

private:
    void *handle_ = nullptr;
};

/* The registry key of a class: "Software\Classes\CLSID\{...}". */
std::string clsid_key(REFCLSID clsid);

/* The class object of `clsid` as interface `iid`. CLASS_E_CLASSNOTAVAILABLE
 * when the class is not registered or its library cannot be loaded or has
 * no DllGetClassObject; otherwise what the library answers. */
HRESULT get_class_object(REFCLSID clsid, REFIID iid, void **object, const ClassRegistry &registry = ClassRegistry());

} // namespace qvx::com

#endif
