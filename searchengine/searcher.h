/*
 * Reading the indexes: the open databases of the store, the topic table of
 * each, and the three lookups (full text, keyword, keyword list).
 *
 * A Searcher holds every package database of the store opened once. Opening
 * reads no topic: a query runs the matcher and reads the record of each hit
 * it returns, so its cost follows its hits, not the size of the store; the
 * keyword lists are read on the first call that lists them. Xapian objects are used by one
 * thread at a time, so searchers are lent out from a pool: each call takes
 * one (or opens a new one when all are busy or the store has changed) and
 * gives it back. No call waits for another.
 */
#ifndef QVX_SE_SEARCHER_H
#define QVX_SE_SEARCHER_H

#include "document_record.h"
#include "qvx_se.h"

#include <xapian.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qvx::se {

/* One topic's record, read from the index for a hit. */
struct TopicEntry {
    std::string topic_path;
    std::string title;
    int level = 0;
};

/* One package database: the package path its hits carry. */
struct TopicTable {
    std::string package_path;
};

/* One hit: its topic's record and the table of its package; for a keyword
 * that leads to an anchor, the topic path + "#" + the anchor. */
struct Hit {
    std::shared_ptr<const TopicTable> table;
    std::shared_ptr<const TopicEntry> topic;
    std::string address; /* empty: the topic path */
    double weight = 0;   /* the matcher's BM25 weight of a full-text hit; 0 for a keyword hit */

    const std::string &topic_address() const { return address.empty() ? topic->topic_path : address; }
};

/* Bounds on one full-text query, so no query runs for long or takes much
 * memory: its text (QVX_SE_MAX_QUERY_BYTES bytes, QVX_SE_MAX_QUERY_WILDCARDS
 * wildcards), the terms one wildcard stands for, the terms of the parsed
 * query, and the matcher's time (after it the hits found so far are
 * returned). */
inline constexpr unsigned kMaxWildcardExpansion = 256;
inline constexpr unsigned kMaxQueryTerms = 1000;
inline constexpr double kMatchSeconds = 0.5;

enum class QueryOutcome { ok, too_large };

/* The query of a full-text text as the matcher runs it: English stems,
 * default AND, the operators of full_text_search; a text that does not
 * parse is taken as plain words. `db` expands wildcards (may be null). */
Xapian::Query parse_full_text_query(const std::string &text, const Xapian::Database *db);

/* True when `text` is within the size and wildcard limits. */
bool query_within_limits(std::string_view text);

/* A query made only of exclusions ("-python -java") as the pure NOT query
 * that search-box users mean by it ("NOT python NOT java"); any other text
 * as it is. */
std::string only_exclusions_as_not(std::string_view text);

class Searcher {
public:
    /* Opens every database of the store; a database that cannot be opened is
     * left out (and traced). */
    static std::unique_ptr<Searcher> open();

    bool current() const;
    /* The hits of a full-text query; none, with *outcome too_large, when
     * the query is over the limits. */
    std::vector<Hit> full_text(const std::string &query, QueryOutcome *outcome = nullptr);
    /* The topics that carry `keyword`: one hit per anchor the keyword leads
     * to in a topic, else one for the topic. */
    std::vector<Hit> keyword(const std::string &keyword);
    /* The distinct keywords of each package database (read once, on the
     * first call). */
    const std::vector<std::vector<std::string>> &keyword_lists();
    /* Topic records read since the searcher was opened. */
    std::uint64_t records_read() const { return records_read_; }

private:
    Searcher() = default;
    Hit hit_of(Xapian::docid id);

    std::uint64_t generation_ = 0;
    std::string root_;
    struct timespec root_mtime_ { };
    Xapian::Database db_;
    std::vector<Xapian::Database> shards_;                  /* the databases of db_, in its order */
    std::vector<std::shared_ptr<const TopicTable>> tables_; /* by shard; empty until a hit needs it */
    std::vector<std::vector<std::string>> keywords_;
    bool keywords_read_ = false;
    std::uint64_t records_read_ = 0;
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
