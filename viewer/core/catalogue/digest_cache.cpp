/*
 * Remembered package digests and their side file (see digest_cache.h).
 */
#include "digest_cache.h"

#include "file_io.h"
#include "md5.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <sstream>

namespace qvx::shell {

namespace fs = std::filesystem;

namespace {

// Load accepts a side file only when it starts with exactly these bytes, newline included; save
// starts every file with them.
constexpr const char *kHeader = "qvx-digests 1\n";

// Accepts exactly 32 lowercase hex digits, the form Md5::hex_digest writes. An uppercase or
// shorter digest on any line makes load treat the whole side file as damaged.
bool is_hex_digest(const std::string &s)
{
    if (s.size() != 32)
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

/* Writes `bytes` to a new file beside `target`, syncs it and renames it over
 * `target`, then syncs the folder; the old file stays whole until then. */
bool replace_file(const fs::path &target, const std::string &bytes)
{
    // The temporary file goes in the target's own folder, so the rename below stays within one
    // file system and replaces the target in a single step.
    std::string dir = target.parent_path().empty() ? std::string(".") : target.parent_path().string();
    std::string temp = dir + "/." + target.filename().string() + ".new-XXXXXX";
    // mkstemp replaces the trailing XXXXXX in place and creates the file exclusively, so two
    // writers never share a temporary name.
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    // The data is synced before the rename, so the name never points at a file whose bytes are not
    // yet on disk.
    bool good = qvx::platform::write_all(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    // close runs even after a failed write, and a failing close also counts as failure.
    good = ::close(fd) == 0 && good;
    // On any failure the temporary file is removed and the target keeps its old contents.
    if (!good || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself durable. If the folder cannot be opened, the
    // replacement has still happened and true is returned.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

} // namespace

DigestCache::DigestCache(fs::path side_file, DigestSource source)
    : side_file_(std::move(side_file)), source_(std::move(source))
{
    // Empty members are filled here, so digest can call hash and now without checking them.
    if (!source_.hash)
        source_.hash = [](const std::string &path) { return md5_file(path); };
    if (!source_.now)
        source_.now = [] { return std::time(nullptr); };
    load();
}

void DigestCache::load()
{
    if (side_file_.empty())
        return;
    std::string text;
    // An absent side file leaves changed_ false, since nothing is then remembered that needs
    // writing. Any other read failure marks the file to be rewritten at the next save.
    if (!qvx::platform::read_file(side_file_.string(), text)) {
        changed_ = errno != ENOENT; /* an unreadable one is replaced */
        return;
    }
    /* Everything or nothing: the first fault drops every line read. */
    auto damaged = [this] {
        files_.clear();
        changed_ = true;
    };
    // The last "end " is taken, and it must begin a line. Data lines hold only numbers and hex
    // digits, so they cannot contain it.
    std::size_t end_at = text.rfind("end ");
    if (text.rfind(kHeader, 0) != 0 || end_at == std::string::npos || (end_at > 0 && text[end_at - 1] != '\n'))
        return damaged();
    std::istringstream tail(text.substr(end_at + 4));
    std::size_t count = 0;
    std::string sum, rest;
    // The checksum covers every byte before "end", header included. The text must end in a
    // newline, and any token after the checksum counts as damage.
    if (!(tail >> count >> sum) || sum != md5_hex(std::string_view(text).substr(0, end_at)) || text.back() != '\n' ||
        (tail >> rest))
        return damaged();
    std::istringstream lines(text.substr(0, end_at));
    std::string line;
    // The header line was already checked above, so it is skipped.
    std::getline(lines, line); /* the header */
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::uint64_t dev = 0, ino = 0;
        Remembered r;
        // Each line needs all eight fields; a ninth token rejects it.
        if (!(in >> dev >> ino >> r.stamp.size >> r.stamp.mtime_sec >> r.stamp.mtime_nsec >> r.stamp.ctime_sec >>
              r.stamp.ctime_nsec >> r.digest) ||
            (in >> rest) || !is_hex_digest(r.digest))
            return damaged();
        // Loaded entries start unused, so a package not looked up in this run is left out at the
        // next save.
        r.trusted = true;
        // A repeated device and inode overwrites the earlier entry, so files_ ends smaller than
        // the count and the file counts as damaged.
        files_[Key{dev, ino}] = std::move(r);
    }
    // For example, "end 3" over three distinct lines passes, but two lines with the same key leave
    // two entries and fail here.
    if (files_.size() != count)
        return damaged();
}

std::optional<std::string> DigestCache::digest(const std::string &path)
{
    auto stat_of = [](const std::string &p, Key &key, Stamp &stamp) {
        struct stat st { };
        // stat follows symbolic links; a link to a regular file is keyed by the target's device
        // and inode.
        if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        key = Key{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
        stamp = Stamp{static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec,
                      st.st_ctim.tv_nsec};
        return true;
    };
    Key key;
    Stamp before;
    if (!stat_of(path, key, before))
        return source_.hash(path); /* no regular file: the hasher says what it is */
    {
        std::lock_guard lock(mutex_);
        auto it = files_.find(key);
        // Untrusted entries are never reused, so a file that was not settled is hashed again on
        // every lookup in this run.
        if (it != files_.end() && it->second.trusted && it->second.stamp == before) {
            it->second.used = true;
            return it->second.digest;
        }
    }
    // The clock is read before hashing, so the settle test compares against the moment reading
    // began.
    std::time_t started = source_.now();
    std::optional<std::string> digest = source_.hash(path);
    Key key_after;
    Stamp after;
    // The lock is held only around the map; hashing itself runs unlocked, so threads can hash
    // different files at once.
    std::lock_guard lock(mutex_);
    // A failed hash counts too, since the hasher was run.
    ++hashed_;
    if (!digest)
        return digest;
    /* Remembered only when the file stood still while it was read, and its
     * last change lies clearly before the reading began. */
    if (!stat_of(path, key_after, after) || key_after != key || after != before)
        return digest;
    std::time_t last_change = std::max<std::time_t>(before.mtime_sec, before.ctime_sec);
    // Example: mtime 100, ctime 103, started 104 gives 103 + 2 = 105 > 104, so the digest is not
    // settled; started 105 would settle it.
    bool settled = last_change + kSettleSeconds <= started;
    auto &r = files_[key];
    // Only a settled digest that differs from what was trusted forces a write; an unsettled one is
    // kept for this run only.
    if (settled && !(r.trusted && r.stamp == before && r.digest == *digest))
        changed_ = true;
    r = Remembered{before, *digest, settled, true};
    return digest;
}

bool DigestCache::save()
{
    std::lock_guard lock(mutex_);
    if (side_file_.empty())
        return true;
    std::string text = kHeader;
    std::size_t count = 0;
    bool dropped = false;
    for (const auto &[key, r] : files_) {
        // Unsettled entries never reach the file and do not force a write.
        if (!r.trusted)
            continue;
        if (!r.used) {
            dropped = true; /* a file no longer looked up: left out */
            continue;
        }
        char line[256];
        // Seven numbers of at most 20 characters each, plus spaces, stay well inside 256 bytes.
        std::snprintf(line, sizeof line,
                      "%" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " ", key.first,
                      key.second, r.stamp.size, r.stamp.mtime_sec, r.stamp.mtime_nsec, r.stamp.ctime_sec,
                      r.stamp.ctime_nsec);
        text += line;
        text += r.digest;
        text += '\n';
        ++count;
    }
    // For example, a run that found every remembered file unchanged and looked each one up writes
    // nothing.
    if (!changed_ && !dropped)
        return true;
    // The count and checksum are computed exactly as load checks them: the checksum covers all
    // text before this line.
    text += "end " + std::to_string(count) + " " + md5_hex(text) + "\n";
    if (!replace_file(side_file_, text))
        return false;
    changed_ = false;
    // Unused trusted entries are dropped once written out, so a second save without new lookups
    // finds nothing dropped and writes nothing.
    for (auto it = files_.begin(); it != files_.end();)
        it = it->second.trusted && !it->second.used ? files_.erase(it) : std::next(it);
    return true;
}

int DigestCache::hashed() const
{
    std::lock_guard lock(mutex_);
    return hashed_;
}

} // namespace qvx::shell
