/*
 * Keyword lookups without widgets: the search engine's calls, the filter on
 * the topics' Labels, titles and locations of hits, the no-hit page.
 */
#include "dlg_index_lookup.h"

#include "package_names.h"
#include "topic_meta_file.h"

#include <qvx_se.h>
#include <qvx_se_quick.h>

#include <QFileInfo>

#include <functional>
#include <map>
#include <string_view>

namespace qvx::search {

std::vector<std::string> shown_keywords(const std::vector<qvx::se::intree::KeywordSet> &sets,
                                        const std::function<bool(const std::string &)> &shown)
{
    std::map<std::string, std::string, std::greater<>> distinct; /* folded -> first spelling */
    for (const qvx::se::intree::KeywordSet &set : sets) {
        if (shown && !shown(set.package_path))
            continue;
        for (const std::string &k : set.keywords)
            distinct.emplace(qvx::se::intree::fold_keyword(k), k);
    }
    std::vector<std::string> out;
    out.reserve(distinct.size());
    for (auto &[folded, spelled] : distinct)
        out.push_back(std::move(spelled));
    return out;
}

KeywordEngine KeywordEngine::search_engine()
{
    KeywordEngine e;
    e.all_keywords = [] {
        /* the packages' own keyword sets, so that a package left out of
         * the panes gives none of its keywords to the list */
        return shown_keywords(qvx::se::intree::keyword_sets(), qvx::topics::engine_package_shown);
    };
    e.index_search = [](const std::string &keyword) {
        std::vector<EngineHit> out;
        result_info *array = nullptr;
        const int n = ::index_search(keyword.c_str(), &array, 0);
        if (n > 0 && array) {
            for (int i = 0; i < n; ++i)
                if (array[i].topic_path && array[i].package_path)
                    out.push_back({array[i].topic_path, array[i].package_path});
            release_result_info(array);
        }
        return out;
    };
    return e;
}

LookupOutcome look_up_keyword(const KeywordEngine &engine, const std::string &keyword, const std::string &filter,
                              CategoryCache &categories)
{
    LookupOutcome outcome;
    if (!engine.index_search)
        return outcome;
    const std::vector<EngineHit> found = engine.index_search(keyword);
    if (found.empty()) {
        outcome.no_hit = true;
        return outcome;
    }
    std::size_t hidden = 0;
    for (const EngineHit &hit : found) {
        /* the catalogue's name of the package, not the path it was indexed from */
        const QString url = qvx::topics::catalogue_address(QStringLiteral("qvfs:") +
                                                           QString::fromStdString(hit.package) + u':' +
                                                           QString::fromStdString(hit.topic_path));
        if (!qvx::topics::package_shown(url.toStdString())) {
            ++hidden; /* the manual of the language not in use */
            continue;
        }
        /* a keyword that leads to an anchor ("page#anchor"): the page's
         * metadata and categories, the anchor in the address */
        const std::string page = hit.topic_path.substr(0, hit.topic_path.find('#'));
        topic_meta meta;
        meta.topic_path = page;
        meta.package = hit.package;
        if (!read_topic_meta(meta))
            meta.label.clear(); /* an unreadable topic has no Label either */
        if (!filter.empty() && !label_has_collection(meta.label, filter))
            continue;
        auto cats = categories.find(hit.package);
        if (cats == categories.end())
            cats = categories.emplace(hit.package, walk_package_categories(hit.package)).first;
        IndexHit out;
        out.title = QString::fromStdString(meta.title);
        out.url = url;
        out.location = QString::fromStdString(hit_location(hit.package, cats->second, page));
        outcome.hits.append(std::move(out));
    }
    /* a keyword only the hidden manual holds has no hit here */
    outcome.no_hit = hidden == found.size();
    return outcome;
}

LookupOutcome look_up_near(const KeywordEngine &engine, const std::vector<std::string> &keywords,
                           const std::string &filter, CategoryCache &categories, int max_rows)
{
    LookupOutcome near;
    near.no_hit = true;
    for (const std::string &keyword : keywords) {
        if (near.hits.size() >= max_rows)
            break;
        const LookupOutcome one = look_up_keyword(engine, keyword, filter, categories);
        near.no_hit = near.no_hit && one.no_hit;
        for (const IndexHit &hit : one.hits) {
            if (near.hits.size() >= max_rows)
                break;
            IndexHit row;
            row.title = QString::fromStdString(keyword);
            row.location = hit.title.isEmpty() ? hit.location
                : hit.location.isEmpty()       ? hit.title
                                               : hit.title + QStringLiteral(" — ") + hit.location;
            row.url = hit.url;
            row.near = true;
            near.hits.append(std::move(row));
        }
    }
    return near;
}

OutsideLookup split_outside_lookup(const QString &text)
{
    const QString trimmed = text.trimmed();
    for (qsizetype i = trimmed.size() - 1; i >= 0; --i) {
        if (trimmed[i] != u':')
            continue;
        const bool in_pair = (i > 0 && trimmed[i - 1] == u':') || (i + 1 < trimmed.size() && trimmed[i + 1] == u':');
        if (in_pair) {
            while (i > 0 && trimmed[i - 1] == u':')
                --i; /* the whole run of colons is the name's */
            continue;
        }
        return {trimmed.left(i), trimmed.mid(i + 1)};
    }
    return {trimmed, std::nullopt};
}

QString no_hit_page(const QString &program_dir, bool english)
{
    QString dir = program_dir;
    while (dir.size() > 1 && dir.endsWith(u'/'))
        dir.chop(1);
    const QString prefix = dir.isEmpty() ? QString() : dir == QStringLiteral("/") ? dir : dir + u'/';
    const bool own = english && QFileInfo::exists(prefix + QStringLiteral("vx-en.qpk"));
    const QString package = prefix + (own ? QStringLiteral("vx-en.qpk") : QStringLiteral("vx.qpk"));
    return QStringLiteral("qvfs:") + package + QStringLiteral(":/Orkan-VX/nofiletip.htm");
}

} // namespace qvx::search
