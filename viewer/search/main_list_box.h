/*
 * CMainListBox: one page of full-text results in the search results view.
 * Each entry shows the topic's title as a link, its summary (the ".meta"
 * Brief, or a snippet of the page with the matched words in bold), its
 * level as stars and, when set, a source link. Pointing at a link shows a
 * hand and a tip with its target; a click on it, a double click on the
 * entry or Enter opens the topic; Page Up and Page Down ask for the
 * neighbouring page; the right button opens the context menu 208.
 *
 * A QListView over a small model of SearchResultItem, drawn by
 * ResultItemDelegate (main_list_box.cpp). The list keeps the page range it
 * was given.
 */
#ifndef QVX_SEARCH_MAIN_LIST_BOX_H
#define QVX_SEARCH_MAIN_LIST_BOX_H

#include "dlg_search_rules.h"

#include <QColor>
#include <QListView>
#include <QRect>

#include <vector>

/* Colours of the result and group lists besides the skin's palette, whose
 * roles give the rest: Base behind the results, AlternateBase behind the
 * groups and the selected result, Mid its frame, Link the titles and
 * sources, Text the summaries. */
namespace search_colors {
inline const QColor kStarFilled(255, 171, 83);
inline const QColor kStarHollow(156, 156, 156);
} // namespace search_colors

/* One displayed result. */
struct SearchResultItem {
    QString title; /* from the metadata (or the index); may be empty */
    QString url;   /* "qvfs:" + package + ":" + topic path */
    QString brief; /* the summary: plain text, or HTML when brief_html */
    bool brief_html = false;
    int level = 0;
    QString source_text; /* a second link; empty for engine results */
    QString source_url;
    int hit = -1; /* the view's hit this item shows */
    /* Where the links were last drawn, in viewport coordinates. */
    QRect title_link;
    QRect source_link;
    /* The entry's height at the list width it was last measured for. */
    mutable int measured_width = -1;
    mutable int measured_height = 0;
};

/* "★" level times and "☆" 5 − level times (none when level ≥ 5, five
 * when level ≤ 0). */
QString level_stars(int level, int *filled = nullptr);

class ResultListModel;

class CMainListBox : public QListView {
    Q_OBJECT
public:
    explicit CMainListBox(QWidget *parent = nullptr);
    ~CMainListBox() override;

    /* Inserts `item` at `position` (at the end when out of range). */
    void insert(const SearchResultItem &item, int position);
    /* Replaces every entry (one page). */
    void set_items(std::vector<SearchResultItem> items);
    void clear_items();
    /* Replaces the summary of the entry showing hit `hit`, if there is one. */
    void set_brief_of_hit(int hit, const QString &brief, bool html);

    int count() const;
    const SearchResultItem *item(int row) const;
    /* The title shown in row i; empty when there is no such row. */
    QString item_text(int row) const;
    /* The title and URL of the selected row; false when none is selected. */
    bool selected_item(QString *title, QString *url) const;

    void set_range(PageRange range) { range_ = range; }
    PageRange range() const { return range_; }
    /* The sum of the heights of the entries. */
    int content_height() const;

    /* What an empty list says (text 138, or the reason a query failed). */
    void set_empty_text(const QString &text);
    QString empty_text() const { return empty_text_; }

    /* The link under viewport point `pos`: its target, or empty. */
    QString link_at(const QPoint &pos, bool *source = nullptr) const;

signals:
    /* Open `url`; new_window: in a new topic window. */
    void open_topic(const QString &url, bool new_window);
    /* Add the selected result to the favorites. */
    void add_result_to_favorites();
    /* Page Down (+1) or Page Up (−1). */
    void page_step(int direction);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    friend class ResultItemDelegate;
    void show_context_menu(const QPoint &global_pos);

    ResultListModel *model_;
    PageRange range_;
    QString empty_text_;
};

#endif
