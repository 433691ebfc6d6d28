/*
 * PackageReader: opens a package read-only for the indexer, lists and reads
 * its files, and lets go of it after a short hold so others can read it too.
 */
#include "package_reader.h"

#include "qvx_fs_cpp.h"
#include "qvx_fs_walk.h"
#include "trace.h"

#include <sys/stat.h>

#include <memory>
#include <vector>

namespace qvx::se {

namespace {

using qvx::platform::fs_trace;

using FileHandle = qvx::fs::FilePtr;

constexpr int kMaxDepth = 128;        /* a cycle in a damaged tree ends here */
constexpr long kMaxEntries = 4000000; /* more entries than any package can hold */

qvx::fs::OpenMode read_mode()
{
    qvx::fs::OpenMode mode;
    mode.write = false;
    mode.create = false;
    mode.mounts = false; /* a mounted package is indexed as its own */
    mode.lock_wait_ms = PackageReader::kLockWaitMs;
    return mode;
}

/* The kind of the entry at `path` (0 file, 1 folder), or -1 when it cannot
 * be opened. */
int kind_of_entry(qvx_fs_package p, const std::string &path)
{
    FileHandle f(qvx_fs_file_open(p, path.c_str()));
    if (!f)
        return -1;
    const qvx_fs_stat st = qvx::fs::stat_of(f.get());
    return st.kind == qvx::fs::kStatDirectory ? 1 : st.kind == qvx::fs::kStatRegular ? 0 : -1;
}

} // namespace

std::optional<PackageReader> PackageReader::open(const std::string &path, qvx::fs::OpenResult *why)
{
    qvx::fs::OpenResult ignored;
    qvx::fs::OpenResult &result = why ? *why : ignored;
    qvx_fs_package p = qvx::fs::open_package(path.c_str(), read_mode(), &result);
    if (!p)
        return std::nullopt;
    /* Noted under the package lock: no writer is in the middle of it. */
    std::optional<FileStamp> stamp = FileStamp::of(path);
    qvx_fs_close(p);
    if (!stamp) {
        result = qvx::fs::OpenResult::kMissing;
        return std::nullopt;
    }
    return PackageReader(path, *stamp);
}

PackageReader::PackageReader(PackageReader &&other) noexcept
    : path_(std::move(other.path_)), stamp_(other.stamp_), package_(other.package_), held_since_(other.held_since_),
      changed_(other.changed_)
{
    other.package_ = nullptr;
}

PackageReader::~PackageReader() { release(); }

bool PackageReader::still_same() const
{
    std::optional<FileStamp> now = FileStamp::of(path_);
    return now && *now == stamp_;
}

qvx_fs_package PackageReader::acquire()
{
    if (package_)
        return package_;
    if (changed_)
        return nullptr;
    qvx::fs::OpenResult why = qvx::fs::OpenResult::kFailed;
    package_ = qvx::fs::open_package(path_.c_str(), read_mode(), &why);
    if (!package_) {
        fs_trace("qvx_se: %s: cannot open the package again: %s", path_.c_str(), qvx::fs::open_result_text(why));
        changed_ = true;
        return nullptr;
    }
    if (!still_same()) {
        fs_trace("qvx_se: %s: the package changed while it was read", path_.c_str());
        changed_ = true;
        release();
        return nullptr;
    }
    held_since_ = std::chrono::steady_clock::now();
    return package_;
}

void PackageReader::release()
{
    if (package_)
        qvx_fs_close(package_);
    package_ = nullptr;
}

void PackageReader::release_if_held_long()
{
    if (package_ && std::chrono::steady_clock::now() - held_since_ >= kHoldMs)
        release();
}

std::optional<std::string> PackageReader::read_file(const std::string &path, std::size_t limit, bool *truncated)
{
    qvx_fs_package p = acquire();
    if (!p)
        return std::nullopt;
    FileHandle f(qvx_fs_file_open(p, path.c_str()));
    if (!f)
        return std::nullopt;
    const qvx_fs_stat st = qvx::fs::stat_of(f.get());
    if (st.kind != qvx::fs::kStatRegular || st.size < 0)
        return std::nullopt;
    std::size_t size = static_cast<std::size_t>(st.size);
    std::size_t want = size < limit ? size : limit;
    if (truncated)
        *truncated = size > limit;
    /* a file that ends before the size it claims is not read */
    std::string out = qvx::fs::read_open_file(f.get(), {.max_bytes = want});
    if (out.size() < want)
        return std::nullopt;
    return out;
}

std::optional<std::vector<std::string>> PackageReader::list_files(const std::string &skip,
                                                                  std::vector<std::string> &unreadable)
{
    struct Folder {
        std::string path;
        int depth;
    };
    std::vector<std::string> files;
    std::vector<Folder> pending{{"/", 0}}; /* a stack: depth first */
    long budget = kMaxEntries;
    qvx::fs::VisitedDirectories visited; /* a damaged tree may lead back up */
    while (!pending.empty()) {
        Folder dir = std::move(pending.back());
        pending.pop_back();
        qvx_fs_package p = acquire();
        if (!p)
            return std::nullopt;
        std::vector<std::string> names;
        {
            FileHandle d(qvx_fs_file_open(p, dir.path.c_str()));
            if (!d) {
                if (dir.depth == 0)
                    return std::nullopt;
                unreadable.push_back(dir.path);
                continue;
            }
            if (!visited.enter(d.get())) {
                fs_trace("qvx_se: %s: %s is a folder met before (the package is damaged: a loop or a second name); "
                         "not walked again",
                         path_.c_str(), dir.path.c_str());
                unreadable.push_back(dir.path);
                continue;
            }
            char name[260];
            for (int n = qvx_fs_file_first(d.get(), name, sizeof name); n > 0;
                 n = qvx_fs_file_next(d.get(), name, sizeof name)) {
                if (--budget < 0)
                    return std::nullopt;
                name[sizeof name - 1] = '\0';
                std::string s(name);
                if (s.empty() || s == "." || s == ".." || s.find_first_of("/\\") != std::string::npos)
                    continue;
                names.push_back(std::move(s));
            }
        }
        std::vector<Folder> below;
        for (const std::string &n : names) {
            std::string path = (dir.path == "/" ? "/" : dir.path + "/") + n;
            if (dir.depth == 0 && path == skip)
                continue;
            release_if_held_long(); /* a large folder is not listed in one hold */
            if (!(p = acquire()))
                return std::nullopt;
            switch (kind_of_entry(p, path)) {
            case 1:
                if (dir.depth + 1 > kMaxDepth)
                    unreadable.push_back(path);
                else
                    below.push_back({path, dir.depth + 1});
                break;
            case 0:
                files.push_back(path);
                break;
            default:
                unreadable.push_back(path);
                break;
            }
        }
        /* pushed in reverse so the first folder is listed first */
        for (auto it = below.rbegin(); it != below.rend(); ++it)
            pending.push_back(std::move(*it));
        release_if_held_long();
    }
    return files;
}

} // namespace qvx::se
