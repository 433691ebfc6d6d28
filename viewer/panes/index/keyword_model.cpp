/*
 * The keyword list and its model: building the shown order and the sorted
 * keys, the prefix search, and the list model.
 */
#include "keyword_model.h"

#include <algorithm>
#include <numeric>

namespace qvx::search {

// All lookups fold both the stored keys and the typed text with this one function, so they compare
// alike.
QString keyword_key(const QString &keyword) { return keyword.toCaseFolded(); }

// Builds shown_ by reversing the engine array, then one key per shown row. When those keys are
// already sorted, rows_ stays 0, 1, 2, … and no sort or table is built.
KeywordList KeywordList::from_engine_order(const std::vector<std::string> &engine_order)
{
    KeywordList list;
    const std::size_t n = engine_order.size();
    list.shown_.reserve(n);
    for (auto it = engine_order.rbegin(); it != engine_order.rend(); ++it)
        list.shown_.push_back(QString::fromUtf8(it->data(), static_cast<qsizetype>(it->size())));

    list.keys_.reserve(n);
    for (const QString &k : list.shown_)
        list.keys_.push_back(keyword_key(k));
    bool sorted = std::is_sorted(list.keys_.begin(), list.keys_.end());
    list.rows_.resize(n);
    std::iota(list.rows_.begin(), list.rows_.end(), 0);
    if (sorted)
        return list;

    // The sort is stable, so keys that fold equal keep their shown order. Within equal keys, rows_
    // therefore ascends.
    std::stable_sort(list.rows_.begin(), list.rows_.end(),
                     [&](int a, int b) { return list.keys_[std::size_t(a)] < list.keys_[std::size_t(b)]; });
    // keys_ is rewritten into sorted order, so that keys_[i] is the key of row rows_[i].
    std::vector<QString> keys;
    keys.reserve(n);
    for (int row : list.rows_)
        keys.push_back(list.keys_[std::size_t(row)]);
    list.keys_ = std::move(keys);

    /* a sparse table of range minima over rows_ */
    list.min_.push_back(list.rows_);
    // Level k holds the minimum of each window of 2^k rows, built from two halves of level k-1.
    // For n = 5 the levels have 5, 4 and 2 entries (widths 1, 2 and 4).
    for (std::size_t width = 2; width <= n; width *= 2) {
        const std::vector<int> &prev = list.min_.back();
        std::vector<int> next(n - width + 1);
        for (std::size_t i = 0; i < next.size(); ++i)
            next[i] = std::min(prev[i], prev[i + width / 2]);
        list.min_.push_back(std::move(next));
    }
    return list;
}

// Every key that starts with p sorts at or after p and before any key that does not. lower_bound
// finds the start of that run and partition_point its end; the result is the least row in the run.
int KeywordList::find_prefix(const QString &prefix) const
{
    const QString p = keyword_key(prefix);
    auto lo = std::lower_bound(keys_.begin(), keys_.end(), p);
    auto hi = std::partition_point(lo, keys_.end(), [&](const QString &k) { return k.startsWith(p); });
    if (lo == hi)
        return -1;
    const std::size_t first = std::size_t(lo - keys_.begin());
    // An empty min_ means rows_ is 0, 1, 2, …, so the run's first key already has the least row.
    if (min_.empty())
        return rows_[first];
    const std::size_t count = std::size_t(hi - lo);
    std::size_t level = 0;
    // level becomes floor(log2(count)). Two windows of 2^level rows, one at each end, overlap to
    // cover the run. For count = 5, level is 2 and the windows are [first, first + 4) and [first +
    // 1, first + 5).
    while ((std::size_t(2) << level) <= count)
        ++level;
    const std::vector<int> &table = min_[level];
    return std::min(table[first], table[first + count - (std::size_t(1) << level)]);
}

// Takes the least row among all keys that fold equal to the keyword, so the first shown spelling
// wins.
int KeywordList::find_exact(const QString &keyword) const
{
    const QString k = keyword_key(keyword);
    auto [lo, hi] = std::equal_range(keys_.begin(), keys_.end(), k);
    int row = -1;
    for (auto it = lo; it != hi; ++it) {
        const int r = rows_[std::size_t(it - keys_.begin())];
        if (row < 0 || r < row)
            row = r;
    }
    return row;
}

// Walks the run of matching keys from its start and stops at the first key that does not match or
// at limit rows. A limit of 0 or less gives an empty vector.
std::vector<int> KeywordList::rows_with_prefix(const QString &prefix, int limit) const
{
    const QString p = keyword_key(prefix);
    std::vector<int> rows;
    for (auto it = std::lower_bound(keys_.begin(), keys_.end(), p);
         it != keys_.end() && it->startsWith(p) && static_cast<int>(rows.size()) < limit; ++it)
        rows.push_back(rows_[std::size_t(it - keys_.begin())]);
    return rows;
}

// The reset brackets the swap, so attached views drop every old row and re-read the new list at
// once.
void CKeywordModel::set_keywords(KeywordList list)
{
    beginResetModel();
    list_ = std::move(list);
    endResetModel();
}

// A flat list: only the invisible root has rows.
int CKeywordModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : list_.size(); }

QVariant CKeywordModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= list_.size())
        return QVariant();
    // The display, tooltip and accessible text all show the keyword itself.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
        return list_.at(index.row());
    return QVariant();
}

} // namespace qvx::search
