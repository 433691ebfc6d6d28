/*
 * The package catalogue: every package file (".qpk") of the program
 * directory and of the user's own package folder, each with a status that says whether the search engine's index
 * of it is current (2), must be built (1) or must be removed (0); and the
 * index-ready flag, true when every package is indexed and nothing is
 * pending.
 *
 * The catalogue is built once (Catalogue::build) and its entries never
 * change afterwards; the rebuild worker only reads them. The index-ready
 * flag is written by the worker once, just before it signals that it is
 * done, and read by the user-interface thread only after that or while no
 * rebuild runs.
 */
#ifndef QVX_SHELL_CATALOGUE_H
#define QVX_SHELL_CATALOGUE_H

#include "digest_cache.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx::shell {

inline constexpr const char *kIndexMarkerFile = "index_db.dat";

enum PackageStatus : std::int32_t {
    kStatusRemove = 0,  /* listed but gone, or marked for removal */
    kStatusIndex = 1,   /* new or changed */
    kStatusCurrent = 2, /* indexed and unchanged */
};

struct CatalogueEntry {
    std::string name; /* as found or listed; relative names refer to the program directory */
    std::int32_t status = kStatusIndex;
    bool mounted = false; /* mounted inside another package: removed, never indexed alone */
};

/* The search engine calls the catalogue makes; by default the ones of
 * qvx_se. Tests put stand-ins here. */
struct IndexEngine {
    std::function<int(int)> init_se;
    std::function<int(const char *, int)> create_indexs;
    std::function<int(const char *)> delete_indexs;
    /* Whether a package's index opens; unset: taken as usable. */
    std::function<bool(const char *)> index_usable = {};

    static IndexEngine search_engine();
};

/* Where the catalogue looks. Packages of the program directory are known
 * by their file names; those of the user's folder by their full paths, in
 * the catalogue and in "qpk.list" alike. The list and the index store's
 * marker lie in `list_dir`: the program directory when the user can write
 * there, else the user's data folder (an installed program). */
struct CatalogueDirs {
    std::filesystem::path program_dir;   /* empty: the current directory */
    std::filesystem::path user_packages; /* empty: none */
    std::filesystem::path list_dir;      /* empty: program_dir */
};

class Catalogue {
public:
    /* Builds the catalogue of `program_dir` from its "qpk.list" and "*.qpk"
     * files and the engine's marker "index_db.dat", then calls init_se(0).
     * An empty `program_dir` means the current directory, and package names
     * then reach the engine exactly as listed. */
    static std::unique_ptr<Catalogue> build(const std::filesystem::path &program_dir, IndexEngine engine,
                                            DigestSource digests = {});
    /* The same over the program directory and the user's package folder,
     * with the list and the marker in dirs.list_dir.
     *
     * A listed package's digest is computed only when its file changed
     * since it was last hashed (see DigestCache); the remembered digests
     * lie in "qpk.list.digests" beside the list. */
    static std::unique_ptr<Catalogue> build(const CatalogueDirs &dirs, IndexEngine engine, DigestSource digests = {});

    const std::vector<std::unique_ptr<CatalogueEntry>> &entries() const { return entries_; }
    bool index_ready() const { return index_ready_.load(std::memory_order_acquire); }
    void set_index_ready(bool ready) { index_ready_.store(ready, std::memory_order_release); }

    const std::filesystem::path &program_dir() const { return dir_; }
    IndexEngine &engine() { return engine_; }
    /* The digests of the package files, computed only when a file changed. */
    DigestCache &digests() { return *digests_; }

    /* The path of a catalogued file: `name` under the program directory (a
     * full path stays as it is). */
    std::filesystem::path path_of(const std::string &name) const;
    /* What the search engine is given for a catalogued package: its
     * catalogue name when that name alone opens the same file (a package of
     * the program directory while that is the current directory, as in the
     * viewer), else its path. The engine names the hits of a package by
     * this spelling, so hits carry the name the contents use. */
    std::string engine_name(const std::string &name) const;
    /* The path of "qpk.list" or the marker: `file` in the list folder. */
    std::filesystem::path list_path_of(const std::string &file) const;

private:
    Catalogue(std::filesystem::path dir, std::filesystem::path list_dir, IndexEngine engine)
        : dir_(std::move(dir)), list_dir_(std::move(list_dir)), engine_(std::move(engine))
    {
    }
    std::unique_ptr<DigestCache> digests_;

    std::filesystem::path dir_;
    std::filesystem::path list_dir_; /* empty: dir_ */
    IndexEngine engine_;
    std::vector<std::unique_ptr<CatalogueEntry>> entries_;
    std::atomic<bool> index_ready_{false};
};

/* The package file names of `dir` that end in ".qpk" (regular files), in the
 * order the file system lists them. */
std::vector<std::string> find_packages(const std::filesystem::path &dir);

/* Every catalogued package whose name alone opens it (a bare name that the
 * current directory resolves to the same file) as (file path, catalogue
 * name), for the table that gives hits and stored addresses the
 * catalogue's names. Reads the file system (a few stat calls a package). */
std::vector<std::pair<std::string, std::string>> catalogued_packages(const Catalogue &catalogue);

} // namespace qvx::shell

#endif
