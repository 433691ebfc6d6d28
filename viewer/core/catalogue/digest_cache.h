/*
 * Remembered package digests: the MD5 of a package file is computed only
 * when the file changed since it was last hashed.
 *
 * Beside "qpk.list" lies our own side file "qpk.list.digests", which keeps,
 * for each package hashed, the file's device, inode, size, modification
 * time and status-change time next to its digest. While a file shows the
 * same five values its remembered digest is used; any write, truncation,
 * replacement or rename over it changes at least the status-change time,
 * and the file is hashed again. "qpk.list" itself is unchanged by this.
 *
 * A digest is remembered only when the file's times lie clearly before the
 * moment hashing began (kSettleSeconds): a file written in the same clock
 * tick as it was hashed could change again without its times moving, so
 * such a file is hashed again at the next start rather than trusted.
 *
 * The side file:
 *   "qvx-digests 1" LF
 *   one line per file: dev ino size mtime-s mtime-ns ctime-s ctime-ns digest LF
 *   "end" count md5-of-all-bytes-before-this-line LF
 * It is written new, synced and renamed over the old one. A side file that
 * is damaged in any way (a bad line, a wrong count or checksum, a missing
 * end) is ignored as a whole and written anew: every package is then
 * hashed once more, nothing worse.
 */
#ifndef QVX_SHELL_DIGEST_CACHE_H
#define QVX_SHELL_DIGEST_CACHE_H

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace qvx::shell {

inline constexpr const char *kDigestSideFile = "qpk.list.digests";
inline constexpr int kSettleSeconds = 2;

/* How a package's digest is made and what time it is; tests put counting
 * hashers and fixed clocks here. Empty members mean md5_file and the real
 * clock. */
struct DigestSource {
    std::function<std::optional<std::string>(const std::string &path)> hash;
    std::function<std::time_t()> now;
};

class DigestCache {
public:
    /* Reads the side file at `side_file` (an absent or damaged one gives an
     * empty cache). An empty path keeps digests for this run only. */
    explicit DigestCache(std::filesystem::path side_file, DigestSource source = {});

    /* The digest of the package file at `path`: the remembered one while
     * the file is unchanged, else the file hashed now. Nothing when it
     * cannot be read. Safe from any thread. */
    std::optional<std::string> digest(const std::string &path);

    /* Writes the side file when what it should hold differs from what was
     * read: the files looked up in this run that may be trusted. False when
     * it had to be written and could not be (the old one then stays). */
    bool save();

    /* Files hashed in this run (read in full). */
    int hashed() const;

private:
    struct Stamp {
        std::uint64_t size = 0;
        std::int64_t mtime_sec = 0, mtime_nsec = 0, ctime_sec = 0, ctime_nsec = 0;
        bool operator==(const Stamp &) const = default;
    };
    struct Remembered {
        Stamp stamp;
        std::string digest;
        bool trusted = false; /* settled when hashed: may be kept across runs */
        bool used = false;    /* looked up in this run */
    };
    using Key = std::pair<std::uint64_t, std::uint64_t>; /* device, inode */

    void load();

    std::filesystem::path side_file_;
    DigestSource source_;
    mutable std::mutex mutex_;
    std::map<Key, Remembered> files_;
    bool changed_ = false; /* the side file must be written */
    int hashed_ = 0;
};

} // namespace qvx::shell

#endif
