/*
 * The index store: where the engine keeps one Xapian database per package.
 *
 *   <store>/index_db.dat          marker: exists once an index has been kept
 *   <store>/qvx_index/<key>/      the database of one package
 *   <store>/qvx_index/.build-*    a database being built (moved in when done)
 *   <store>/qvx_index/.old-*      a replaced database on its way out
 *
 * <store> is $QVX_INDEX_STORE when set and not empty, else the program
 * directory. <key> is the package's file name made safe, a dash and 16 hex
 * digits of a hash of the package's full path, so one package file always
 * maps to one database however its path was spelled.
 */
#ifndef QVX_SE_INDEX_STORE_H
#define QVX_SE_INDEX_STORE_H

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qvx::se {

namespace fs = std::filesystem;

inline constexpr const char *kMarkerName = "index_db.dat";
inline constexpr const char *kIndexFolder = "qvx_index";

/* Metadata keys kept in every package database. */
inline constexpr const char *kMetaPackage = "qvx.package"; /* the path given to create_indexs */
/* the same spelling in a file of the database folder, read without opening the database */
inline constexpr const char *kSpellingFile = "qvx-package";
inline constexpr const char *kMetaKeywords = "qvx.keywords"; /* distinct keywords, one per line */

fs::path store_dir();
fs::path index_root();
fs::path marker_path();

/* The full path that identifies a package file: its directory made
 * canonical (when it exists) plus its name. */
fs::path package_identity(const std::string &package);

/* The database folder of a package. */
fs::path database_path(const std::string &package);

/* The keywords kept under kMetaKeywords (one a line), in their order. */
std::vector<std::string> split_keyword_list(const std::string &list);

/* Whether the database folder `db` holds a database as the engine leaves
 * it, judged without opening it (every start asks this of every package):
 * its version file starts as the backend's does and its postings table is
 * at least one block long. A database that passes and still cannot be
 * opened is left out of searches (and traced) until it is built again. */
bool database_looks_whole(const fs::path &db);

/* The database folders present now (the ones moved in, not builds). */
std::vector<fs::path> database_folders();

/* Bumped whenever a database appears, is replaced or goes away; open
 * searchers compare it to know they are stale. */
std::atomic<std::uint64_t> &store_generation();

} // namespace qvx::se

#endif
