/*
 * What a component library needs to serve its classes (com.h): the count of
 * references that keep the library in use, the class factory, the bodies of
 * the exports DllGetClassObject, DllCanUnloadNow, DllRegisterServer,
 * DllUnregisterServer and DllInstall, the registry keys every served class
 * has, and the object base that implements IUnknown with aggregation.
 *
 * The reference rule of every object made through this file:
 *  - An object counts its references in its own (non-delegating) unknown.
 *    It is made with none; create_object holds one while the requested
 *    interface is asked for, so a failed request destroys it again.
 *  - QueryInterface hands out as every QueryInterface does (hand_out in
 *    com.h): one reference for the interface it hands out, none when it
 *    fails (the pointer is then null).
 *  - Aggregated (made with an outer object), the object hands out only its
 *    own unknown at creation; the IUnknown calls of every other interface go
 *    to the outer object, which owns the object through that unknown.
 *  - The Release that takes the count to 0 deletes the object. Each object
 *    alive, and each LockServer(true), keeps the library in use.
 *  - The class factory is a static object: AddRef and Release only keep the
 *    library in use; the counts they return mean nothing.
 *
 * Each library links its own copy of this code (a static library), so the
 * count of references is the library's own.
 */
#ifndef QVX_COM_COM_SERVER_H
#define QVX_COM_COM_SERVER_H

#include "class_registry.h"
#include "com.h"

#include <new>
#include <string>

namespace qvx::com {

/* Objects alive and server locks held, for DllCanUnloadNow. */
void module_add_ref();
void module_release();
bool module_in_use();

/* The full path of the library file that holds `address` (a function or
 * object of the library); empty when it cannot be found. */
std::string module_path(const void *address);

/* The factory of one class: CreateInstance calls `create`. */
class ClassFactory final : public IClassFactory {
public:
    using Create = HRESULT (*)(IUnknown *outer, REFIID iid, void **object);
    constexpr explicit ClassFactory(Create create) : create_(create) { }

    HRESULT QueryInterface(REFIID iid, void **object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown *outer, REFIID iid, void **object) override;
    HRESULT LockServer(bool lock) override;

private:
    Create create_;
};

/* DllCanUnloadNow: S_FALSE while the library is in use, else S_OK. */
HRESULT can_unload_now();

/* DllGetClassObject for a library that serves the one class `served`
 * through `factory` while `available`: E_POINTER without `object`, else
 * CLASS_E_CLASSNOTAVAILABLE for another class or while not available, else
 * the factory's QueryInterface. */
HRESULT get_class_object(ClassFactory &factory, REFCLSID served, bool available, REFCLSID clsid, REFIID iid,
                         void **object);

/* DllRegisterServer and DllUnregisterServer: one edit of the user's class
 * registry; SELFREG_E_CLASS when the library's path is empty or the
 * registry cannot be written. */
HRESULT register_server(const std::string &module_path,
                        void (*register_keys)(RegistryTree &tree, const std::string &module_path));
HRESULT unregister_server(void (*unregister_keys)(RegistryTree &tree));

/* DllInstall: uninstalling unregisters; installing registers, and a failed
 * registration is undone. */
HRESULT install_server(bool install, HRESULT (*register_server)(), HRESULT (*unregister_server)());

/* What names a served class in the registry. */
struct ServerIdentity {
    CLSID clsid;
    GUID appid;
    GUID libid;
    const char *library;                     /* "linkbridge": AppID, "<library>.DLL" and "<library>Lib" */
    const char *prog_id;                     /* "linkbridge.VXUrlProtocol.1" */
    const char *version_independent_prog_id; /* "linkbridge.VXUrlProtocol" */
    const char *description;                 /* "VXUrlProtocol Class" */
};

/* "Software\Classes\<key>". */
std::string classes_key(const std::string &key);
/* "Software\Classes\CLSID\{clsid}" and "Software\Classes\TypeLib\{libid}". */
std::string class_key(const CLSID &clsid);
std::string typelib_key(const GUID &libid);

/* Writes the keys every served class has: the application identifier, the
 * two ProgIDs, the class (removed and rewritten whole: ProgIDs, library
 * with the apartment threading model, Programmable, TypeLib) and the type
 * library (rewritten whole). A library adds its own keys after these. */
void register_server_keys(RegistryTree &tree, const ServerIdentity &server, const std::string &module_path);

/* Removes what register_server_keys wrote. */
void unregister_server_keys(RegistryTree &tree, const ServerIdentity &server);

/* The IUnknown of a served object, with aggregation (the reference rule
 * above). T derives from its interfaces and from Aggregatable<T>, declares
 * Aggregatable<T> a friend, has a constructor taking the outer object
 * (passed on to this base), forwards the IUnknown calls of its interfaces
 * to controlling(), and has
 *     IUnknown *find_interface(REFIID iid);
 * giving the interface asked for (not IID_IUnknown) without a reference,
 * or null. */
template <class T> class Aggregatable {
public:
    Aggregatable(const Aggregatable &) = delete;
    Aggregatable &operator=(const Aggregatable &) = delete;

    /* Makes an object and asks it for `iid` (IID_IUnknown only when
     * aggregated). `make(outer)` returns a new T or null. A failing
     * `refusal` (a class that cannot work now) is returned after the
     * argument checks, and no object is made. */
    template <class Make>
    static HRESULT create_object(IUnknown *outer, REFIID iid, void **object, Make make, HRESULT refusal = S_OK)
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer && iid != IID_IUnknown)
            return CLASS_E_NOAGGREGATION;
        if (failed(refusal))
            return refusal;
        T *self = make(outer);
        if (!self)
            return E_OUTOFMEMORY;
        Aggregatable &base = *self;
        base.inner_.AddRef();
        HRESULT hr = base.inner_.QueryInterface(iid, object);
        base.inner_.Release();
        return hr;
    }

protected:
    explicit Aggregatable(IUnknown *outer) : controlling_(outer ? outer : &inner_) { module_add_ref(); }
    ~Aggregatable() { module_release(); }

    /* The unknown the IUnknown calls of every interface go to: the outer
     * object when aggregated, else the object's own. */
    IUnknown *controlling() const { return controlling_; }

private:
    /* The object's own, non-delegating IUnknown. */
    class Inner final : public IUnknown {
    public:
        explicit Inner(Aggregatable &owner) : owner_(owner) { }
        HRESULT QueryInterface(REFIID iid, void **object) override
        {
            return hand_out(iid == IID_IUnknown ? this : static_cast<T &>(owner_).find_interface(iid), object);
        }
        ULONG AddRef() override { return ++owner_.refs_; }
        ULONG Release() override
        {
            const ULONG left = --owner_.refs_;
            if (left == 0)
                delete static_cast<T *>(&owner_);
            return left;
        }

    private:
        Aggregatable &owner_;
    };

    Inner inner_{*this};
    IUnknown *controlling_;
    ULONG refs_ = 0;
};

} // namespace qvx::com

#endif
