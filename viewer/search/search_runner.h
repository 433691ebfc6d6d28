/*
 * The search runner: what the search results view does away from the
 * user-interface thread, with no widget in it. The view asks it for a
 * search or for the snippets of a page of results and shows what comes
 * back; the runner starts the workers, abandons what a newer search makes
 * stale and hands back only what is current.
 *
 * SearchBackend bundles the calls the work makes: the engine's
 * full_text_search, sort and release_result_info, the title and level the
 * index keeps for a hit, a topic's metadata, a topic's snippet, and
 * starting a job on a worker. The real backend calls libqvx_se, reads the
 * packages and runs its jobs on the application's worker pool, which the
 * application drains before it releases the engine; tests give their own.
 *
 * A search runs as run_search_job on a worker: the engine call, the sort the
 * view asks for (by level, sort mode 1, unless it says otherwise), a
 * snapshot of every hit with its metadata. The result array stays
 * owned by an EngineArray, which gives it back to the engine when the last
 * holder lets go, so an abandoned search's array is always released.
 *
 * The values the filter rows offer (the documentation sets and the
 * collection names of the topics' labels) are read on a worker too.
 *
 * Divided into: hits and arrays; the backend; the job; the runner.
 */
#ifndef QVX_SEARCH_SEARCH_RUNNER_H
#define QVX_SEARCH_SEARCH_RUNNER_H

#include "qvx_se.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/* One engine hit with what the result list shows of it. */
struct SearchHit {
    std::string topic_path;          /* as the engine gave it: the key of deduplication */
    std::string package_path;        /* as the engine gave it */
    const char *topic_key = nullptr; /* the engine's string: finds the hit again after a sort */
    QString url;                     /* "qvfs:" + package path + ":" + topic path */
    QString title;                   /* metadata title, else the index's */
    QString brief;
    QString label;
    QString set; /* the short name of the documentation set (package) */
    int level = 0;
    bool meta_read = false; /* the ".meta" file was found and read */
    QString snippet;        /* HTML, made on demand for a hit without brief */
    bool snippet_tried = false;
};

/* A result array of the engine, given back when the holder is destroyed. */
class EngineArray {
public:
    EngineArray(result_info *array, std::function<void(result_info *)> release)
        : array_(array), release_(std::move(release))
    {
    }
    ~EngineArray()
    {
        if (array_ && release_)
            release_(array_);
    }
    EngineArray(const EngineArray &) = delete;
    EngineArray &operator=(const EngineArray &) = delete;
    result_info *get() const { return array_; }

private:
    result_info *array_;
    std::function<void(result_info *)> release_;
};

/* The metadata a hit shows. */
struct HitMeta {
    bool found = false;
    QString title;
    QString brief;
    QString label;
    int level = 0;
};

/* The values the filter rows offer, from what is installed: the short names
 * of the indexed documentation sets and the collection names the "Label"
 * values of their topics carry, each once, sorted. */
struct FilterChoices {
    QStringList sets;
    QStringList collections;
    bool operator==(const FilterChoices &) const = default;
};

struct SearchBackend {
    /* full_text_search(query, &array, 0) */
    std::function<int(const char *query, result_info **array)> search;
    /* sort(mode, array) */
    std::function<int(int mode, result_info *array)> sort;
    /* release_result_info(array) */
    std::function<void(result_info *array)> release;
    /* the title and level the index keeps for record i; false when unknown */
    std::function<bool(const result_info *array, int i, QString *title, int *level)> hit_topic;
    /* a topic's ".meta" (package path, topic path) */
    std::function<HitMeta(const std::string &package, const std::string &topic)> read_meta;
    /* a snippet (HTML) of a topic's page around the words of `query` */
    std::function<QString(const std::string &package, const std::string &topic, const QString &query)> snippet;
    /* starts `work` on a worker; false when none takes it */
    std::function<bool(std::function<void()> work)> start_thread;
    /* true once the workers are being drained: a job ends early (optional) */
    std::function<bool()> stopping;
    /* the filter values of what is installed; runs on a worker (optional) */
    std::function<FilterChoices()> filter_choices;

