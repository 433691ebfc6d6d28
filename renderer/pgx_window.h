/*
 * CPgxWindow: the renderer's child widget of one view (what winopen gives).
 *
 * Pages in one continuous column (CPgxPageArea), the document outline in a
 * side panel when the document has one, and a find bar under the pages
 * (Ctrl+F). It follows the view's signals and tells its parent widget, with a
 * PGX_WM_PAGE_CHANGED event, when the page changed by the reader's doing in
 * here (scrolling, keys, links, the outline, a find).
 *
 * Its properties show its state to tests and benchmarks: page, zoom,
 * quarterTurns, fitMode (0 none, 1 width, 2 height), helpShown, outlineShown,
 * findShown, matchPage (from 1, 0 when none), selectedText, pagesShown (how
 * many times a page was drawn from an image rendered at the size shown).
 * find_finished(match_page) tells that a find is over (a find stopped by
 * closing the bar never tells).
 * Its children are named: "pgx_pages" (the page area), "pgx_outline".
 */
#ifndef QVX_RENDERER_PGX_WINDOW_H
#define QVX_RENDERER_PGX_WINDOW_H

#include <QPointer>
#include <QWidget>

class CPgxView;
class CPgxPageArea;
class CPgxFindBar;
class QPdfBookmarkModel;
class QSplitter;
class QTreeView;

class CPgxWindow : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int page READ page)
    Q_PROPERTY(double zoom READ zoom)
    Q_PROPERTY(int quarterTurns READ quarter_turns)
    Q_PROPERTY(int fitMode READ fit_mode)
    Q_PROPERTY(bool helpShown READ help_shown)
    Q_PROPERTY(bool outlineShown READ outline_shown)
    Q_PROPERTY(bool findShown READ find_shown)
    Q_PROPERTY(int matchPage READ match_page)
    Q_PROPERTY(QString selectedText READ selected_text)
    Q_PROPERTY(int pagesShown READ pages_shown)
public:
    /* Space around and between pages, logical pixels. */
    static constexpr int kPageGap = 8;

    CPgxWindow(QWidget *parent, CPgxView &view);
    ~CPgxWindow() override;

    CPgxView &view() { return view_; }
    CPgxPageArea *page_area() { return area_; }

    int page() const;
    double zoom() const;
    int quarter_turns() const;
    int fit_mode() const;
    bool help_shown() const;
    bool outline_shown() const;
    bool find_shown() const;
    int match_page() const;
    QString selected_text() const;
    int pages_shown() const;

    /* Opens the find bar and puts the focus in it; hides it again. */
    void show_find();
    void hide_find();
    /* The next (forward) or previous match of the find text; opens the
     * find bar when nothing was looked for yet. */
    void find_again(bool forward);
    /* Escape: closes the help overlay, else drops the selection, else
     * closes the find bar. */
    void escape();
    void toggle_outline();
    /* Tells the parent widget that the page changed by itself. */
    void notify_page_changed();

signals:
    /* A find is over; matchPage tells its outcome. */
    void find_finished(int match_page);

private:
    void outline_clicked(const class QModelIndex &index);

    CPgxView &view_;
    QSplitter *splitter_ = nullptr;
    QTreeView *outline_ = nullptr;
    QPdfBookmarkModel *bookmarks_ = nullptr;
    CPgxPageArea *area_ = nullptr;
    CPgxFindBar *find_ = nullptr;
};

#endif
