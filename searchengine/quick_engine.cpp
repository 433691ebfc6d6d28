/*
 * The engine's side of the quick search (qvx_se_quick.h): keyword lists per
 * package, the targets of one keyword in one package, and full-text hits
 * with their BM25 weight, snippets of one page.
 *
 * Each call opens the databases it needs for itself and closes them at its
 * end, so it shares no Xapian object with another thread; it reads only the
 * records of the hits it returns.
 */
#include "qvx_se_quick.h"

#include "document_record.h"
#include "html_text.h"
#include "qvx_fs_open.h"
#include "snippet.h"
#include "index_store.h"
#include "natural_order.h"
#include "searcher.h"
#include "trace.h"

#include <xapian.h>

#include <algorithm>
#include <map>
#include <optional>

namespace qvx::se::intree {

namespace {

using qvx::platform::fs_trace;

/* Opens one package database; false (traced) when it cannot. */
bool open_database(const fs::path &folder, Xapian::Database *out)
{
    // Xapian::Database throws Xapian::Error when the folder cannot be opened as a database, so
    // *out holds a usable database only when this returns true.
    try {
        *out = Xapian::Database(folder.string());
        return true;
    } catch (const Xapian::Error &e) {
        fs_trace("qvx_se: cannot open the index %s: %s", folder.c_str(), e.get_description().c_str());
        return false;
    }
}

} // namespace

// Each database folder gives one set; an unopenable folder is skipped and one without package
// metadata is dropped. The try encloses the whole loop, so an exception ends the walk and returns
// the sets gathered before it.
std::vector<KeywordSet> keyword_sets()
{
    std::vector<KeywordSet> out;
    try {
        for (const fs::path &folder : database_folders()) {
            Xapian::Database db;
            if (!open_database(folder, &db))
                continue;
            KeywordSet set;
            set.package_path = db.get_metadata(kMetaPackage);
            set.keywords = split_keyword_list(db.get_metadata(kMetaKeywords));
            if (!set.package_path.empty())
                out.push_back(std::move(set));
        }
    } catch (const std::exception &e) {
        fs_trace("qvx_se: listing keyword sets failed: %s", e.what());
    } catch (...) {
        fs_trace("qvx_se: listing keyword sets failed");
    }
    return out;
}

std::string fold_keyword(std::string_view text)
{
    try {
        return fold_case(text);
    } catch (...) {
        return std::string(text);
    }
}

std::vector<KeywordTarget> keyword_targets(const std::string &package_path, const std::string &keyword,
                                           std::size_t limit)
{
    std::vector<KeywordTarget> out;
    if (keyword.empty() || limit == 0)
        return out;
    try {
        Xapian::Database db;
        const fs::path folder = database_path(package_path);
        std::error_code ec;
        // The error_code overload makes a missing or unreadable folder count as no results instead
        // of throwing.
        if (!fs::is_directory(folder, ec) || !open_database(folder, &db))
            return out;
        const std::string slot = slot_keyword(keyword);
        const std::string term = keyword_term(slot);
        const std::string prefix = anchor_term_prefix(slot);
        // Maps each document to the anchor names whose prefixed terms index it: a term of prefix
        // followed by "intro" posting document 7 adds "intro" to anchors[7].
        std::map<Xapian::docid, std::vector<std::string>> anchors;
        for (Xapian::TermIterator t = db.allterms_begin(prefix); t != db.allterms_end(prefix); ++t)
            for (Xapian::PostingIterator it = db.postlist_begin(*t); it != db.postlist_end(*t); ++it)
                anchors[*it].push_back((*t).substr(prefix.size()));
        struct Found {
            std::string key;
            KeywordTarget target;
        };
        std::vector<Found> found;
        for (Xapian::PostingIterator it = db.postlist_begin(term); it != db.postlist_end(term); ++it) {
            TopicRecord r = decode_record(db.get_document(*it).get_data());
            const std::string key = natural_key(r.title);
            auto a = anchors.find(*it);
            // A document with no anchor gives one target with its bare topic path; otherwise it
            // gives one target per anchor, "path#anchor", all sharing the document's title key.
            if (a == anchors.end()) {
                found.push_back({key, {r.topic_path, r.title}});
                continue;
            }
            for (const std::string &anchor : a->second)
                found.push_back({key, {r.topic_path + "#" + anchor, r.title}});
        }
        // Natural order puts "Step 2" before "Step 10"; the stable sort keeps posting order
        // (ascending document id) among equal keys.
        std::stable_sort(found.begin(), found.end(),
                         [](const Found &x, const Found &y) { return natural_compare(x.key, y.key) < 0; });
        // The limit is applied only after the whole list is sorted, so the first targets in
        // natural order are kept.
        for (std::size_t i = 0; i < found.size() && i < limit; ++i)
            out.push_back(std::move(found[i].target));
    } catch (const Xapian::Error &e) {
        fs_trace("qvx_se: keyword targets failed: %s", e.get_description().c_str());
        // Cleared so the caller never gets a partial list after a failure.
        out.clear();
    } catch (const std::exception &e) {
        fs_trace("qvx_se: keyword targets failed: %s", e.what());
        out.clear();
    }
    return out;
}

int ranked_full_text(const std::string &query, const std::vector<std::string> &packages, std::size_t limit,
                     std::vector<RankedHit> *out)
{
    if (!out)
        return 0;
    // Returns -1 for a query outside the limits or with too many parsed terms, and otherwise the
    // number of hits; out is emptied first so every early return leaves it empty.
    out->clear();
    if (!query_within_limits(query))
        return -1;
    if (query.empty() || limit == 0)
        return 0;
    try {
        std::vector<fs::path> folders;
        // An empty package list searches every database. The given packages' folders are sorted
        // and deduplicated so no shard is added twice.
        if (packages.empty()) {
            folders = database_folders();
        } else {
            for (const std::string &p : packages)
                folders.push_back(database_path(p));
            std::sort(folders.begin(), folders.end());
            folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
        }
        Xapian::Database all;
        std::vector<std::string> package_of_shard;
        for (const fs::path &folder : folders) {
            std::error_code ec;
            Xapian::Database db;
            if (!fs::is_directory(folder, ec) || !open_database(folder, &db))
                continue;
            // Pushed in the same order as add_database, so entry k names the package of shard k.
            package_of_shard.push_back(db.get_metadata(kMetaPackage));
            all.add_database(db);
        }
        if (package_of_shard.empty())
            return 0;
        Xapian::Query parsed = parse_full_text_query(query, &all);
        if (parsed.empty())
            return 0;
        if (parsed.get_length() > kMaxQueryTerms)
            return -1;
        Xapian::Enquire enquire(all);
        enquire.set_query(parsed);
        enquire.set_time_limit(kMatchSeconds);
        // The limit is capped at 1 << 20 before it is narrowed to Xapian's document count type.
        Xapian::MSet mset = enquire.get_mset(0, static_cast<Xapian::doccount>(std::min<std::size_t>(limit, 1u << 20)));
        const std::size_t shards = package_of_shard.size();
        for (Xapian::MSetIterator it = mset.begin(); it != mset.end(); ++it) {
            TopicRecord r = decode_record(it.get_document().get_data());
            // Records without a topic path are skipped, so fewer hits than the match set holds may
            // be returned.
            if (r.topic_path.empty())
                continue;
            RankedHit h;
            // A combined Xapian database interleaves document ids, so document d of shard k (from
            // 0) has id (d - 1) * shards + k + 1. With 3 shards, id 5 gives (5 - 1) % 3 = 1, the
            // second shard.
            h.package_path = package_of_shard[(*it - 1) % shards];
            h.topic_path = std::move(r.topic_path);
            h.title = std::move(r.title);
            h.level = r.level;
            h.weight = it.get_weight();
            out->push_back(std::move(h));
        }
    } catch (const Xapian::Error &e) {
        fs_trace("qvx_se: ranked search failed: %s", e.get_description().c_str());
        out->clear();
    } catch (const std::exception &e) {
        fs_trace("qvx_se: ranked search failed: %s", e.what());
        out->clear();
    }
    // After a caught error out is empty, so the count returned is 0.
    return static_cast<int>(out->size());
}

} // namespace qvx::se::intree

