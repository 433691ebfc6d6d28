/*
 * CRightListBox: the group list in the right-hand column of the search
 * results view. Every entry is 80 pixels high and shows a group's name in
 * bold, its count as "(n)" (not when the count is −1) and the lines of its
 * status text, each cut with an ellipsis when too long. The selected entry
 * is white and joins the result list on its left.
 */
#ifndef QVX_SEARCH_RIGHT_LIST_BOX_H
#define QVX_SEARCH_RIGHT_LIST_BOX_H

#include <QListView>

#include <vector>

/* One entry of the group list. */
struct ResultGroup {
    QString name;
    QString status; /* lines separated by "\n" */
    int count = -1; /* −1: not shown */
};

class GroupListModel;

class CRightListBox : public QListView {
    Q_OBJECT
public:
    static constexpr int kEntryHeight = 80;

    explicit CRightListBox(QWidget *parent = nullptr);

    /* Inserts the group at `position` (at the end when out of range). */
    void insert(const ResultGroup &group, int position);
    /* No effect for a row that does not exist. */
    void set_status(int row, const QString &text);
    void set_count(int row, int n);
    void set_name(int row, const QString &name);
    int count() const;
    const ResultGroup *group(int row) const;

signals:
    /* 1030: the selected entry is now `index`. */
    void group_selected(int index);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    GroupListModel *model_;
};

#endif
