/*
 * The keyword list of the keyword index pane, and the model its list view
 * shows.
 *
 * KeywordList holds the keywords in the order they are shown: the search
 * engine hands them out in descending order, and the pane lists them from
 * the last to the first, so the engine's k1, k2, k3 are shown k3, k2, k1.
 * Beside them it keeps their case-folded keys sorted, for find-as-you-type:
 * the first shown keyword that begins with a text, without regard to case,
 * is found by binary search. A list is built once (on a worker thread, it
 * touches no widget) and never changes afterwards.
 *
 * CKeywordModel is a flat list model over one KeywordList; a new list
 * replaces the old one whole (one model reset), so 50,000 keywords are
 * shown in one step instead of one row at a time.
 */
#ifndef QVX_SEARCH_KEYWORD_MODEL_H
#define QVX_SEARCH_KEYWORD_MODEL_H

#include <QAbstractListModel>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace qvx::search {

class KeywordList {
public:
    KeywordList() = default;

    /* The list shown for an engine array of keywords (UTF-8, as the engine
     * returned them, in its order): the last one first. Invalid UTF-8 is
     * shown with replacement characters. */
    static KeywordList from_engine_order(const std::vector<std::string> &engine_order);

    int size() const { return static_cast<int>(shown_.size()); }
    const QString &at(int row) const { return shown_[static_cast<std::size_t>(row)]; }

    /* The first row (in shown order) whose keyword begins with `prefix`
     * without regard to case; -1 when none does. The empty text begins
     * every keyword. O(log n). */
    int find_prefix(const QString &prefix) const;
    /* The first row (in shown order) whose keyword is `keyword` without
     * regard to case; -1 when none is. */
    int find_exact(const QString &keyword) const;
    /* The rows of the keywords that begin with `prefix` without regard to
     * case, in the order of their keys, at most `limit` of them. */
    std::vector<int> rows_with_prefix(const QString &prefix, int limit) const;

private:
    std::vector<QString> shown_;
    std::vector<QString> keys_; /* the case-folded keys, sorted */
    std::vector<int> rows_;     /* rows_[i]: the row of keys_[i] */
    /* When the shown order is not the sorted key order, the first row of a
     * run of keys is a range minimum: min_[k][i] = least row of
     * rows_[i .. i + 2^k). Empty when rows_ is 0, 1, 2, ... */
    std::vector<std::vector<int>> min_;
};

/* The case-folded key of a keyword (what find-as-you-type compares). */
QString keyword_key(const QString &keyword);

class CKeywordModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    /* Replaces the whole list (one reset). */
    void set_keywords(KeywordList list);
    const KeywordList &keywords() const { return list_; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    KeywordList list_;
};

} // namespace qvx::search

#endif
