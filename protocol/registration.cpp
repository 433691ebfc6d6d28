#include "registration.h"
#include "linkbridge.h"

namespace qvx::linkbridge {

using com::tree_create;
using com::tree_remove;
using com::tree_set;

namespace {

std::string classes(const std::string &key) { return std::string(com::kClassesRoot) + "\\" + key; }

std::string class_key() { return classes("CLSID\\" + com::guid_string(CLSID_VXUrlProtocol)); }
std::string typelib_key() { return classes("TypeLib\\" + com::guid_string(LIBID_linkbridgeLib)); }

} // namespace

void register_keys(com::RegistryTree &tree, const std::string &module_path)
{
    const std::string clsid = com::guid_string(CLSID_VXUrlProtocol);
    const std::string appid = com::guid_string(APPID_linkbridge);

    /* The application identifier. */
    tree_set(tree, classes("AppID\\" + appid), "", "linkbridge");
    tree_set(tree, classes("AppID\\linkbridge.DLL"), "AppID", appid);

    /* The ProgIDs. */
    tree_set(tree, classes(kProgId), "", kClassDescription);
    tree_set(tree, classes(std::string(kProgId) + "\\CLSID"), "", clsid);
    tree_set(tree, classes(kVersionIndependentProgId), "", kClassDescription);
    tree_set(tree, classes(std::string(kVersionIndependentProgId) + "\\CLSID"), "", clsid);
    tree_set(tree, classes(std::string(kVersionIndependentProgId) + "\\CurVer"), "", kProgId);

    /* The class, rewritten whole. */
    const std::string key = class_key();
    tree_remove(tree, key);
    tree_set(tree, key, "", kClassDescription);
    tree_set(tree, key + "\\ProgID", "", kProgId);
    tree_set(tree, key + "\\VersionIndependentProgID", "", kVersionIndependentProgId);
    tree_create(tree, key + "\\Programmable");
    tree_set(tree, key + "\\InprocServer32", "", module_path);
    tree_set(tree, key + "\\InprocServer32", "ThreadingModel", "Apartment");
    tree_set(tree, key + "\\TypeLib", "", com::guid_string(LIBID_linkbridgeLib));

    /* The type library, registered with the class. */
    tree_remove(tree, typelib_key());
    tree_set(tree, typelib_key() + "\\1.0", "", "linkbridgeLib");
    tree_set(tree, typelib_key() + "\\1.0\\0\\linux", "", module_path);

    /* The scheme, known to the user's shell. */
    tree_set(tree, classes("qvfs"), "", "URL:qvfs Protocol Handler");
    tree_set(tree, classes("qvfs"), "URL Protocol", "");
    tree_set(tree, classes("qvfs"), "DefaultIcon", "iexplorer.exe");
    tree_remove(tree, classes("qvfs\\shell\\open\\command"));
    tree_set(tree, classes("qvfs\\shell\\open\\command"), "", "iexplorer.exe %1");
}

void unregister_keys(com::RegistryTree &tree)
{
    tree_remove(tree, classes("AppID\\" + com::guid_string(APPID_linkbridge)));
    tree_remove(tree, classes("AppID\\linkbridge.DLL"));
    tree_remove(tree, classes(kProgId));
    tree_remove(tree, classes(kVersionIndependentProgId));
    tree_remove(tree, class_key());
    tree_remove(tree, typelib_key());
    tree_remove(tree, classes("qvfs\\shell"));
}

} // namespace qvx::linkbridge
