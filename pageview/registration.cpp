#include "registration.h"
#include "pgxview.h"

namespace qvx::pgxview {

using com::tree_create;
using com::tree_remove;
using com::tree_set;

namespace {

std::string classes(const std::string &key) { return std::string(com::kClassesRoot) + "\\" + key; }

std::string class_key() { return classes("CLSID\\" + com::guid_string(CLSID_PgxViewADoc)); }
std::string typelib_key() { return classes("TypeLib\\" + com::guid_string(LIBID_pgxviewLib)); }

/* Where the user's browser settings keep the handlers trusted with
 * content of their type. */
constexpr const char *kSecureMimeHandlers =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Secure Mime Handlers";

} // namespace

std::string mime_key() { return classes(std::string("MIME\\Database\\Content Type\\") + kMimeType); }

void register_keys(com::RegistryTree &tree, const std::string &module_path)
{
    const std::string clsid = com::guid_string(CLSID_PgxViewADoc);
    const std::string appid = com::guid_string(APPID_pgxview);
    const std::string module_icon = module_path + ", 1";

    /* The application identifier. */
    tree_set(tree, classes("AppID\\" + appid), "", "pgxview");
    tree_set(tree, classes("AppID\\pgxview.DLL"), "AppID", appid);

    /* The ProgIDs. */
    tree_set(tree, classes(kProgId), "", kClassDescription);
    tree_set(tree, classes(std::string(kProgId) + "\\CLSID"), "", clsid);
    tree_set(tree, classes(std::string(kProgId) + "\\DocObject"), "", "0");
    tree_set(tree, classes(kProgId), "EditFlags", "dword:00010000");
    tree_set(tree, classes(kVersionIndependentProgId), "", kClassDescription);
    tree_set(tree, classes(std::string(kVersionIndependentProgId) + "\\CLSID"), "", clsid);
    tree_set(tree, classes(std::string(kVersionIndependentProgId) + "\\CurVer"), "", kProgId);

    /* The class, rewritten whole. */
    const std::string key = class_key();
    tree_remove(tree, key);
    tree_set(tree, key, "", kClassDescription);
    tree_set(tree, key + "\\ProgID", "", kProgId);
    tree_set(tree, key + "\\VersionIndependentProgID", "", kVersionIndependentProgId);
    tree_set(tree, key + "\\InprocServer32", "", module_path);
    tree_set(tree, key + "\\InprocServer32", "ThreadingModel", "Apartment");
    tree_create(tree, key + "\\Control");
    tree_set(tree, key + "\\DefaultIcon", "", module_icon);
    tree_set(tree, key + "\\DocObject", "", "0");
    tree_create(tree, key + "\\Programmable");
    tree_set(tree, key + "\\ToolboxBitmap32", "", module_icon);
    tree_set(tree, key + "\\MiscStatus", "", "0");
    tree_set(tree, key + "\\MiscStatus\\1", "", "131473");
    tree_set(tree, key + "\\TypeLib", "", com::guid_string(LIBID_pgxviewLib));
    tree_set(tree, key + "\\Version", "", "1.0");

    /* The type library, registered with the class. */
    tree_remove(tree, typelib_key());
    tree_set(tree, typelib_key() + "\\1.0", "", "pgxviewLib");
    tree_set(tree, typelib_key() + "\\1.0\\0\\linux", "", module_path);

    /* The extension and the content type. */
    tree_set(tree, classes(kExtension), "", kVersionIndependentProgId);
    tree_set(tree, classes(kExtension), "Content Type", kMimeType);
    tree_set(tree, mime_key(), "CLSID", clsid);
    tree_set(tree, mime_key(), "Extension", kExtension);

    /* Trusted with their content. */
    tree_set(tree, kSecureMimeHandlers, kProgId, "dword:00000001");
    tree_set(tree, kSecureMimeHandlers, kVersionIndependentProgId, "dword:00000001");
}

void unregister_keys(com::RegistryTree &tree)
{
    tree_remove(tree, classes("AppID\\" + com::guid_string(APPID_pgxview)));
    tree_remove(tree, classes("AppID\\pgxview.DLL"));
    tree_remove(tree, classes(kProgId));
    tree_remove(tree, classes(kVersionIndependentProgId));
    tree_remove(tree, class_key());
    tree_remove(tree, typelib_key());
    tree_remove(tree, classes(kExtension));
    tree_remove(tree, mime_key());
    if (auto it = tree.find(kSecureMimeHandlers); it != tree.end()) {
        it->second.erase(kProgId);
        it->second.erase(kVersionIndependentProgId);
    }
}

} // namespace qvx::pgxview
