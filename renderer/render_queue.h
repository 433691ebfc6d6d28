/*
 * CPgxRenderQueue: the worker thread that asks the PDF engine for pages, page
 * links and page text, and the cache of rendered pages.
 *
 * The GUI thread never calls the engine while it draws or scrolls: it says
 * which pages it wants (want(), most urgent first; the list replaces the one
 * before, so a fast scroll drops the pages it passed), draws what the cache
 * holds, and is told when a page is done (rendered()). The cache keeps the
 * most recently used images up to a byte budget; a page not yet drawn at the
 * wanted size is shown from any image of it the cache still has.
 *
 * Invariant: the worker touches only the document and its own queue (under
 * the lock); the cache, the link lists and every signal belong to the GUI
 * thread. Results cross over as queued calls that die with this object.
 */
#ifndef QVX_RENDERER_RENDER_QUEUE_H
#define QVX_RENDERER_RENDER_QUEUE_H

#include "link_model.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPolygonF>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QPdfDocument;

struct CPgxRenderKey {
    int page = 0; /* from 0 */
    QSize size;   /* device pixels */
    int quarter_turns = 0;
    bool operator==(const CPgxRenderKey &) const = default;
};

/* A match of a find: its page (from 0) and its outline in points. */
struct CPgxMatch {
    int page = -1;
    int index = -1; /* character index on the page */
    QList<QPolygonF> bounds;
};

class CPgxRenderQueue : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kCacheBudget = 192u << 20; /* bytes of images */

    explicit CPgxRenderQueue(QPdfDocument &document);
    ~CPgxRenderQueue() override; /* stops the worker and waits for it */

    /* The pages wanted now, most urgent first; those already cached are left
     * out here. Replaces every page request still waiting. */
    void want(const std::vector<CPgxRenderKey> &keys);
    /* Drops every page request still waiting. */
    void cancel();

    /* The cached image for `key`, else the newest image of the same page and
     * turn at another size (`exact` false), else null. */
    const QImage *image(const CPgxRenderKey &key, bool *exact);
    /* The links of page `page`, null until the worker has read them (asked
     * for together with the page's image). */
    const std::vector<CPgxLink> *links(int page) const;

    /* Looks for `text` (case-insensitive) from the match after (`forward`)
     * or before the one at page `page`, character `index` (index -1: from
     * the page's start or end), going round the document once. found() tells
     * the outcome; a newer find replaces one still running. The worker looks
     * at one page at a time and draws the pages wanted in between. Returns
     * the find's number, which found() repeats. */
    unsigned long long find(const QString &text, int page, int index, bool forward);
    /* Stops the running find: it reports nothing more (an outcome already
     * on its way still comes; its number tells it apart). */
    void cancel_find();

signals:
    void rendered(int page);
    void links_read(int page);
    /* The outcome of find number `id`, with `text`: no match when
     * match.page < 0. */
    void found(unsigned long long id, const QString &text, const CPgxMatch &match);

private:
    struct FindJob {
        QString text;
        int page;
        int index;
        bool forward;
        int step = 0; /* pages looked at so far */
        unsigned long long id = 0;
    };
    void run();
    /* Looks at the next page of `job`: the outcome when the find is over,
     * else nothing (and `job` moved on by a page). */
    std::optional<CPgxMatch> find_step(FindJob &job, std::vector<std::optional<QString>> &texts);
    void store(const CPgxRenderKey &key, const QImage &image);

    QPdfDocument &document_;
    int page_count_;

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<CPgxRenderKey> pending_; /* guarded by lock_ */
    std::optional<FindJob> find_;       /* guarded by lock_ */
    unsigned long long find_id_ = 0;    /* guarded by lock_ */
    std::vector<bool> links_asked_;     /* guarded by lock_ */
    bool stop_ = false;                 /* guarded by lock_ */
    std::thread worker_;

    struct Entry {
        CPgxRenderKey key;
        QImage image;
    };
    std::list<Entry> cache_; /* most recently used first */
    std::size_t cache_bytes_ = 0;
    std::map<int, std::vector<CPgxLink>> links_;
};

Q_DECLARE_METATYPE(CPgxMatch)

#endif
