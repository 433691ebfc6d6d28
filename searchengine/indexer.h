/*
 * Building the index of one package.
 */
#ifndef QVX_SE_INDEXER_H
#define QVX_SE_INDEXER_H

#include <functional>
#include <string>

namespace qvx::se {

enum class IndexResult {
    ok = 0,
    package_unreadable = 1, /* missing, not a package, damaged, changed or gone while read */
    store_unwritable = 2,   /* read-only store, full disk, any write error */
    failed = 3,             /* anything else */
};

/* Builds the database of `package` in a build folder of the store and moves
 * it in place of the old one only when it is complete; creates the store's
 * marker first. On failure the old database (or none) stays and the build
 * folder is removed; the reason goes to the debug trace. `after_walk` runs
 * once every topic has been read, before the package is checked for having
 * changed on disk (tests change it there). */
IndexResult build_index(const std::string &package, const std::function<void()> &after_walk = {});

/* Removes the database of `package`. True when it is gone, also when there
 * was none. */
bool remove_index(const std::string &package);

} // namespace qvx::se

#endif
