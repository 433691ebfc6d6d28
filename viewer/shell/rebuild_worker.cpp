/*
 * Rewrites the catalogue's package list from scratch, brings each package's index in line with its
 * status, then tells the catalogue whether every step worked; RebuildWorker runs this on a thread
 * of its own. start launches run, which calls rebuild_indexes and then signal_done. done polls and
 * wait blocks on the flag that signal_done sets under the mutex, and on_done_ is called last. The
 * destructor joins the thread, so the catalogue must outlive the worker.
 */
#include "rebuild_worker.h"

#include "md5.h"
#include "package_list.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>

namespace qvx::shell {

namespace fs = std::filesystem;

namespace {

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

} // namespace

void rebuild_indexes(Catalogue &catalogue)
{
    // The list is opened first, so a list that cannot be written leaves every index and the ready
    // flag untouched; mode "wb" empties an existing list, so each package that stays must be
    // written again below.
    std::unique_ptr<std::FILE, FileCloser> list(std::fopen(catalogue.path_of(kPackageListFile).c_str(), "wb"));
    if (!list)
        return; /* the flag keeps its value */

    IndexEngine &engine = catalogue.engine();
    auto write_line = [&](const std::string &name, const std::string &checksum) {
        std::string line = package_list_line(name, checksum);
        return std::fwrite(line.data(), 1, line.size(), list.get()) == line.size();
    };
    auto digest_of = [&](const std::string &name) { return md5_file(catalogue.path_of(name).string()); };
    auto create = [&](const std::string &name) {
        return engine.create_indexs ? engine.create_indexs(catalogue.path_of(name).c_str(), 1) : 1;
    };

    bool all_succeeded = true;
    for (const auto &entry : catalogue.entries()) {
        const std::string &name = entry->name;
        switch (entry->status) {
        case kStatusIndex: {
            std::optional<std::string> digest;
            // The && stops at a failed creation, so no digest is taken for a package whose index
            // was not made.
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
        // Any other status means removal: when deletion fails, or the engine has no delete
        // function, the package stays listed with kRemovalMarker instead of a digest, and the run
        // counts as failed.
        default: {
            int removed = engine.delete_indexs ? engine.delete_indexs(catalogue.path_of(name).c_str()) : 1;
            if (removed != 0) {
                write_line(name, kRemovalMarker);
                all_succeeded = false;
                break;
            }
            std::error_code ec;
            // With an error code, a failed check answers false instead of throwing, so the removed
            // package is simply left out of the list.
            if (!fs::exists(catalogue.path_of(name), ec))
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
    if (std::fflush(list.get()) != 0)
        all_succeeded = false;
    catalogue.set_index_ready(all_succeeded);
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
    // std::thread throws std::system_error when no thread can be made; signal_done then runs on
    // the caller's thread, so waiters and on_done_ still learn that the work is over.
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
        rebuild_indexes(catalogue_);
    } catch (...) {
        /* nothing may escape the thread; the flag keeps what it had */
    }
    signal_done();
}

// done_ is set under the lock before the notify, so a waiter cannot miss it; on_done_ runs on the
// worker thread, or on the caller's thread when start failed.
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

void RebuildWorker::wait() const
{
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return done_; });
}

} // namespace qvx::shell
