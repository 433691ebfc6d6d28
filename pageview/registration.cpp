/*
 * The keys pgxview writes into the user's class registry: those every
 * served class has (com_server.h), and the document-object keys, the
 * extension, the content type and the secure-handler values.
 */
#include "registration.h"
#include "com_server.h"
#include "pgxview.h"

namespace qvx::pgxview {

using com::class_key;
using com::classes_key;
using com::tree_create;
using com::tree_remove;
using com::tree_set;

namespace {

const com::ServerIdentity kServer = {CLSID_PgxViewADoc,         APPID_pgxview,    LIBID_pgxviewLib, "pgxview", kProgId,
                                     kVersionIndependentProgId, kClassDescription};

/* Where the user's browser settings keep the handlers trusted with
 * content of their type. */
constexpr const char *kSecureMimeHandlers =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Secure Mime Handlers";

} // namespace

std::string mime_key() { return classes_key(std::string("MIME\\Database\\Content Type\\") + kMimeType); }

void register_keys(com::RegistryTree &tree, const std::string &module_path)
{
    com::register_server_keys(tree, kServer, module_path);
    const std::string clsid = com::guid_string(CLSID_PgxViewADoc);
    const std::string module_icon = module_path + ", 1";

    /* The ProgID opens as a document object. */
    tree_set(tree, classes_key(std::string(kProgId) + "\\DocObject"), "", "0");
    tree_set(tree, classes_key(kProgId), "EditFlags", "dword:00010000");

    /* The class: a control and a document object. */
    const std::string key = class_key(CLSID_PgxViewADoc);
    tree_create(tree, key + "\\Control");
    tree_set(tree, key + "\\DefaultIcon", "", module_icon);
    tree_set(tree, key + "\\DocObject", "", "0");
    tree_set(tree, key + "\\ToolboxBitmap32", "", module_icon);
    tree_set(tree, key + "\\MiscStatus", "", "0");
    tree_set(tree, key + "\\MiscStatus\\1", "", "131473");
    tree_set(tree, key + "\\Version", "", "1.0");

    /* The extension and the content type. */
    tree_set(tree, classes_key(kExtension), "", kVersionIndependentProgId);
    tree_set(tree, classes_key(kExtension), "Content Type", kMimeType);
    tree_set(tree, mime_key(), "CLSID", clsid);
    tree_set(tree, mime_key(), "Extension", kExtension);

    /* Trusted with their content. */
    tree_set(tree, kSecureMimeHandlers, kProgId, "dword:00000001");
    tree_set(tree, kSecureMimeHandlers, kVersionIndependentProgId, "dword:00000001");
}

void unregister_keys(com::RegistryTree &tree)
{
    com::unregister_server_keys(tree, kServer);
    tree_remove(tree, classes_key(kExtension));
    tree_remove(tree, mime_key());
    if (auto it = tree.find(kSecureMimeHandlers); it != tree.end()) {
        it->second.erase(kProgId);
        it->second.erase(kVersionIndependentProgId);
    }
}

} // namespace qvx::pgxview
