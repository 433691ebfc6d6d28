/*
 * The work of one full-text search outside the user-interface thread, and
 * what the search results view needs of the engine and the packages.
 *
 * SearchBackend bundles the calls the view makes: the engine's
 * full_text_search, sort and release_result_info, the title and level the
 * index keeps for a hit, a topic's metadata, a topic's snippet, and
 * starting a job on a worker. The real backend calls libqvx_se, reads the
 * packages and runs its jobs on the application's worker pool, which the
 * application drains before it releases the engine; tests give their own.
 *
 * A search runs as run_search_job on a worker: the engine call, sort (1),
 * a snapshot of every hit with its metadata. The result array stays owned
 * by an EngineArray, which gives it back to the engine when the last
 * holder lets go, so an abandoned search's array is always released.
 *
 * Divided into: hits and arrays; the backend; the job.
 */
#ifndef QVX_SEARCH_QVX_VIEW_SEARCH_JOB_H
#define QVX_SEARCH_QVX_VIEW_SEARCH_JOB_H

#include "qvx_se.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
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

    /* The engine of libqvx_se and the packages through the package library. */
    static SearchBackend real();
};

/* What a finished search hands to the view. */
struct SearchOutcome {
    quint64 generation = 0;
    QString query;
    int count = 0; /* the engine's result; -1: the query was refused */
    std::shared_ptr<EngineArray> array;
    std::vector<SearchHit> hits; /* in the array's order after sort (1) */
};

/* Runs one search: the engine call, sort (1), the hits with their
 * metadata. Stops early, returning null, once `current` no longer equals
 * `generation` (a newer search or the view's end) or the backend is
 * stopping (the application's end); the array is released
 * in every case but the one it is handed on in. */
std::shared_ptr<SearchOutcome> run_search_job(const SearchBackend &backend, const QString &query, quint64 generation,
                                              const std::shared_ptr<std::atomic<quint64>> &current);

/* The text handed to the engine: UTF-8, each NUL (which would cut the C
 * string) made a blank. */
std::string engine_query_text(const QString &query);

/* The words of a query to mark in a page: operators, excluded words,
 * quotes and wildcard stars left out. */
QStringList query_words(const QString &query);

#endif
