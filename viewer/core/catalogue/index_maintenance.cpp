/*
 * IndexMaintenance: starts a rebuild, keeps the search or keyword request
 * that waits for it, and says what to do once it has ended.
 */
#include "index_maintenance.h"

namespace qvx::shell {

IndexMaintenance::IndexMaintenance(Catalogue &catalogue, std::function<void()> on_done)
    : catalogue_(catalogue), on_done_(std::move(on_done))
{
}

void IndexMaintenance::start_rebuild()
{
    // Only reached when running() is false, so no live worker is replaced.
    worker_ = std::make_unique<RebuildWorker>(catalogue_, on_done_);
    worker_->start();
}

bool IndexMaintenance::request_search(const std::string &text)
{
    if (running()) {
        pending_search_ = text;
        return false;
    }
    // run_next_search_ is a one-shot pass set by poll. The first search after a rebuild runs even
    // when the index is still not ready, and clears the pass.
    if (catalogue_.index_ready() || run_next_search_) {
        run_next_search_ = false;
        return true;
    }
    // Only the latest text is kept; an earlier waiting search is replaced.
    pending_search_ = text;
    start_rebuild();
    return false;
}

bool IndexMaintenance::request_keywords()
{
    if (running())
        return false;
    if (catalogue_.index_ready())
        return true;
    start_rebuild();
    return false;
}

std::optional<AfterRebuild> IndexMaintenance::poll(bool index_pane_exists)
{
    if (!worker_ || !worker_->done())
        return std::nullopt;
    // Resetting the worker makes running() false again, so the search handed back is not parked
    // once more.
    worker_.reset();
    AfterRebuild after;
    if (pending_search_) {
        after.search = std::move(pending_search_);
        pending_search_.reset();
        run_next_search_ = true;
    }
    // The keywords are reloaded after every finished rebuild while the pane exists, whether or not
    // a search waited.
    after.reload_keywords = index_pane_exists;
    return after;
}

std::optional<RebuildProgress> IndexMaintenance::progress() const
{
    if (!worker_)
        return std::nullopt;
    return worker_->progress();
}

} // namespace qvx::shell
