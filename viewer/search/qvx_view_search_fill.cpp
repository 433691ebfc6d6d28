/*
 * The fill step without windows.
 */
#include "qvx_view_search_fill.h"

#include "dlg_search_rules.h"
#include "topic_labels.h"

#include <string_view>
#include <unordered_set>

std::vector<int> fill_order(const std::vector<SearchHit> &hits, const std::vector<int> &order, bool reverse,
                            const SearchFilters &filters)
{
    std::vector<int> taken;
    taken.reserve(order.size());
    std::unordered_set<std::string_view> seen;
    // Filtering is on only when at least one row holds something other than empty text or the
    // "all" text. When it is off, no filter test runs and every hit in range is taken unless it is
    // a duplicate.
    const bool filtering = !(filters.category.isEmpty() || filters.category == filters.all) ||
        !(filters.technique.isEmpty() || filters.technique == filters.all) ||
        !(filters.content_type.isEmpty() || filters.content_type == filters.all);
    const std::size_t n = order.size();
    for (std::size_t k = 0; k < n; ++k) {
        // With `reverse` the order is read from its back. For n = 3, k = 0 reads order[2] and k =
        // 2 reads order[0].
        const int i = order[reverse ? n - 1 - k : k];
        // An index outside `hits` is skipped rather than read.
        if (i < 0 || static_cast<std::size_t>(i) >= hits.size())
            continue;
        const SearchHit &hit = hits[static_cast<std::size_t>(i)];
        if (filtering &&
            !(passes_set_filter(filters.category, hit.set, hit.label, filters.all) &&
              passes_filter(filters.technique, hit.label, filters.all) &&
              passes_filter(filters.content_type, hit.label, filters.all)))
            continue;
        // The set keeps string views into the hits' own strings, which is fine because `hits`
        // outlives the call. Since the first visit wins, a reverse fill keeps the last duplicate
        // in array order.
        if (!seen.insert(hit.topic_path).second)
            continue;
        taken.push_back(i);
    }
    return taken;
}

QList<int> filter_counts(const std::vector<SearchHit> &hits, const QStringList &values, bool sets)
{
    // One count per value, starting at zero. If a value appears twice, the later insert replaces
    // the earlier one, so only its last position is counted.
    QList<int> counts(values.size(), 0);
    QHash<QString, qsizetype> index;
    for (qsizetype v = 0; v < values.size(); ++v)
        index.insert(values[v], v);
    std::unordered_set<std::string_view> seen;
    for (const SearchHit &hit : hits) {
        // Each topic path counts once, in both modes.
        if (!seen.insert(hit.topic_path).second)
            continue;
        if (sets) {
            // In set mode a hit counts only when its set equals a value exactly.
            const auto it = index.constFind(hit.set);
            if (it != index.cend())
                ++counts[it.value()];
            continue;
        }
        /* each name once per topic, however often its label repeats it */
        QStringList names;
        for (const std::string &name : qvx::shell::label_collections(hit.label.toStdString()))
            names.append(QString::fromStdString(name));
        names.removeDuplicates();
        for (const QString &name : names) {
            const auto it = index.constFind(name);
            if (it != index.cend())
                ++counts[it.value()];
        }
    }
    return counts;
}

std::vector<int> array_order(const result_info *array, int count, const QHash<const char *, int> &by_key)
{
    std::vector<int> order;
    // A null array or a count of zero or less gives an empty order.
    if (!array || count <= 0)
        return order;
    order.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The key is a pointer, so the lookup matches the record's topic_path pointer by identity,
        // not by its text.
        const auto it = by_key.constFind(array[i].topic_path);
        if (it != by_key.cend())
            order.push_back(it.value());
    }
    return order;
}
