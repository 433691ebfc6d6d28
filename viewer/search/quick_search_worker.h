/*
 * The quick search's worker: one thread, owned by the quick search box,
 * that answers the latest typed text and drops the ones typed over.
 *
 * For each text it hands back, on the thread of its context object, first
 * the keyword rows (ranked in memory: a few milliseconds), then the
 * full-text rows (the engine's matcher), then the same full-text rows with
 * their snippets (each reads its page). A text typed meanwhile ends the
 * work on the older one between any two of these steps and between two
 * snippets. The keyword catalogue of every set is read on the thread at
 * the first text, and again after reload().
 *
 * The destructor stops the thread and joins it: nothing outlives the box.
 */
#ifndef QVX_SEARCH_QUICK_SEARCH_WORKER_H
#define QVX_SEARCH_QUICK_SEARCH_WORKER_H

#include "quick_search.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/* What the worker hands back for one text. */
enum class QuickPart { keywords, text, snippets };

class QuickSearchWorker {
public:
    using Deliver = std::function<void(std::uint64_t generation, QuickPart part, std::vector<qvx::quick::QuickHit>)>;

    /* Rows per part. */
    static constexpr std::size_t kKeywordRows = 12;
    static constexpr std::size_t kTextRows = 8;
    static constexpr std::size_t kSnippetBytes = 160;

    /* `deliver` runs on the thread of `context`, never after `context` is
     * gone; the worker must be destroyed before `context` is. */
    QuickSearchWorker(QObject *context, Deliver deliver);
    ~QuickSearchWorker();
    QuickSearchWorker(const QuickSearchWorker &) = delete;
    QuickSearchWorker &operator=(const QuickSearchWorker &) = delete;

    /* False when no thread could be started (the box then finds nothing). */
    bool running() const { return thread_.joinable(); }

    /* Answers `text` as `generation` (a number that grows with each text). */
    void request(const std::string &text, std::uint64_t generation);
    /* The indexes changed: the next text reads the keyword catalogue anew. */
    void reload();

private:
    void run();
    bool stale(std::uint64_t generation) const { return generation != latest_.load() || stop_.load(); }
    void hand_back(std::uint64_t generation, QuickPart part, std::vector<qvx::quick::QuickHit> hits);

    QObject *context_;
    Deliver deliver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false;
    bool reload_ = true;
    std::string text_;
    std::atomic<std::uint64_t> latest_{0};
    std::atomic<bool> stop_{false};
    std::shared_ptr<const qvx::quick::QuickIndex> index_;
    std::thread thread_;
};

#endif
