/*
 * The quick search's worker thread (see quick_search_worker.h).
 */
#include "quick_search_worker.h"

#include "package_names.h"
#include "qvx_se_quick.h"

#include <QMetaObject>

#include <algorithm>
#include <system_error>

namespace {

/* The keyword sets of the packages shown: the manual of the language not in
 * use stays installed but is no part of the quick search either. */
std::shared_ptr<const qvx::quick::QuickIndex> load_shown_sets()
{
    std::vector<qvx::se::intree::KeywordSet> sets = qvx::se::intree::keyword_sets();
    sets.erase(std::remove_if(sets.begin(), sets.end(),
                              [](const qvx::se::intree::KeywordSet &set) {
                                  return !qvx::topics::engine_package_shown(set.package_path);
                              }),
               sets.end());
    return qvx::quick::QuickIndex::from_sets(std::move(sets));
}

} // namespace

// The lambda captures this; the destructor joins the thread before any member it uses is
// destroyed. If std::thread throws std::system_error, thread_ stays unjoinable and running()
// returns false.
QuickSearchWorker::QuickSearchWorker(QObject *context, Deliver deliver)
    : context_(context), deliver_(std::move(deliver))
{
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        /* no thread: running() says so; requests are then dropped */
    }
}

QuickSearchWorker::~QuickSearchWorker()
{
    {
        // stop_ is set under the mutex so the wait predicate in run() cannot test it just before
        // it changes and then sleep through the notification.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void QuickSearchWorker::request(const std::string &text, std::uint64_t generation)
{
    {
        // Only the last text is kept. A second request before the thread wakes overwrites text_
        // and latest_, so the earlier text is never searched. latest_ is atomic so that stale()
        // can read it without the mutex.
        std::lock_guard lock(mutex_);
        text_ = text;
        pending_ = true;
        latest_ = generation;
    }
    wake_.notify_all();
}

void QuickSearchWorker::reload()
{
    // There is no notify: the flag is only read when the next request wakes the thread. reload_
    // starts true, so the first text always loads the catalogue.
    std::lock_guard lock(mutex_);
    reload_ = true;
}

void QuickSearchWorker::hand_back(std::uint64_t generation, QuickPart part, std::vector<qvx::quick::QuickHit> hits)
{
    QObject *context = context_;
    // Dropped before queueing when a newer text came in. The hits sit behind a shared_ptr so the
    // copyable lambda carries a pointer instead of the vector. A copy of deliver_ keeps the queued
    // call from touching the worker, and context is the receiver, so Qt runs it on context's
    // thread.
    if (stale(generation))
        return;
    auto shared = std::make_shared<std::vector<qvx::quick::QuickHit>>(std::move(hits));
    Deliver deliver = deliver_;
    QMetaObject::invokeMethod(
        context, [deliver, generation, part, shared] { deliver(generation, part, std::move(*shared)); },
        Qt::QueuedConnection);
}

void QuickSearchWorker::run()
{
    for (;;) {
        std::string text;
        std::uint64_t generation = 0;
        bool reload = false;
        {
            std::unique_lock lock(mutex_);
            // A pending text and a stop can both be set; stop wins and the pending text is left
            // unanswered.
            wake_.wait(lock, [this] { return pending_ || stop_; });
            if (stop_)
                return;
            text = text_;
            generation = latest_;
            pending_ = false;
            reload = reload_;
            reload_ = false;
        }
        if (reload || !index_)
            index_ = load_shown_sets();
        const qvx::quick::Scope scope = index_->scope(text);
        // Each check ends the work on an older text. For example, if text 6 is requested while
        // scope() runs for text 5, then stale(5) is true, the loop waits again, finds pending_
        // set, and takes text 6.
        if (stale(generation))
            continue;
        hand_back(generation, QuickPart::keywords, index_->keywords(scope, kKeywordRows));
        if (stale(generation))
            continue;
        std::vector<qvx::quick::QuickHit> hits = index_->full_text(scope, kTextRows, 0);
        hand_back(generation, QuickPart::text, hits);
        if (hits.empty())
            continue;
        // The snippet part is handed back only when every hit got its snippet. An interrupted pass
        // sends nothing, so the receiver keeps the full-text rows without snippets.
        bool whole = true;
        for (qvx::quick::QuickHit &h : hits) {
            if (stale(generation)) {
                whole = false;
                break;
            }
            h.snippet = qvx::se::intree::topic_snippet(h.package_path, h.topic_path, scope.text, kSnippetBytes);
        }
        if (whole)
            hand_back(generation, QuickPart::snippets, std::move(hits));
    }
}
