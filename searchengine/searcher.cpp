/*
 * Searcher and SearcherPool: the store's databases opened once, the full-
 * text query parser, and the keyword and keyword-list lookups.
 */
#include "searcher.h"

#include "index_store.h"
#include "natural_order.h"
#include "trace.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_set>

namespace qvx::se {

namespace {

using qvx::platform::fs_trace;

// The modification time of `p`, or a zero timespec when stat fails, so two reads of a root that is
// missing both times still compare equal.
struct timespec mtime_of(const fs::path &p)
{
    struct stat st { };
    if (::stat(p.c_str(), &st) != 0)
        return {};
    return st.st_mtim;
}

// Both seconds and nanoseconds must match, so a change within the same second still makes a
// searcher stale.
bool same_time(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Flags for the normal parse: phrases, boolean operators, +/- prefixes, wildcards, a query made of
// NOT alone, and CJK n-grams. The fallback parse in parse_full_text_query keeps only the last of
// these.
constexpr unsigned kParseFlags = Xapian::QueryParser::FLAG_PHRASE | Xapian::QueryParser::FLAG_BOOLEAN |
    Xapian::QueryParser::FLAG_LOVEHATE | Xapian::QueryParser::FLAG_WILDCARD | Xapian::QueryParser::FLAG_PURE_NOT |
    Xapian::QueryParser::FLAG_CJK_NGRAM;

} // namespace

// Generation, root path and root mtime are recorded before any database opens; current() compares
// against exactly these three values. Each database that opens is appended to tables_ and shards_
// and added to db_ in the same order, so a shard's index in shards_ is its position in the
// combined database that hit_of decodes.
std::unique_ptr<Searcher> Searcher::open()
{
    std::unique_ptr<Searcher> s(new Searcher);
    s->generation_ = store_generation().load();
    s->root_ = index_root().string();
    s->root_mtime_ = mtime_of(s->root_);
    for (const fs::path &folder : database_folders()) {
        // A database that throws here gets no entry in any of the three lists, so they stay the
        // same length.
        try {
            Xapian::Database db(folder.string());
            s->tables_.push_back(nullptr); /* read with the first hit of the package */
            s->shards_.push_back(db);
            s->db_.add_database(db);
        } catch (const Xapian::Error &e) {
            fs_trace("qvx_se: cannot open the index %s: %s", folder.c_str(), e.get_description().c_str());
        }
    }
    return s;
}

bool Searcher::current() const
{
    /* the store may have moved (QVX_INDEX_STORE) or been changed by another process */
    fs::path root = index_root();
    return generation_ == store_generation().load() && root_ == root.string() && same_time(root_mtime_, mtime_of(root));
}

// Maps a docid of the combined database back to its shard, since the databases are interleaved.
// With 3 shards, docid 7 is shard (7-1)%3 = 0 and local docid (7-1)/3+1 = 3. The result is an
// empty Hit (null topic) when there are no shards, for docid 0, for a missing document, or for a
// record with no topic path.
Hit Searcher::hit_of(Xapian::docid id)
{
    std::size_t n = shards_.size();
    if (n == 0 || id == 0)
        return {};
    std::size_t shard = (id - 1) % n;
    Xapian::docid local = static_cast<Xapian::docid>((id - 1) / n + 1);
    // Counted before the read, so a record that is missing or has no topic path still adds to
    // records_read().
    ++records_read_;
    TopicRecord r;
    try {
        r = decode_record(shards_[shard].get_document(local, Xapian::DOC_ASSUME_VALID).get_data());
    } catch (const Xapian::DocNotFoundError &) {
        return {};
    }
    if (r.topic_path.empty())
        return {};
    auto topic = std::make_shared<TopicEntry>();
    topic->topic_path = std::move(r.topic_path);
    topic->title = std::move(r.title);
    topic->level = r.level;
    // The package table is made on the first hit from this shard and shared by every later hit
    // from it, so the package metadata is read once per shard.
    if (!tables_[shard]) {
        auto table = std::make_shared<TopicTable>();
        table->package_path = shards_[shard].get_metadata(kMetaPackage);
        tables_[shard] = std::move(table);
    }
    return Hit{tables_[shard], std::move(topic), {}};
}

const std::vector<std::vector<std::string>> &Searcher::keyword_lists()
{
    // After the first call the same vector is returned without reading metadata again; it holds
    // one list per shard, in shards_ order.
    if (!keywords_read_) {
        keywords_.clear();
        for (const Xapian::Database &db : shards_)
            keywords_.push_back(split_keyword_list(db.get_metadata(kMetaKeywords)));
        keywords_read_ = true;
    }
    return keywords_;
}

std::vector<Hit> Searcher::full_text(const std::string &text, QueryOutcome *outcome)
{
    QueryOutcome ignored;
    // `result` refers to *outcome or to a local, so the code below sets the outcome the same way
    // whether or not the caller asked for it.
    QueryOutcome &result = outcome ? *outcome : ignored;
    result = QueryOutcome::ok;
    std::vector<Hit> out;
    if (!query_within_limits(text)) {
        result = QueryOutcome::too_large;
        return out;
    }
    // The checks run cheapest first: the raw text limits, then no databases, then an empty parse,
    // then the parsed term count.
    if (shards_.empty())
        return out;
    Xapian::Query query = parse_full_text_query(text, &db_);
    if (query.empty())
        return out;
    if (query.get_length() > kMaxQueryTerms) {
        result = QueryOutcome::too_large;
        return out;
    }
    Xapian::Enquire enquire(db_);
    enquire.set_query(query);
    enquire.set_time_limit(kMatchSeconds);
    // Asking for up to every document in the store leaves the time limit as the only cut on the
    // number of hits.
    Xapian::MSet mset = enquire.get_mset(0, db_.get_doccount());
    out.reserve(mset.size());
    for (Xapian::MSetIterator it = mset.begin(); it != mset.end(); ++it) {
        Hit h = hit_of(*it);
        h.weight = it.get_weight();
        // Hits whose record could not be read are left out, so `out` may be shorter than the MSet.
        if (h.topic)
            out.push_back(std::move(h));
    }
    return out;
}

Xapian::Query parse_full_text_query(const std::string &text, const Xapian::Database *db)
{
    Xapian::QueryParser qp;
    qp.set_stemmer(Xapian::Stem("english"));
    qp.set_stemming_strategy(Xapian::QueryParser::STEM_SOME);
    qp.set_default_op(Xapian::Query::OP_AND);
    if (db)
        qp.set_database(*db);
    // With a cap of 256, a wildcard that matches more terms keeps the 256 most frequent ones.
    qp.set_max_expansion(kMaxWildcardExpansion, Xapian::Query::WILDCARD_LIMIT_MOST_FREQUENT);
    std::string typed = only_exclusions_as_not(text);
    try {
        return qp.parse_query(typed, kParseFlags);
    } catch (const Xapian::QueryParserError &) {
        // A text that the full flag set rejects is parsed again with only CJK n-grams. The
        // original text is used here, not its NOT rewrite.
        return qp.parse_query(text, Xapian::QueryParser::FLAG_CJK_NGRAM);
    }
}

bool query_within_limits(std::string_view text)
{
    if (text.size() > QVX_SE_MAX_QUERY_BYTES)
        return false;
    // Every '*' counts against the wildcard limit, including any inside quotes.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '*')) <= QVX_SE_MAX_QUERY_WILDCARDS;
}

std::string only_exclusions_as_not(std::string_view text)
{
    /* words outside "phrases", split at blanks */
    std::vector<std::string_view> words;
    bool quoted = false;
    std::size_t start = std::string_view::npos;
    // The loop runs one step past the end with a blank, so the last word is flushed. Example:
    // -python -java gives the words -python and -java, which become NOT python NOT java.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : ' ';
        // A quote toggles quoted mode. Blanks inside quotes do not end a word, so a quoted phrase
        // with spaces stays one word.
        if (c == '"')
            quoted = !quoted;
        bool blank = !quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
        if (!blank && start == std::string_view::npos)
            start = i;
        if (blank && start != std::string_view::npos) {
            words.push_back(text.substr(start, i - start));
            start = std::string_view::npos;
        }
    }
    if (words.empty())
        return std::string(text);
    for (std::string_view w : words)
        if (w.size() < 2 || w[0] != '-' || w[1] == '-')
            return std::string(text);
    std::string out;
    for (std::string_view w : words) {
        out += out.empty() ? "NOT " : " NOT ";
        out += w.substr(1);
    }
    return out;
}

// Builds a map from each docid to every anchor recorded for this keyword, then walks the keyword's
// posting list. A topic with no anchor term gives one hit with an empty address. A topic with two
// anchors gives two hits that share the same topic and table.
std::vector<Hit> Searcher::keyword(const std::string &keyword)
{
    std::vector<Hit> out;
    if (shards_.empty())
        return out;
    std::string slot = slot_keyword(keyword);
    std::string term = keyword_term(slot);
    std::string prefix = anchor_term_prefix(slot);
    std::map<Xapian::docid, std::vector<std::string>> anchors;
    for (Xapian::TermIterator t = db_.allterms_begin(prefix); t != db_.allterms_end(prefix); ++t) {
        std::string anchor = (*t).substr(prefix.size());
        for (Xapian::PostingIterator it = db_.postlist_begin(*t); it != db_.postlist_end(*t); ++it)
            anchors[*it].push_back(anchor);
    }
    for (Xapian::PostingIterator it = db_.postlist_begin(term); it != db_.postlist_end(term); ++it) {
        Hit h = hit_of(*it);
        if (!h.topic)
            continue;
        auto found = anchors.find(*it);
        if (found == anchors.end()) {
            out.push_back(std::move(h));
            continue;
        }
        for (const std::string &anchor : found->second) {
            Hit a = h;
            a.address = h.topic->topic_path + "#" + anchor;
            out.push_back(std::move(a));
        }
    }
    return out;
}

SearcherPool &SearcherPool::instance()
{
    // A function-local static is built once, on first use, and C++ makes that initialisation
    // thread-safe.
    static SearcherPool pool;
    return pool;
}

// Idle searchers are popped from the back under the lock, and each stale one is destroyed as the
// loop moves on. A new searcher is opened only after the lock is released, so a slow open does not
// block other callers.
std::unique_ptr<Searcher> SearcherPool::take()
{
    {
        std::lock_guard lock(mutex_);
        while (!idle_.empty()) {
            std::unique_ptr<Searcher> s = std::move(idle_.back());
            idle_.pop_back();
            if (s->current())
                return s;
        }
    }
    return Searcher::open();
}

void SearcherPool::give_back(std::unique_ptr<Searcher> searcher)
{
    // A null or stale searcher is dropped. When kMaxIdle searchers are already idle, the returned
    // one is destroyed instead of kept.
    if (!searcher || !searcher->current())
        return;
    std::lock_guard lock(mutex_);
    if (idle_.size() < kMaxIdle)
        idle_.push_back(std::move(searcher));
}

void SearcherPool::clear()
{
    // `gone` is declared before the lock, so the swapped-out searchers are destroyed after the
    // mutex is released.
    std::vector<std::unique_ptr<Searcher>> gone;
    std::lock_guard lock(mutex_);
    gone.swap(idle_);
}

} // namespace qvx::se
