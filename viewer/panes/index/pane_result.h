/*
 * CPaneResult: the index results pane (pane 1003). It lists the hits of the
 * last keyword lookup in a two-column report list (id 1016: title, 250
 * pixels; location, 500 pixels), opens the first hit at once and opens any
 * hit the user clicks.
 *
 * Every row carries a key as its data; keys count up from 0 for the pane's
 * life and are never reused, and a map gives each key of the rows shown
 * its URL. The location column shows the package and the categories the
 * topic is filed under ("vx.qpk: 用户手册 / 索引").
 *
 * The pane asks the main window to open topics through open_topic; it
 * knows nothing else of the frame.
 */
#ifndef QVX_SEARCH_PANE_RESULT_H
#define QVX_SEARCH_PANE_RESULT_H

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

/* One hit of a keyword lookup, as the keyword pane hands it over. */
struct IndexHit {
    QString title;
    QString location;
    QString url;
    /* A near match: no keyword is the text looked up, and this one begins
     * with it. A list of near matches is shown, not opened. */
    bool near = false;
};

class CPaneResult : public QWidget {
    Q_OBJECT
public:
    explicit CPaneResult(QWidget *parent = nullptr);

    /* Shows `hits`: the old rows go, one row per hit in order, row 0 is
     * selected and its URL opened (open_topic), unless it is a near match
     * (the user chooses among them). An empty list leaves the pane empty
     * and opens nothing. */
    void show_hits(const QList<IndexHit> &hits);

    /* The report list (tests). */
    QTreeWidget *list() const { return list_; }
    /* The URL of the row's key; empty for no such row. */
    QString url_of_row(int row) const;

    /* Retitles the columns after a language change. */
    void relocalise();

signals:
    /* Open a topic. */
    void open_topic(const QString &url, bool new_window);

private:
    void on_clicked(QTreeWidgetItem *item);

    QTreeWidget *list_;
    int next_key_ = 0;
    QHash<int, QString> urls_;
};

#endif
