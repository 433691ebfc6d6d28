/*
 * The search runner: one full-text search on a worker, the real backend
 * (libqvx_se, the packages and the application's worker pool), and the
 * runner that starts the search and snippet jobs and hands back what is
 * current.
 */
#include "search_runner.h"

#include "html_text.h"
#include "package_names.h"
#include "qvx_se_intree.h"
#include "qvx_se_quick.h"
#include "quick_search.h"
#include "topic_meta_file.h"
#include "worker_pool.h"

#include <qvx_fs_open.h>

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace {

/* Longest wait for a package another program holds, on a worker. */
constexpr int kPageLockWaitMs = 2000;
/* About this many bytes of page text make a snippet. */
constexpr std::size_t kSnippetBytes = 240;

/* The metadata of one topic. The one place that reads it, so a cache or a
 * call for many topics at once can take its place. */
HitMeta read_hit_meta(const std::string &package, const std::string &topic)
{
    topic_meta meta;
    meta.package = package;
    meta.topic_path = topic;
    HitMeta out;
    // found carries read_topic_meta's result. The other fields are copied either way, and
    // run_search_job uses them only when found is true.
    out.found = read_topic_meta(meta);
    out.title = QString::fromStdString(meta.title);
    out.brief = QString::fromStdString(meta.brief);
    out.label = QString::fromStdString(meta.label);
    out.level = meta.level;
    return out;
}

QString page_snippet(const std::string &package, const std::string &topic, const QString &query)
{
    qvx::fs::OpenMode mode;
    mode.lock_wait_ms = kPageLockWaitMs;
    qvx_fs_package handle = qvx::fs::open_package(package.c_str(), mode);
    // A package that cannot be opened, or an empty read, gives an empty snippet, which SnippetMade
    // counts as none.
    if (!handle)
        return QString();
    std::vector<char> bytes = read_package_bytes(handle, topic.c_str());
    // The handle is closed as soon as the bytes are read, so the package is not held while the
    // HTML is turned into text.
    qvx_fs_close(handle);
    if (bytes.empty())
        return QString();
    const qvx::se::PageText page = qvx::se::html_text(std::string_view(bytes.data(), bytes.size()));
    // The query goes through the same conversion as the search itself, so a NUL in it is a blank
    // here too.
    const std::string q = engine_query_text(query);
    return QString::fromStdString(
        qvx::se::intree::snippet(q.c_str(), page.body.data(), page.body.size(), kSnippetBytes));
}

// Exact duplicates go first. The order is case-insensitive, with a case-sensitive tie-break so the
// order is fixed. For example, ["b","ABC","abc","ABC"] becomes ["ABC","abc","b"].
QStringList sorted_texts(const std::vector<std::string> &names)
{
    QStringList out;
    for (const std::string &n : names)
        out.append(QString::fromStdString(n));
    out.removeDuplicates();
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return out;
}

/* The indexed packages' short names and their topics' collection names. */
FilterChoices installed_filter_choices()
{
    // packages keeps the full paths for collection_names, and sets the short names. Either may
    // repeat; sorted_texts keeps each once.
    std::vector<std::string> packages, sets;
    for (const qvx::se::intree::KeywordSet &s : qvx::se::intree::keyword_sets()) {
        packages.push_back(s.package_path);
        sets.push_back(qvx::quick::short_name(s.package_path));
    }
    FilterChoices out;
    out.sets = sorted_texts(sets);
    out.collections = sorted_texts(qvx::shell::collection_names(packages));
    return out;
}

/* Runs `work` on the user-interface thread later; nothing when the
 * program has no application object any more. */
void post_to_ui(std::function<void()> work)
{
    // With no application object the work is not run. Its captured values, such as an outcome and
    // its array, are destroyed here with `work`.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

} // namespace

/* ---------------------------------------------------------------- the backend */

SearchBackend SearchBackend::real()
{
    SearchBackend b;
    b.search = [](const char *query, result_info **array) { return full_text_search(query, array, 0); };
    b.sort = [](int mode, result_info *array) { return ::sort(mode, array); };
    b.release = [](result_info *array) { release_result_info(array); };
    // When the index gives a null title, the hit gets an empty QString. On false, title and level
    // are left as they were.
    b.hit_topic = [](const result_info *array, int i, QString *title, int *level) {
        qvx::se::intree::HitTopic topic;
        if (!qvx::se::intree::result_topic(array, i, &topic))
            return false;
        *title = QString::fromUtf8(topic.title ? topic.title : "");
        *level = topic.level;
        return true;
    };
    b.read_meta = read_hit_meta;
    b.snippet = page_snippet;
    // False means the pool did not take the work. The runner retries a search start, but not
    // snippets or filter choices.
    b.start_thread = [](std::function<void()> work) {
        return qvx::workers::WorkerPool::application().start(std::move(work));
    };
    b.stopping = [] { return qvx::workers::WorkerPool::application().draining(); };
    b.filter_choices = installed_filter_choices;
    return b;
}

std::string engine_query_text(const QString &query)
{
    // The replace runs on the UTF-8 bytes. Multibyte UTF-8 sequences never contain a zero byte, so
    // only real NULs become blanks: "a\0b" becomes "a b".
    QByteArray utf8 = query.toUtf8();
    utf8.replace('\0', ' ');
    return utf8.toStdString();
}

QStringList query_words(const QString &query)
{
    static const QRegularExpression blanks(QStringLiteral("[\\s\"()]+"));
    QStringList words;
    // For "+printf* AND -scanf (Printf)", the pieces are +printf*, AND, -scanf and Printf. AND and
    // -scanf are dropped and +printf* becomes printf. Printf repeats printf regardless of case, so
    // the result is ["printf"].
    for (QString w : query.split(blanks, Qt::SkipEmptyParts)) {
        // Operators are matched only in upper case, so "and" is kept as a word.
        if (w == QLatin1String("AND") || w == QLatin1String("OR") || w == QLatin1String("NOT") ||
            w == QLatin1String("XOR") || w.startsWith(u'-'))
            continue;
        if (w.startsWith(u'+'))
            w.remove(0, 1);
        while (w.endsWith(u'*'))
            w.chop(1);
        // A piece of only "+" or "*" ends up empty and is dropped.
        if (!w.isEmpty() && !words.contains(w, Qt::CaseInsensitive))
            words.append(w);
    }
    return words;
}

/* ---------------------------------------------------------------- the job */

std::shared_ptr<SearchOutcome> run_search_job(const SearchBackend &backend, const QString &query, quint64 generation,
                                              const std::shared_ptr<std::atomic<quint64>> &current, int sort_mode)
{
    auto outcome = std::make_shared<SearchOutcome>();
    outcome->generation = generation;
    outcome->query = query;
    const std::string text = engine_query_text(query);
    result_info *array = nullptr;
    const int count = backend.search(text.c_str(), &array);
    // The array is wrapped at once, even when null or empty, so every return path gives it back
    // when the last holder of `outcome` lets go.
    outcome->array = std::make_shared<EngineArray>(array, backend.release);
    outcome->count = count;
    // With no hits, or a refused query (count -1), the sort is skipped. The outcome still goes
    // back if current, so the view sees the count.
    if (!array || count <= 0)
        return current->load() == generation ? outcome : nullptr;
    // The sort reorders the array in place before any hit is copied. Its return value is not used.
    backend.sort(sort_mode, array);
    outcome->hits.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Checked before each hit, so a newer search or a draining pool stops the loop within one
        // hit's metadata read.
        if (current->load() != generation || (backend.stopping && backend.stopping()))
            return nullptr; /* abandoned: the array goes back with `outcome` */
        const result_info &r = array[i];
        SearchHit hit;
        hit.topic_path = r.topic_path ? r.topic_path : "";
        hit.package_path = r.package_path ? r.package_path : "";
        hit.set = QString::fromStdString(qvx::quick::short_name(hit.package_path));
        // A null engine path stays null here, while topic_path gets "".
        hit.topic_key = r.topic_path;
        /* the catalogue's name of the package, not the path it was indexed from */
        hit.url = qvx::topics::catalogue_address(QStringLiteral("qvfs:") + QString::fromStdString(hit.package_path) +
                                                 u':' + QString::fromStdString(hit.topic_path));
        // A skipped hit leaves no entry, so hits may be fewer than count and a hit's place need
        // not equal its array index.
        if (!qvx::topics::package_shown(hit.url.toStdString()))
            continue; /* the manual of the language not in use (its sort keeps no place for it) */
        // The return value is ignored. When it is false, title and level stay empty and 0 unless
        // metadata replaces them.
        backend.hit_topic(array, i, &hit.title, &hit.level);
        const HitMeta meta = backend.read_meta(hit.package_path, hit.topic_path);
        hit.meta_read = meta.found;
        // A found .meta replaces the level and, when non-empty, the title. Brief and label are
        // taken even when empty.
        if (meta.found) {
            if (!meta.title.isEmpty())
                hit.title = meta.title;
            hit.brief = meta.brief;
            hit.label = meta.label;
            hit.level = meta.level;
        }
        outcome->hits.push_back(std::move(hit));
    }
    // Checked again after the loop because a newer search may have started during the last hit.
    return current->load() == generation ? outcome : nullptr;
}

