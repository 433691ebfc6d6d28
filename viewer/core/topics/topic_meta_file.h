/*
 * Topic metadata: the ".meta" file beside a topic page in its package.
 *
 * The text of the file is read by the search engine's reader
 * (searchengine/include/topic_meta.h), so the topic windows, the contents
 * tree and the search results show the same titles: Title, Brief, Level, Label,
 * CatIndex (and Keywords, which the viewer does not use). This file adds
 * what the viewer needs around it: the topic and its package, reading the
 * file out of the package, reading many topics of one package at once, and
 * the collection names the packages' labels use.
 *
 * What was read is kept (topic_meta_cache.h): per package, the parsed
 * record of every ".meta" file read, valid while the package file (and its
 * ".mounts" side file and the packages it names) keep their stamp. A
 * package is never kept open between two readings: an open package is held
 * exclusively, and pages of it are served meanwhile. Every function here
 * may be called from any thread.
 */
#ifndef QVX_SHELL_TOPIC_META_FILE_H
#define QVX_SHELL_TOPIC_META_FILE_H

#include "topic_labels.h" /* the collection names of a Label */
#include "topic_meta.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <qvx_fs.h>

struct topic_meta : qvx::se::TopicMeta {
    std::string topic_path; /* set by the caller */
    std::string package;    /* set by the caller: path of the package file */
};

/* Fills `meta` from the metadata file of its topic: the topic path with
 * every "%20" made a space, white space trimmed at both ends, and ".meta"
 * appended (a path that ends in "#" and an anchor, with no file of that
 * name, is read without them). Keys missing from the file leave their fields as they were.
 * False when the package or the file cannot be opened; then only the title
 * is cleared. The package is opened read-only: no package file is ever
 * created, and one that stays busy for two seconds counts as missing. */
bool read_topic_meta(topic_meta &meta);

/* The same for every record of `metas` (each names its package): each
 * package is opened at most once for all of its topics, and not at all when
 * every topic asked for is known. The result holds read_topic_meta's answer
 * for each record, in order. */
std::vector<bool> read_topic_metas(std::vector<topic_meta> &metas);

/* The whole content of a file inside an open package; empty when it cannot
 * be opened or is a directory. */
std::vector<char> read_package_bytes(qvx_fs_package package, const char *path);

namespace qvx::shell {

/* The path of a topic's metadata file: "%20" made a space, trimmed, and
 * ".meta" appended. */
std::string topic_meta_path(const std::string &topic_path);

/* Every collection name used in the "Label" of any ".meta" file of the
 * packages (each a path as for read_topic_meta), once each, sorted in the
 * natural order (names of one key by their bytes). A package that cannot be
 * opened adds nothing. */
std::vector<std::string> collection_names(const std::vector<std::string> &packages);

/* Reads the topics of one package with at most one open of it: the
 * contents tree walks the package's categories through package() and reads
 * each entry's metadata through read(). The package is opened on the first
 * call that needs it and closed when the reader goes (or by close()). */
class PackageMetaReader {
public:
    explicit PackageMetaReader(std::string package);
    ~PackageMetaReader();
    PackageMetaReader(const PackageMetaReader &) = delete;
    PackageMetaReader &operator=(const PackageMetaReader &) = delete;

    /* As read_topic_meta, for a topic of this reader's package (the
     * record's package field is not looked at). */
    bool read(topic_meta &meta);

    /* The open package, or null when it cannot be opened (missing, not a
     * package, busy for two seconds). Owned by the reader. */
    qvx_fs_package package();

    /* The collection names of this package, as collection_names. */
    std::vector<std::string> collection_names();

    /* Closes the package when it is open; a later call opens it again. */
    void close();

    const std::string &path() const { return path_; }

private:
    struct Impl;
    std::string path_;
    std::unique_ptr<Impl> impl_;
};

/* How many times the metadata reader has opened a package since the
 * program started (the figure benchmarks and tests look at). */
std::uint64_t topic_meta_package_opens();

/* Forgets every kept record (tests and benchmarks measure cold reads). */
void clear_topic_meta_cache();

} // namespace qvx::shell

#endif
