/*
 * The fill step of the search results view without its windows: which hits
 * become result items, in which order.
 */
#ifndef QVX_SEARCH_QVX_VIEW_SEARCH_FILL_H
#define QVX_SEARCH_QVX_VIEW_SEARCH_FILL_H

#include "search_runner.h"

#include <QHash>

#include <vector>

/* The three filter rows as the pane shows them, and the text that means
 * "no filter" ("全部"). */
struct SearchFilters {
    QString category;
    QString technique;
    QString content_type;
    QString all;
};

/* The hits that become items, as indices into `hits`: `order` (the hits in
 * the array's order) visited from first to last, or from last to first
 * when `reverse`; a hit that fails a filter row is left out (the first row
 * names documentation sets: passes_set_filter; the others collections), and of hits
 * with the same topic path (byte for byte) only the first visited is
 * taken. */
std::vector<int> fill_order(const std::vector<SearchHit> &hits, const std::vector<int> &order, bool reverse,
                            const SearchFilters &filters);

/* How many topics among `hits` (each topic path once) each of `values`
 * takes: with `sets`, the topics of the documentation set of that short
 * name; else the topics whose label carries that collection name. */
QList<int> filter_counts(const std::vector<SearchHit> &hits, const QStringList &values, bool sets);

/* The hits in the order of `array` (after a sort): each record found again
 * by its topic string. Records not among the hits are left out. */
std::vector<int> array_order(const result_info *array, int count, const QHash<const char *, int> &by_key);

#endif