QString hit_summary_html(const QString &snippet, const QString &brief, qsizetype brief_chars)
{
    if (brief.isEmpty())
        return snippet;
    // The brief is cut before escaping, so brief_chars counts plain characters. With brief "a<b"
    // and 2 characters, "<br>a&lt;" is appended.
    return snippet + QStringLiteral("<br>") + brief.left(brief_chars).toHtmlEscaped();
}

/* ---------------------------------------------------------------- the runner */

SearchRunner::SearchRunner(SearchBackend backend, QObject *parent)
    : QObject(parent), backend_(std::move(backend)), generation_(std::make_shared<std::atomic<quint64>>(0))
{
}

SearchRunner::~SearchRunner()
{
    // Destruction also nulls the QPointer the posted callbacks hold, so none of them reaches this
    // object.
    generation_->fetch_add(1); /* a running worker is abandoned; its array goes back when it ends */
}

void SearchRunner::start(const QString &query, int sort_mode)
{
    // fetch_add returns the old value. From 4, the counter and this search both become 5.
    const quint64 generation = generation_->fetch_add(1) + 1; /* abandons a running worker */
    start_worker(query, sort_mode, generation, 1);
}

void SearchRunner::start_worker(const QString &query, int sort_mode, quint64 generation, int attempt)
{
    // A retry still waiting for an older search stops here once a newer start has raised the
    // counter.
    if (generation != generation_->load())
        return;
    QPointer<SearchRunner> self(this);
    // The worker gets its own backend copy and a shared counter, so it never touches the runner,
    // which may be destroyed first.
    std::shared_ptr<std::atomic<quint64>> current = generation_;
    SearchBackend backend = backend_;
    const bool started = backend_.start_thread([backend, query, sort_mode, generation, current, self] {
        std::shared_ptr<SearchOutcome> outcome = run_search_job(backend, query, generation, current, sort_mode);
        /* the outcome moves on: once posted, this thread holds nothing of the engine's */
        post_to_ui([self, outcome = std::move(outcome)] {
            // Checked on the UI thread. When the runner is gone, the outcome is dropped with the
            // callback and its array is given back.
            if (self)
                self->on_outcome(outcome);
        });
    });
    if (started) {
        // Counted only on a successful start. on_outcome takes it off again, never going below
        // zero.
        ++running_;
        return;
    }
    if (attempt < kWorkerAttempts) {
        // The timer is bound to this object, so destroying the runner cancels a pending retry.
        // Five attempts mean at most four waits of 200 ms before start_failed.
        QTimer::singleShot(kWorkerRetryMs, this, [this, query, sort_mode, generation, attempt] {
            start_worker(query, sort_mode, generation, attempt + 1);
        });
        return;
    }
    // Reached only by an attempt that passed the generation check, so the failure is always the
    // current search's.
    emit start_failed();
}

