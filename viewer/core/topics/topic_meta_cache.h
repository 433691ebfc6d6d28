/*
 * What the topic-metadata reader keeps between readings: per package, the
 * parsed record of every ".meta" file read (or that it is missing) and the
 * collection names of all its labels.
 *
 * A package's records are valid for one package state: the stamp (device,
 * inode, size, modification time) of the package file, of its ".mounts"
 * side file and of every package that side file names, taken while the
 * package was open. A reading that finds another state drops the package's
 * records first. States are compared, never ordered.
 *
 * Bounds: at most kMaxRecords records and about kMaxBytes of text in all
 * (each package's own entry counted too), whatever the number of packages;
 * when a bound is reached the least recently used packages go first, and a
 * record that still does not fit is not kept. A library of many packages
 * of small topics (100,000 topics in 20 packages) fits whole, so passes
 * over every package, such as the collection names, open each package once
 * and then none. One mutex guards everything; it is never held while a
 * package is read.
 */
#ifndef QVX_SHELL_TOPIC_META_CACHE_H
#define QVX_SHELL_TOPIC_META_CACHE_H

#include "topic_meta.h"

#include <file_io.h>

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qvx::shell {

struct PackageState {
    qvx::platform::FileStamp package;
    /* the side file, then each package it names: a stamp, or none when the
     * file is not there */
    std::vector<std::optional<qvx::platform::FileStamp>> side;
    bool operator==(const PackageState &) const = default;
};

/* The state of the package at `path`; none when it is no regular file. */
std::optional<PackageState> package_state(const std::string &path);

struct CachedMeta {
    bool found = false;      /* the ".meta" file was there */
    qvx::se::TopicMeta meta; /* parsed from an empty record */
};

class TopicMetaCache {
public:
    static constexpr std::size_t kMaxRecords = 400000;
    static constexpr std::size_t kMaxBytes = std::size_t(64) << 20;
    static constexpr std::size_t kPackageBytes = 512; /* a package's entry, without its records */

    static TopicMetaCache &instance();

    /* The record kept for `meta_path` of `package` in `state`. */
    std::optional<CachedMeta> find(const std::string &package, const PackageState &state, const std::string &meta_path);
    void store(const std::string &package, const PackageState &state, const std::string &meta_path,
               const CachedMeta &record);

    /* The collection names of `package` in `state`, when known. */
    std::optional<std::vector<std::string>> collections(const std::string &package, const PackageState &state);
    void store_collections(const std::string &package, const PackageState &state, std::vector<std::string> names);

    void clear();

private:
    struct Package {
        std::string path;
        PackageState state;
        std::unordered_map<std::string, CachedMeta> records;
        std::optional<std::vector<std::string>> collections;
        std::size_t bytes = 0;
    };

    /* The entry of `package` in `state`, made the most recent; a stale one
     * is emptied, a missing one made when `make`. Null otherwise. */
    Package *entry(const std::string &package, const PackageState &state, bool make);
    void trim_to_bounds(const Package *keep);

    std::mutex mutex_;
    std::list<Package> packages_; /* most recently used first */
    std::size_t bytes_ = 0;       /* records, names and entries of all packages */
    std::size_t records_ = 0;
};

} // namespace qvx::shell

#endif
