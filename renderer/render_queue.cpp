/*
 * CPgxRenderQueue: the render worker's loop, the list of wanted pages, and
 * the cache of rendered pages with its byte limit.
 */
#include "render_queue.h"

#include "render_page.h"

#include <QPdfDocument>
#include <QPdfSelection>

#include <algorithm>

// A negative page count is treated as zero, so links_asked_ and the worker's text table are never
// given a negative size.
CPgxRenderQueue::CPgxRenderQueue(QPdfDocument &document)
    : document_(document), page_count_(document.pageCount()),
      links_asked_(static_cast<std::size_t>(std::max(0, page_count_)), false)
{
    // The registration lets found() carry a CPgxMatch through the queued call posted from the
    // worker.
    qRegisterMetaType<CPgxMatch>();
    // The thread is started in the body, so every member initialised in the list above already
    // exists when run() first takes the lock.
    worker_ = std::thread([this] { run(); });
}

CPgxRenderQueue::~CPgxRenderQueue()
{
    {
        std::lock_guard lock(lock_);
        // run() tests stop_ before anything else after waking, so the worker returns even if
        // requests were still queued; clearing them also lets nothing more start. join then waits
        // for a render or find step already in hand.
        stop_ = true;
        pending_.clear();
        find_.reset();
    }
    wake_.notify_all();
    worker_.join();
}

void CPgxRenderQueue::want(const std::vector<CPgxRenderKey> &keys)
{
    {
        std::lock_guard lock(lock_);
        // The new list replaces the old wholesale; pages wanted before and not yet taken by the
        // worker are dropped.
        pending_.assign(keys.begin(), keys.end());
    }
    wake_.notify_all();
}

void CPgxRenderQueue::cancel()
{
    std::lock_guard lock(lock_);
    pending_.clear();
}

unsigned long long CPgxRenderQueue::find(const QString &text, int page, int index, bool forward)
{
    unsigned long long id;
    {
        std::lock_guard lock(lock_);
        // Ids only grow, and a new job overwrites find_, so a step the worker holds for an older
        // id is discarded at its check in run().
        id = ++find_id_;
        find_ = FindJob{text, page, index, forward, 0, id};
    }
    wake_.notify_all();
    return id;
}

void CPgxRenderQueue::cancel_find()
{
    std::lock_guard lock(lock_);
    find_.reset(); /* a step in hand finds no job of its number and is dropped */
}

const QImage *CPgxRenderQueue::image(const CPgxRenderKey &key, bool *exact)
{
    auto best = cache_.end();
    // A linear walk: an exact hit is moved to the front; otherwise the first same-page, same-turn
    // entry in recency order, the most recently used other size, is returned without being
    // promoted.
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->key == key) {
            cache_.splice(cache_.begin(), cache_, it); /* now most recently used */
            *exact = true;
            return &cache_.front().image;
        }
        if (best == cache_.end() && it->key.page == key.page && it->key.quarter_turns == key.quarter_turns)
            best = it;
    }
    *exact = false;
    return best == cache_.end() ? nullptr : &best->image;
}

const std::vector<CPgxLink> *CPgxRenderQueue::links(int page) const
{
    auto it = links_.find(page);
    return it == links_.end() ? nullptr : &it->second;
}

void CPgxRenderQueue::store(const CPgxRenderKey &key, const QImage &image)
{
    // Storing a key already cached first removes the old image and its bytes, so cache_bytes_
    // counts each key once.
    for (auto it = cache_.begin(); it != cache_.end(); ++it)
        if (it->key == key) {
            cache_bytes_ -= static_cast<std::size_t>(it->image.sizeInBytes());
            cache_.erase(it);
            break;
        }
    cache_.push_front({key, image});
    cache_bytes_ += static_cast<std::size_t>(image.sizeInBytes());
    /* The newest image always stays, even when it alone is over the budget. */
    while (cache_bytes_ > kCacheBudget && cache_.size() > 1) {
        cache_bytes_ -= static_cast<std::size_t>(cache_.back().image.sizeInBytes());
        cache_.pop_back();
    }
}

