/*
 * The work of the keyword index pane that goes to the search engine and the
 * packages, without widgets: the engine calls it makes, one keyword lookup
 * (engine hits -> filtered index hits with titles and locations), and the
 * address of the page shown when a keyword has no hit.
 *
 * These calls wait on the engine's index and on package locks, so the pane
 * makes them on its worker thread.
 */
#ifndef QVX_SEARCH_DLG_INDEX_LOOKUP_H
#define QVX_SEARCH_DLG_INDEX_LOOKUP_H

#include "dlg_index_packages.h"
#include "pane_result.h"
#include "topic_labels.h"

#include <qvx_se_quick.h>

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qvx::search {

/* One engine hit: the topic path inside the package and the package file
 * path as the index was built from it. */
struct EngineHit {
    std::string topic_path;
    std::string package;
};

/* The two engine calls of the pane; by default the ones of qvx_se. Tests
 * put stand-ins here. */
struct KeywordEngine {
    /* Every keyword of the packages the panes show, in the engine's
     * (descending) order: the keyword sets of the indexed packages, less
     * those of a package left out (the manual of the language not in use). */
    std::function<std::vector<std::string>()> all_keywords;
    /* index_search: the topics that carry a keyword. */
    std::function<std::vector<EngineHit>(const std::string &keyword)> index_search;

    /* The calls of the search engine library: keyword_sets (through
     * shown_keywords and package_shown) for the list; index_search for the
     * hits, its output pointer null before the call, the array copied at
     * once and handed back (release_result_info for an array that is not
     * null), records with a null path left out. */
    static KeywordEngine search_engine();
};

/* The distinct keywords (case ignored when telling them apart, the first
 * spelling kept) of the sets whose package `shown` accepts (every set when
 * it is empty), in descending order of their folded text, as get_all_index
 * gives the keywords of every package. */
std::vector<std::string> shown_keywords(const std::vector<qvx::se::intree::KeywordSet> &sets,
                                        const std::function<bool(const std::string &)> &shown);

/* The outcome of looking one keyword up. */
struct LookupOutcome {
    bool no_hit = false;  /* the engine knows no topic for the keyword */
    QList<IndexHit> hits; /* the hits the filter kept, in engine order */
};

/* Category trees already walked, by package path; lives on the worker. */
using CategoryCache = std::map<std::string, PackageCategories>;

/* Looks `keyword` up: the engine's hits, each with the "Title" of its
 * ".meta" file (empty when there is none), kept when `filter` is empty or
 * equals one piece of the topic's "Label" split at ";" (exactly); the URL
 * "qvfs:" + package + ":" + topic path; the location from hit_location. */
LookupOutcome look_up_keyword(const KeywordEngine &engine, const std::string &keyword, const std::string &filter,
                              CategoryCache &categories);

/* The collection test of the filter: one rule for every pane (topic_labels.h). */
using qvx::shell::label_has_collection;
/* The near matches of a text no keyword is: for each of `keywords` (in
 * order), its hits as look_up_keyword finds them, each a row titled with
 * the keyword, its location the topic's title and place, marked near; at
 * most `max_rows` rows. no_hit when none of the keywords has a hit. */
LookupOutcome look_up_near(const KeywordEngine &engine, const std::vector<std::string> &keywords,
                           const std::string &filter, CategoryCache &categories, int max_rows);

/* The command channel's lookup text split into the keyword and the filter
 * code: the code follows the last ":" that is not part of a "::" (so
 * "std::vector::capacity" has no code, "std::vector::capacity:ARM" and
 * "pwm:ARM" have the code "ARM"). Blanks around the text are trimmed. */
struct OutsideLookup {
    QString keyword;
    std::optional<QString> code;
};
OutsideLookup split_outside_lookup(const QString &text);

/* The page opened for a keyword without hits: "/Orkan-VX/nofiletip.htm" of
 * the manual package "vx.qpk" in `program_dir`, as a "qvfs:" address
 * ("qvfs:/opt/orkan/vx.qpk:/Orkan-VX/nofiletip.htm"); with an empty
 * directory, the package relative to the current directory. For the
 * English interface (`english`) the English manual "vx-en.qpk" where it
 * lies beside it. */
QString no_hit_page(const QString &program_dir, bool english = false);

} // namespace qvx::search

#endif
