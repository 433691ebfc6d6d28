/*
 * The ten exported calls. Each one is a thin shell: it checks its
 * arguments, calls into the engine and turns every exception into the
 * call's failure result, so nothing escapes through the C interface.
 */
#include "qvx_se.h"
#include "qvx_se_intree.h"
#include "snippet.h"

#include "document_record.h"
#include "file_io.h"
#include "index_store.h"
#include "indexer.h"
#include "natural_order.h"
#include "result_arrays.h"
#include "searcher.h"
#include "trace.h"

#include <xapian.h>

#include <algorithm>
#include <map>

using namespace qvx::se;
using qvx::platform::fs_trace;

namespace {

/* Runs `body` with a searcher from the pool; `fallback` on any failure. */
template <typename Body, typename Result> Result with_searcher(const char *what, Body body, Result fallback)
{
    // If `body` throws, the searcher is destroyed along with its `unique_ptr` instead of being
    // given back to the pool.
    try {
        std::unique_ptr<Searcher> s = SearcherPool::instance().take();
        Result r = body(*s);
        SearcherPool::instance().give_back(std::move(s));
        return r;
    } catch (const Xapian::Error &e) {
        fs_trace("qvx_se: %s failed: %s", what, e.get_description().c_str());
    } catch (const std::exception &e) {
        fs_trace("qvx_se: %s failed: %s", what, e.what());
    } catch (...) {
        fs_trace("qvx_se: %s failed", what);
    }
    return fallback;
}

// Caps the count at the largest `int` so it fits the C return type. An empty list makes no array
// and returns 0 with `*array` null.
int hand_out(std::vector<Hit> hits, result_info **array)
{
    int n = static_cast<int>(std::min<std::size_t>(hits.size(), 0x7fffffff));
    hits.resize(static_cast<std::size_t>(n));
    *array = make_result_array(std::move(hits));
    return *array ? n : 0;
}

} // namespace

extern "C" {

// Always reports success; the argument is ignored.
int init_se(int) { return 0; }

void release_se(void)
{
    try {
        SearcherPool::instance().clear();
    } catch (...) {
    }
}

// Returns 1 for a missing or empty package name, 3 when indexing throws, and otherwise the
// indexer's own result.
int create_indexs(const char *package, int)
{
    if (!package || !*package)
        return 1;
    try {
        return static_cast<int>(build_index(package));
    } catch (...) {
        fs_trace("qvx_se: indexing %s failed", package);
        return 3;
    }
}

// Returns 0 for a missing name, 0 when the index was removed, and 1 otherwise.
int delete_indexs(const char *package)
{
    if (!package || !*package)
        return 0; /* no such index */
    try {
        return remove_index(package) ? 0 : 1;
    } catch (...) {
        fs_trace("qvx_se: removing the index of %s failed", package);
        return 1;
    }
}

int get_all_index(index_info **array, int)
{
    if (!array)
        return 0;
    *array = nullptr;
    return with_searcher(
        "listing keywords",
        [&](Searcher &s) {
            // Ordered by folded keyword, largest first. `emplace` keeps the first spelling seen,
            // so "Apple" and "apple" appear once, as whichever came first.
            std::map<std::string, std::string, std::greater<>> distinct; /* folded -> first spelling */
            for (const auto &keywords : s.keyword_lists())
                for (const std::string &k : keywords)
                    distinct.emplace(fold_case(k), k);
            std::vector<std::string> list;
            list.reserve(distinct.size());
            for (auto &[folded, spelled] : distinct)
                list.push_back(std::move(spelled));
            *array = make_index_array(list);
            // A null array from an empty keyword list also gives 0.
            return *array ? static_cast<int>(list.size()) : 0;
        },
        0);
}

int index_search(const char *keyword, result_info **array, int)
{
    if (!array)
        return 0;
    *array = nullptr;
    if (!keyword || !*keyword)
        return 0;
    return with_searcher(
        "keyword lookup",
        [&](Searcher &s) {
            // Hits are reordered by natural order of their titles. Each key is made once, and the
            // stable sort keeps the searcher's order among equal titles.
            std::vector<Hit> hits = s.keyword(keyword);
            std::vector<std::pair<std::string, std::size_t>> keys; /* title key, hit */
            keys.reserve(hits.size());
            for (std::size_t i = 0; i < hits.size(); ++i)
                keys.emplace_back(natural_key(hits[i].topic->title), i);
            std::stable_sort(keys.begin(), keys.end(),
                             [](const auto &a, const auto &b) { return natural_compare(a.first, b.first) < 0; });
            std::vector<Hit> sorted;
            sorted.reserve(hits.size());
            for (const auto &k : keys)
                sorted.push_back(std::move(hits[k.second]));
            return hand_out(std::move(sorted), array);
        },
        0);
}

int full_text_search(const char *query, result_info **array, int)
{
    if (!array)
        return 0;
    *array = nullptr;
    if (!query || !*query)
        return 0;
    return with_searcher(
        "search",
        [&](Searcher &s) {
            QueryOutcome outcome = QueryOutcome::ok;
            std::vector<Hit> hits = s.full_text(query, &outcome);
            // An oversized query returns -1, which callers can tell apart from 0 for no hits or a
            // failure.
            if (outcome == QueryOutcome::too_large) {
                fs_trace("qvx_se: query refused: more than %d bytes, %d wildcards or %u terms", QVX_SE_MAX_QUERY_BYTES,
                         QVX_SE_MAX_QUERY_WILDCARDS, kMaxQueryTerms);
                return -1;
            }
            return hand_out(std::move(hits), array);
        },
        0);
}

// Returns 0 when the array was reordered, and -1 for a null array, an unknown mode or array, or a
// record whose stamp no longer matches.
int sort(int mode, result_info *array)
{
    if (!array)
        return -1;
    try {
        return sort_result_array(mode, array) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

void release_index_info(index_info *array)
{
    try {
        release_index_array(array);
    } catch (...) {
    }
}

void release_result_info(result_info *array)
{
    try {
        release_result_array(array);
    } catch (...) {
    }
}

} // extern "C"

namespace qvx::se::intree {

// `out->title` borrows the topic's string, which stays owned by the result array until that array
// is released.
bool result_topic(const result_info *array, int i, HitTopic *out)
{
    if (!array || i < 0 || !out)
        return false;
    try {
        const TopicEntry *topic = result_array_topic(array, static_cast<std::size_t>(i));
        if (!topic)
            return false;
        out->title = topic->title.c_str();
        out->level = topic->level;
        return true;
    } catch (...) {
        return false;
    }
}

std::string snippet(const char *query, const char *text, std::size_t size, std::size_t length)
{
    if (!query || !text)
        return {};
    try {
        return make_snippet(query, std::string_view(text, size), length);
    } catch (...) {
        return {};
    }
}

// The index is accepted only if it was built under exactly this package spelling. The spelling
// file is checked first, and the database metadata is used only when that file cannot be read.
bool index_usable(const char *package)
{
    if (!package)
        return false;
    try {
        const fs::path db = database_path(package);
        if (!database_looks_whole(db))
            return false;
        /* hits are named by the spelling the index was built under */
        std::string spelling;
        if (qvx::platform::read_file((db / kSpellingFile).string(), spelling))
            return spelling == package;
        return Xapian::Database(db.string()).get_metadata(kMetaPackage) == package;
    } catch (...) {
        return false;
    }
}

int index_count()
{
    try {
        // Capped at the largest `int`; any failure counts as no indexes.
        return static_cast<int>(std::min<std::size_t>(database_folders().size(), 0x7fffffff));
    } catch (...) {
        return 0;
    }
}

} // namespace qvx::se::intree