void SearchRunner::on_outcome(const std::shared_ptr<SearchOutcome> &outcome)
{
    running_ = std::max(running_ - 1, 0);
    // A null outcome is a job that found itself stale or stopping.
    if (!outcome || outcome->generation != generation_->load())
        return; /* an abandoned search: never shown; its array goes back with `outcome` */
    emit outcome_ready(outcome);
}

bool SearchRunner::make_snippets(std::vector<SnippetRequest> wanted, const QString &query)
{
    if (!backend_.snippet)
        return false;
    QPointer<SearchRunner> self(this);
    // The snippets are bound to the search that is current when they are asked for.
    const quint64 generation = generation_->load();
    std::shared_ptr<std::atomic<quint64>> current = generation_;
    SearchBackend backend = backend_;
    return backend_.start_thread([backend, wanted = std::move(wanted), query, generation, current, self] {
        std::vector<SnippetMade> made;
        for (const SnippetRequest &w : wanted) {
            // Leaving here posts nothing, so no snippets_ready follows for this request.
            if (current->load() != generation || (backend.stopping && backend.stopping()))
                return;
            // An empty snippet is still sent, so the view can mark that hit as tried.
            made.push_back({w.hit, backend.snippet(w.package, w.topic, query)});
        }
        post_to_ui([self, made = std::move(made), generation] {
            // Checked again on the UI thread, since a newer search may start after the worker has
            // finished.
            if (self && generation == self->generation_->load())
                emit self->snippets_ready(made);
        });
    });
}

bool SearchRunner::load_filter_choices()
{
    if (!backend_.filter_choices)
        return false;
    QPointer<SearchRunner> self(this);
    SearchBackend backend = backend_;
    return backend_.start_thread([backend, self] {
        // The filter values belong to no search, so only the pool's draining ends the job early.
        if (backend.stopping && backend.stopping())
            return;
        FilterChoices choices = backend.filter_choices();
        post_to_ui([self, choices = std::move(choices)] {
            if (self)
                emit self->filter_choices_ready(choices);
        });
    });
}