namespace qvx::se::intree {

namespace {

constexpr int kSnippetLockWaitMs = 2000;

/* The bytes of one file of a package, at most `limit`; nullopt when the
 * package or the file cannot be read. */
std::optional<std::string> read_page(const std::string &package_path, const std::string &path, std::size_t limit)
{
    qvx::fs::OpenMode mode;
    mode.lock_wait_ms = kSnippetLockWaitMs;
    qvx_fs_package package = qvx::fs::open_package(package_path.c_str(), mode);
    if (!package)
        return std::nullopt;
    std::optional<std::string> out;
    if (qvx_fs_file file = qvx_fs_file_open(package, path.c_str())) {
        std::string bytes;
        char chunk[4096];
        int n = 0;
        // Reading stops once limit bytes are held, so up to one chunk less a byte may be read past
        // it. The loop ends with n 0 at the end of the file and negative on a read error.
        while (bytes.size() < limit && (n = qvx_fs_file_read(file, chunk, sizeof chunk)) > 0)
            bytes.append(chunk, static_cast<std::size_t>(n));
        // A read error discards the bytes read so far; a limit of 0 yields an empty page.
        if (n >= 0)
            out = std::move(bytes);
        qvx_fs_file_close(file);
    }
    qvx_fs_close(package);
    return out;
}

// Only the text is lower-cased, so tail must be given in lower case: "doc.PDF" matches ".pdf".
bool ends_with_folded(std::string_view text, std::string_view tail)
{
    if (text.size() < tail.size())
        return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = text[text.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i])
            return false;
    }
    return true;
}

} // namespace

std::string topic_snippet(const std::string &package_path, const std::string &topic_path, const std::string &query,
                          std::size_t length)
{
    try {
        // Anything from '#' on is an anchor and is not part of the file path; without '#' the
        // whole path is kept.
        const std::string path = topic_path.substr(0, topic_path.find('#'));
        // Page documents get no snippet, as their bytes are not markup text.
        if (path.empty() || ends_with_folded(path, ".pdf"))
            return {};
        /* the snippet looks at the start of the text only; markup takes
         * room beside it, so a few times as many bytes of the page are read */
        std::optional<std::string> page = read_page(package_path, path, 4 * kSnippetTextBytes);
        // A page that cannot be read or is empty gives an empty snippet, as every failure here
        // does.
        if (!page || page->empty())
            return {};
        const PageText text = html_text(*page);
        return make_snippet(query, text.body, length);
    } catch (const std::exception &e) {
        fs_trace("qvx_se: no snippet: %s", e.what());
        return {};
    } catch (...) {
        return {};
    }
}

} // namespace qvx::se::intree