    /* The engine of libqvx_se and the packages through the package library. */
    static SearchBackend real();
};

/* What a finished search hands to the view. */
struct SearchOutcome {
    quint64 generation = 0;
    QString query;
    int count = 0; /* the engine's result; -1: the query was refused */
    std::shared_ptr<EngineArray> array;
    std::vector<SearchHit> hits; /* in the array's order after the sort */
};

/* Runs one search: the engine call, the engine's sort `sort_mode` (1 by
 * level), the hits with their metadata. Stops early, returning null, once `current` no longer equals
 * `generation` (a newer search or the view's end) or the backend is
 * stopping (the application's end); the array is released
 * in every case but the one it is handed on in. */
std::shared_ptr<SearchOutcome> run_search_job(const SearchBackend &backend, const QString &query, quint64 generation,
                                              const std::shared_ptr<std::atomic<quint64>> &current, int sort_mode = 1);

/* What the result list shows under a hit's title once its snippet is made
 * (HTML): the snippet, and below it the Brief (plain text, escaped, cut to
 * `brief_chars`) when the hit has one. */
QString hit_summary_html(const QString &snippet, const QString &brief, qsizetype brief_chars);

/* The text handed to the engine: UTF-8, each NUL (which would cut the C
 * string) made a blank. */
std::string engine_query_text(const QString &query);

/* The words of a query to mark in a page: operators, excluded words,
 * quotes and wildcard stars left out. */
QStringList query_words(const QString &query);

/* A snippet wanted for hit `hit`: the package and topic paths it lies at. */
struct SnippetRequest {
    int hit = 0;
    std::string package;
    std::string topic;
};

/* One snippet made: the hit it is for and its HTML (empty: none). */
using SnippetMade = std::pair<int, QString>;

/* Starts the view's workers and hands back their current results, on the
 * thread the runner lives in. A newer search abandons the running one: its
 * outcome is dropped (its array released) when it arrives, and so are the
 * snippets asked for before it. */
class SearchRunner : public QObject {
    Q_OBJECT
public:
    /* Attempts to start a search worker before the search is given up, and
     * the wait between two attempts. */
    static constexpr int kWorkerAttempts = 5;
    static constexpr int kWorkerRetryMs = 200;

    explicit SearchRunner(SearchBackend backend, QObject *parent = nullptr);
    /* Abandons what runs: its results are never handed back, and its array
     * goes back to the engine when the worker ends. */
    ~SearchRunner() override;

    /* The calls of the engine the view makes itself (sort). */
    const SearchBackend &backend() const { return backend_; }

    /* Starts a search for `query`, abandoning the running one; its hits
     * come in the engine's sort `sort_mode` (1 by level). Its outcome
     * comes back through outcome_ready, or start_failed when no worker can
     * be started after kWorkerAttempts tries. */
    void start(const QString &query, int sort_mode = 1);
    /* Makes the snippets of `wanted` for the words of `query`, for the
     * current search; they come back through snippets_ready unless a newer
     * search starts first. False when no worker can be started. */
    bool make_snippets(std::vector<SnippetRequest> wanted, const QString &query);

    /* Reads the filter values of what is installed on a worker; they come
     * back through filter_choices_ready. False when there is nothing to
     * read them with or no worker takes the job. */
    bool load_filter_choices();

    /* The number of the current search (tests); it grows with each search. */
    quint64 generation() const { return generation_->load(); }
    /* A search worker has been started and has not handed back yet. */
    bool running() const { return running_ > 0; }

signals:
    /* The current search's outcome. */
    void outcome_ready(const std::shared_ptr<SearchOutcome> &outcome);
    /* No worker could be started for the current search. */
    void start_failed();
    /* Snippets of the current search. */
    void snippets_ready(const std::vector<SnippetMade> &made);
    /* The filter values of what is installed. */
    void filter_choices_ready(const FilterChoices &choices);

private:
    void start_worker(const QString &query, int sort_mode, quint64 generation, int attempt);
    void on_outcome(const std::shared_ptr<SearchOutcome> &outcome);

    SearchBackend backend_;
    std::shared_ptr<std::atomic<quint64>> generation_;
    int running_ = 0;
};

#endif
