/*
 * RebuildWorker: the index rebuild on its own thread, its progress, and the
 * new "qpk.list" written when it ends.
 */
#include "rebuild_worker.h"

#include "package_list.h"

#include <trace.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>

namespace qvx::shell {

namespace fs = std::filesystem;

namespace {

/* The new list file: written beside the old one under a name of its own and
 * renamed over it only when complete, so the old list stays whole until
 * then (a crash or a full disk loses nothing). Removed unless committed. */
class NewListFile {
public:
    explicit NewListFile(const fs::path &target) : target_(target)
    {
        std::error_code ec;
        /* a list that cannot be replaced (a folder, say) is no list to write */
        if (fs::exists(fs::symlink_status(target_, ec)) && !fs::is_regular_file(target_, ec))
            return;
        std::string templ = target_.parent_path().string();
        templ += templ.empty() ? "." : "/.";
        templ += target_.filename().string();
        templ += ".new-XXXXXX";
        int fd = ::mkstemp(templ.data());
        if (fd < 0)
            return;
        file_ = ::fdopen(fd, "wb");
        if (!file_) {
            ::close(fd);
            ::unlink(templ.c_str());
            return;
        }
        path_ = templ;
    }
    ~NewListFile()
    {
        if (file_)
            std::fclose(file_);
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    NewListFile(const NewListFile &) = delete;
    NewListFile &operator=(const NewListFile &) = delete;

    bool ok() const { return file_ != nullptr; }

    bool write(const std::string &bytes) { return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size(); }

    /* Flushes, syncs and renames the file over the target. */
    bool commit()
    {
        bool good = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
        good = std::fclose(file_) == 0 && good;
        file_ = nullptr;
        if (!good || ::rename(path_.c_str(), target_.c_str()) != 0)
            return false;
        path_.clear();
        return true;
    }

private:
    fs::path target_;
    std::string path_;
    std::FILE *file_ = nullptr;
};

} // namespace

void rebuild_indexes(Catalogue &catalogue, const RebuildProgressHook &progress)
{
    NewListFile list(catalogue.list_path_of(kPackageListFile));
    if (!list.ok())
        return; /* the flag keeps its value */

    IndexEngine &engine = catalogue.engine();
    bool written = true; /* every line went into the new list */
    auto write_line = [&](const std::string &name, const std::string &checksum) {
        /* the user's packages are listed by their full paths */
        bool ok = list.write(fs::path(name).is_absolute() ? package_list_path_line(name, checksum)
                                                          : package_list_line(name, checksum));
        written &= ok;
        return ok;
    };
    auto digest_of = [&](const std::string &name) {
        return catalogue.digests().digest(catalogue.path_of(name).string());
    };
    /* 0 when the package was indexed. One that cannot be (unreadable,
     * damaged, gone) is skipped with a trace, and the others go on. */
    auto create = [&](const std::string &name) {
        const int result = engine.create_indexs ? engine.create_indexs(catalogue.engine_name(name).c_str(), 1) : 1;
        if (result != 0)
            qvx::platform::fs_trace("rebuild: %s could not be indexed (%d); skipped, the others go on", name.c_str(),
                                    result);
        return result;
    };

    bool all_succeeded = true;
    const int total = static_cast<int>(catalogue.entries().size());
    int done = 0;
    for (const auto &entry : catalogue.entries()) {
        const std::string &name = entry->name;
        if (progress)
            progress({name, done, total});
        ++done;
        switch (entry->status) {
        case kStatusIndex: {
            std::optional<std::string> digest;
            if (create(name) == 0 && (digest = digest_of(name)))
                all_succeeded &= write_line(name, *digest);
            else
                all_succeeded = false;
            break;
        }
        case kStatusCurrent: {
            std::optional<std::string> digest = digest_of(name);
            if (digest)
                all_succeeded &= write_line(name, *digest);
            else
                all_succeeded = false;
            break;
        }
        default: {
            int removed = engine.delete_indexs ? engine.delete_indexs(catalogue.engine_name(name).c_str()) : 1;
            if (removed != 0) {
                write_line(name, kRemovalMarker);
                all_succeeded = false;
                break;
            }
            std::error_code ec;
            if (entry->mounted || !fs::exists(catalogue.path_of(name), ec))
                break;
            /* The package came back after it was marked for removal: its
             * old index is gone, so index it again now and list it. */
            std::optional<std::string> digest;
            if (create(name) == 0 && (digest = digest_of(name)))
                all_succeeded &= write_line(name, *digest);
            else
                all_succeeded = false;
            break;
        }
        }
    }
    /* A list that could not be written whole is not put in place: the old
     * one stays, and the packages it does not show as current are indexed
     * again at the next start. */
    if (!written || !list.commit())
        all_succeeded = false;
    else
        catalogue.digests().save(); /* a side file that cannot be written costs only time */
    catalogue.set_index_ready(all_succeeded);
    if (progress)
        progress({std::string(), total, total});
}

RebuildWorker::RebuildWorker(Catalogue &catalogue, std::function<void()> on_done)
    : catalogue_(catalogue), on_done_(std::move(on_done))
{
}

RebuildWorker::~RebuildWorker()
{
    if (thread_.joinable())
        thread_.join();
}

bool RebuildWorker::start()
{
    try {
        thread_ = std::thread([this] { run(); });
        return true;
    } catch (const std::system_error &) {
        signal_done();
        return false;
    }
}

void RebuildWorker::run()
{
    try {
        rebuild_indexes(catalogue_, [this](const RebuildProgress &now) {
            std::lock_guard lock(mutex_);
            progress_ = now;
        });
    } catch (...) {
        /* nothing may escape the thread; the flag keeps what it had */
    }
    /* Indexing freed what it held (page texts, the database's buffers), but
     * the allocator keeps freed pages for reuse, in this thread's arena
     * too, which nothing else will use: hand them back to the system. */
    ::malloc_trim(0);
    signal_done();
}

void RebuildWorker::signal_done()
{
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    cv_.notify_all();
    if (on_done_)
        on_done_();
}

bool RebuildWorker::done() const
{
    std::lock_guard lock(mutex_);
    return done_;
}

RebuildProgress RebuildWorker::progress() const
{
    std::lock_guard lock(mutex_);
    return progress_;
}

void RebuildWorker::wait() const
{
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return done_; });
}

} // namespace qvx::shell