void CPgxRenderQueue::run()
{
    // Page texts are kept by the worker alone for its whole life, so each page's text is fetched
    // from the engine at most once across all finds.
    std::vector<std::optional<QString>> texts(static_cast<std::size_t>(std::max(0, page_count_)));
    for (;;) {
        std::optional<CPgxRenderKey> key;
        std::optional<FindJob> find;
        bool read_links = false;
        {
            std::unique_lock lock(lock_);
            // Page requests take priority over a find; a find only advances when pending_ is
            // empty, one page per loop.
            wake_.wait(lock, [this] { return stop_ || !pending_.empty() || find_; });
            if (stop_)
                return;
            if (!pending_.empty()) { /* pages first: they are on the screen */
                key = pending_.front();
                pending_.pop_front();
                // A negative page becomes a huge unsigned index and fails the bound check, so no
                // link read is asked for it.
                auto page = static_cast<std::size_t>(key->page);
                if (page < links_asked_.size() && !links_asked_[page]) {
                    links_asked_[page] = true;
                    read_links = true;
                }
            } else
                find = find_; /* stays queued until it is over */
        }
        if (key) {
            // Rendering runs outside the lock, so want() and find() can change the queue
            // meanwhile.
            QImage image = pgx_render_page(document_, key->page, key->size, key->quarter_turns);
            std::vector<CPgxLink> links;
            if (read_links)
                links = pgx_page_links(document_, key->page);
            // The results are posted to this object's thread, so links_, the cache and every
            // signal are touched only there; if the object is destroyed first, the call is
            // discarded.
            QMetaObject::invokeMethod(
                this,
                [this, key = *key, image = std::move(image), links = std::move(links), read_links] {
                    if (read_links) {
                        links_[key.page] = links;
                        emit links_read(key.page);
                    }
                    // A null image (engine failure or empty size) is neither stored nor signalled,
                    // but links read with it are still published.
                    if (!image.isNull()) {
                        store(key, image);
                        emit rendered(key.page);
                    }
                },
                Qt::QueuedConnection);
        } else if (find) {
            // The step runs on a copy outside the lock; find_ keeps the job so that it can be
            // replaced while the page is searched.
            std::optional<CPgxMatch> match = find_step(*find, texts);
            std::lock_guard lock(lock_);
            if (!find_ || find_->id != find->id)
                continue; /* replaced by a newer find meanwhile */
            if (!match) {
                // Writing back the advanced copy makes the next loop continue from the following
                // page.
                find_ = find;
                continue;
            }
            // Clearing before posting ends the job, so no further step runs after its outcome.
            find_.reset();
            QMetaObject::invokeMethod(
                this, [this, id = find->id, text = find->text, match = *match] { emit found(id, text, match); },
                Qt::QueuedConnection);
        }
    }
}

std::optional<CPgxMatch> CPgxRenderQueue::find_step(FindJob &job, std::vector<std::optional<QString>> &texts)
{
    int count = page_count_;
    // An empty text, an empty document, or a job already past its last step ends at once with no
    // match.
    if (job.text.isEmpty() || count <= 0 || job.step > count)
        return CPgxMatch{};
    /* count + 1 steps: the start page is looked at again from its other end. */
    int start = std::clamp(job.page, 0, count - 1);
    // Example with 5 pages from page 3: forward visits 3, 4, 0, 1, 2, 3; backward visits 3, 2, 1,
    // 0, 4, 3. The second visit to page 3 searches the whole page, which covers the part before
    // the starting match.
    int page = job.forward ? (start + job.step) % count : ((start - job.step) % count + count) % count;
    int step = job.step++;
    auto &text = texts[static_cast<std::size_t>(page)];
    if (!text)
        text = document_.getAllText(page).text();
    int at = -1;
    if (job.forward) {
        // Only the first step starts after the given match; later steps search from the page's
        // start.
        int from = step == 0 && job.index >= 0 ? job.index + 1 : 0;
        at = static_cast<int>(text->indexOf(job.text, from, Qt::CaseInsensitive));
    } else if (!(step == 0 && job.index == 0)) {
        int from = step == 0 && job.index > 0 ? job.index - 1 : -1;
        at = static_cast<int>(text->lastIndexOf(job.text, from, Qt::CaseInsensitive));
    }
    if (at >= 0) {
        QPdfSelection selection = document_.getSelectionAtIndex(page, at, static_cast<int>(job.text.size()));
        return CPgxMatch{page, at, selection.bounds()};
    }
    // After the step numbered count, job.step is count + 1, so the round is complete and the
    // outcome is no match.
    if (job.step > count)
        return CPgxMatch{}; /* round the document once: no match */
    return std::nullopt;
}
