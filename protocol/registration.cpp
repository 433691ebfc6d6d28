/*
 * The keys linkbridge writes into the user's class registry: those every
 * served class has (com_server.h) and the "qvfs" scheme.
 */
#include "registration.h"
#include "com_server.h"
#include "linkbridge.h"

namespace qvx::linkbridge {

using com::classes_key;
using com::tree_remove;
using com::tree_set;

namespace {

const com::ServerIdentity kServer = {CLSID_VXUrlProtocol, APPID_linkbridge, LIBID_linkbridgeLib,
                                     "linkbridge",        kProgId,          kVersionIndependentProgId,
                                     kClassDescription};

} // namespace

void register_keys(com::RegistryTree &tree, const std::string &module_path)
{
    com::register_server_keys(tree, kServer, module_path);

    /* The scheme, known to the user's shell. */
    tree_set(tree, classes_key("qvfs"), "", "URL:qvfs Protocol Handler");
    tree_set(tree, classes_key("qvfs"), "URL Protocol", "");
    tree_set(tree, classes_key("qvfs"), "DefaultIcon", "iexplorer.exe");
    tree_remove(tree, classes_key("qvfs\\shell\\open\\command"));
    tree_set(tree, classes_key("qvfs\\shell\\open\\command"), "", "iexplorer.exe %1");
}

void unregister_keys(com::RegistryTree &tree)
{
    com::unregister_server_keys(tree, kServer);
    tree_remove(tree, classes_key("qvfs\\shell"));
}

} // namespace qvx::linkbridge
