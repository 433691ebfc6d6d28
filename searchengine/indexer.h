/*
 * Building the index of one package.
 */
#ifndef QVX_SE_INDEXER_H
#define QVX_SE_INDEXER_H

#include <filesystem>
#include <functional>
#include <string>

namespace qvx::se {

enum class IndexResult {
    ok = 0,
    package_unreadable = 1, /* missing, not a package, damaged, changed or gone while read */
    store_unwritable = 2,   /* read-only store, full disk, any write error */
    failed = 3,             /* anything else */
};

/* Points where tests look in while a package is indexed. */
struct IndexHooks {
    /* after each file of the package was handled (the package may be open) */
    std::function<void(const std::string &path)> on_file;
    /* once every topic has been read, before the package is checked for
     * having changed on disk */
    std::function<void()> after_walk;
};

/* Builds the database of `package` in a build folder of the store and moves
 * it in place of the old one only when it is complete; creates the store's
 * marker first. The package is read a few files at a time and closed in
 * between (see PackageReader), so others can read it meanwhile. A page or
 * entry that cannot be read is left out, its reason in the debug trace; the
 * package fails only when it cannot be opened or listed, or changes on disk
 * while it is indexed. On failure the old database (or none) stays and the
 * build folder is removed; the reason goes to the debug trace. */
IndexResult build_index(const std::string &package, const IndexHooks &hooks = {});

/* Puts the finished database `build` in place of `target` in one step: with
 * renameat2(RENAME_EXCHANGE) when `allow_exchange` and the file system has
 * it, so `target` never goes missing; else by moving the old one aside
 * first. The old database is removed. False when it cannot be moved in (the
 * old one then stays). */
bool swap_in(const std::filesystem::path &build, const std::filesystem::path &target, bool allow_exchange);

/* Removes the database of `package`. True when it is gone, also when there
 * was none. */
bool remove_index(const std::string &package);

} // namespace qvx::se

#endif
