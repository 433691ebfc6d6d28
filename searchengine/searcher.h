/*
 * Reading the indexes: the open databases of the store, the topic table of
 * each, and the three lookups (full text, keyword, keyword list).
 *
 * A Searcher holds every package database of the store opened once, with
 * each database's topic table loaded in memory, so a query only runs the
 * matcher and maps document ids to topics. Xapian objects are used by one
 * thread at a time, so searchers are lent out from a pool: each call takes
 * one (or opens a new one when all are busy or the store has changed) and
 * gives it back. No call waits for another.
 */
#ifndef QVX_SE_SEARCHER_H
#define QVX_SE_SEARCHER_H

#include "document_record.h"

#include <xapian.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qvx::se {

/* One topic as held in memory. */
struct TopicEntry {
    std::string topic_path;
    std::string title;
    std::string title_key; /* natural_key(title) */
    int level = 0;
};

/* The topics of one package database, by document id (index 0 unused). */
struct TopicTable {
    std::string package_path;
    std::vector<TopicEntry> topics;
    std::vector<std::string> keywords;
};

/* One hit: the topic and the table that keeps its strings alive. */
struct Hit {
    std::shared_ptr<const TopicTable> table;
    const TopicEntry *topic = nullptr;
};

class Searcher {
public:
    /* Opens every database of the store; a database that cannot be opened is
     * left out (and traced). */
    static std::unique_ptr<Searcher> open();

    bool current() const;
    std::vector<Hit> full_text(const std::string &query);
    std::vector<Hit> keyword(const std::string &keyword);
    std::vector<std::shared_ptr<const TopicTable>> tables() const { return tables_; }

private:
    Searcher() = default;
    Hit hit_of(Xapian::docid id) const;

    std::uint64_t generation_ = 0;
    std::string root_;
    struct timespec root_mtime_ {};
    Xapian::Database db_;
    std::vector<std::shared_ptr<const TopicTable>> tables_;
};

/* Lends searchers: a few idle ones are kept; stale ones are dropped. */
class SearcherPool {
public:
    static SearcherPool &instance();
    std::unique_ptr<Searcher> take();
    void give_back(std::unique_ptr<Searcher> searcher);
    void clear();

private:
    static constexpr std::size_t kMaxIdle = 4;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Searcher>> idle_;
};

} // namespace qvx::se

#endif
