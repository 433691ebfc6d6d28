#include "render_queue.h"

#include "render_page.h"

#include <QPdfDocument>
#include <QPdfSelection>

#include <algorithm>

CPgxRenderQueue::CPgxRenderQueue(QPdfDocument &document)
    : m_document(document), m_page_count(document.pageCount()),
      m_links_asked(static_cast<std::size_t>(std::max(0, m_page_count)), false)
{
    qRegisterMetaType<CPgxMatch>();
    m_worker = std::thread([this] { run(); });
}

CPgxRenderQueue::~CPgxRenderQueue()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
        m_pending.clear();
        m_find.reset();
    }
    m_wake.notify_all();
    m_worker.join();
}

void CPgxRenderQueue::want(const std::vector<CPgxRenderKey> &keys)
{
    {
        std::lock_guard lock(m_lock);
        m_pending.assign(keys.begin(), keys.end());
    }
    m_wake.notify_all();
}

void CPgxRenderQueue::cancel()
{
    std::lock_guard lock(m_lock);
    m_pending.clear();
}

unsigned long long CPgxRenderQueue::find(const QString &text, int page, int index, bool forward)
{
    unsigned long long id;
    {
        std::lock_guard lock(m_lock);
        id = ++m_find_id;
        m_find = FindJob{text, page, index, forward, 0, id};
    }
    m_wake.notify_all();
    return id;
}

void CPgxRenderQueue::cancel_find()
{
    std::lock_guard lock(m_lock);
    m_find.reset(); /* a step in hand finds no job of its number and is dropped */
}

const QImage *CPgxRenderQueue::image(const CPgxRenderKey &key, bool *exact)
{
    auto best = m_cache.end();
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (it->key == key) {
            m_cache.splice(m_cache.begin(), m_cache, it); /* now most recently used */
            *exact = true;
            return &m_cache.front().image;
        }
        if (best == m_cache.end() && it->key.page == key.page && it->key.quarter_turns == key.quarter_turns)
            best = it;
    }
    *exact = false;
    return best == m_cache.end() ? nullptr : &best->image;
}

const std::vector<CPgxLink> *CPgxRenderQueue::links(int page) const
{
    auto it = m_links.find(page);
    return it == m_links.end() ? nullptr : &it->second;
}

void CPgxRenderQueue::store(const CPgxRenderKey &key, const QImage &image)
{
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
        if (it->key == key) {
            m_cache_bytes -= static_cast<std::size_t>(it->image.sizeInBytes());
            m_cache.erase(it);
            break;
        }
    m_cache.push_front({key, image});
    m_cache_bytes += static_cast<std::size_t>(image.sizeInBytes());
    /* The newest image always stays, even when it alone is over the budget. */
    while (m_cache_bytes > cache_budget && m_cache.size() > 1) {
        m_cache_bytes -= static_cast<std::size_t>(m_cache.back().image.sizeInBytes());
        m_cache.pop_back();
    }
}

void CPgxRenderQueue::run()
{
    std::vector<std::optional<QString>> texts(static_cast<std::size_t>(std::max(0, m_page_count)));
    for (;;) {
        std::optional<CPgxRenderKey> key;
        std::optional<FindJob> find;
        bool read_links = false;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stop || !m_pending.empty() || m_find; });
            if (m_stop)
                return;
            if (!m_pending.empty()) { /* pages first: they are on the screen */
                key = m_pending.front();
                m_pending.pop_front();
                auto page = static_cast<std::size_t>(key->page);
                if (page < m_links_asked.size() && !m_links_asked[page]) {
                    m_links_asked[page] = true;
                    read_links = true;
                }
            } else
                find = m_find; /* stays queued until it is over */
        }
        if (key) {
            QImage image = pgx_render_page(m_document, key->page, key->size, key->quarter_turns);
            std::vector<CPgxLink> links;
            if (read_links)
                links = pgx_page_links(m_document, key->page);
            QMetaObject::invokeMethod(
                this,
                [this, key = *key, image = std::move(image), links = std::move(links), read_links] {
                    if (read_links) {
                        m_links[key.page] = links;
                        emit links_read(key.page);
                    }
                    if (!image.isNull()) {
                        store(key, image);
                        emit rendered(key.page);
                    }
                },
                Qt::QueuedConnection);
        } else if (find) {
            std::optional<CPgxMatch> match = find_step(*find, texts);
            std::lock_guard lock(m_lock);
            if (!m_find || m_find->id != find->id)
                continue; /* replaced by a newer find meanwhile */
            if (!match) {
                m_find = find;
                continue;
            }
            m_find.reset();
            QMetaObject::invokeMethod(
                this, [this, id = find->id, text = find->text, match = *match] { emit found(id, text, match); },
                Qt::QueuedConnection);
        }
    }
}

std::optional<CPgxMatch> CPgxRenderQueue::find_step(FindJob &job, std::vector<std::optional<QString>> &texts)
{
    int count = m_page_count;
    if (job.text.isEmpty() || count <= 0 || job.step > count)
        return CPgxMatch{};
    /* count + 1 steps: the start page is looked at again from its other end. */
    int start = std::clamp(job.page, 0, count - 1);
    int page = job.forward ? (start + job.step) % count : ((start - job.step) % count + count) % count;
    int step = job.step++;
    auto &text = texts[static_cast<std::size_t>(page)];
    if (!text)
        text = m_document.getAllText(page).text();
    int at = -1;
    if (job.forward) {
        int from = step == 0 && job.index >= 0 ? job.index + 1 : 0;
        at = static_cast<int>(text->indexOf(job.text, from, Qt::CaseInsensitive));
    } else if (!(step == 0 && job.index == 0)) {
        int from = step == 0 && job.index > 0 ? job.index - 1 : -1;
        at = static_cast<int>(text->lastIndexOf(job.text, from, Qt::CaseInsensitive));
    }
    if (at >= 0) {
        QPdfSelection selection = m_document.getSelectionAtIndex(page, at, static_cast<int>(job.text.size()));
        return CPgxMatch{page, at, selection.bounds()};
    }
    if (job.step > count)
        return CPgxMatch{}; /* round the document once: no match */
    return std::nullopt;
}
