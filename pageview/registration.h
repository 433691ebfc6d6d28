/*
 * The keys pgxview writes into the user's class registry, and removes
 * again: the application identifier, the two ProgIDs, the class with its
 * library and threading model, the type library, the extension ".pgx" and
 * the content type "application/pgx" (through which hosts find the class),
 * and the secure-handler values of the two ProgIDs.
 */
#ifndef QVX_PGXVIEW_REGISTRATION_H
#define QVX_PGXVIEW_REGISTRATION_H

#include "class_registry.h"

#include <string>

namespace qvx::pgxview {

/* The key of the content type's entry: "Software\Classes\MIME\Database\
 * Content Type\application/pgx" (values CLSID and Extension). */
std::string mime_key();

/* Writes the keys, the class's library being `module_path`. Keys that are
 * rewritten on each registration are removed first. */
void register_keys(com::RegistryTree &tree, const std::string &module_path);

/* Removes what register_keys wrote, except the keys that are never
 * removed (AppID, CLSID, the parents of the content type's key and of the
 * secure-handler key). */
void unregister_keys(com::RegistryTree &tree);

} // namespace qvx::pgxview

#endif
