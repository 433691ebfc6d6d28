/*
 * The keys linkbridge writes into the user's class registry, and removes
 * again: the application identifier, the two ProgIDs, the class with its
 * library and threading model, the type library, and the "qvfs" scheme.
 */
#ifndef QVX_PROTOCOL_REGISTRATION_H
#define QVX_PROTOCOL_REGISTRATION_H

#include "class_registry.h"

#include <string>

namespace qvx::linkbridge {

/* Writes the keys, the class's library being `module_path`. Keys that are
 * rewritten on each registration are removed first. */
void register_keys(com::RegistryTree &tree, const std::string &module_path);

/* Removes what register_keys wrote, except the keys that are never
 * removed (AppID, CLSID and the "qvfs" key with its values). */
void unregister_keys(com::RegistryTree &tree);

} // namespace qvx::linkbridge

#endif
