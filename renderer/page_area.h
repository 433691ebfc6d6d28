/*
 * CPgxPageArea: the pages of a view in one continuous column.
 *
 * Continuous scrolling: a documentation reader reads on across page ends,
 * and the wheel, the scroll bar and drag-to-pan move through the whole
 * document. The current page is the one under the line a third down the
 * window (the last page once the column is scrolled to its end); moving to a
 * page brings its top into view.
 *
 * Painting never waits for the PDF engine: a page is drawn from the render
 * cache (scaled from another size while the right one is on its way) or as a
 * blank sheet, and the pages on screen and next to it are asked of the
 * render worker.
 *
 * Mouse: wheel scrolls, Ctrl+wheel zooms, drag pans, Shift+drag selects
 * text, a click on a link follows it. Keys: those of pgxdll.h, the arrows,
 * Page Up/Down, Space, Home/End, Ctrl+F find, F3 / Shift+F3 next / previous
 * match, Ctrl+C copy, Ctrl+A select the page's text, "o" the outline, Escape.
 *
 * Colours: while the property "invertColours" is true (the host's choice,
 * for reading in a dark surrounding) the pages are drawn with their colours
 * inverted; the cache keeps the pages as rendered.
 */
#ifndef QVX_RENDERER_PAGE_AREA_H
#define QVX_RENDERER_PAGE_AREA_H

#include "render_queue.h"

#include <QAbstractScrollArea>
#include <QPdfSelection>
#include <QPoint>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class CPgxView;
class CPgxWindow;

class CPgxPageArea : public QAbstractScrollArea {
    Q_OBJECT
public:
    CPgxPageArea(CPgxWindow &window, CPgxView &view);
    ~CPgxPageArea() override;

    /* Brings the top of page `page` (from 1) into view. */
    void scroll_to_page(int page);
    /* Lays the pages out again (zoom or turn changed), keeping the place. */
    void relayout();

    QString selected_text() const;
    const CPgxMatch &match() const { return match_; }
    /* Finds `text` after (or before) the current match or page. */
    void find(const QString &text, bool forward);
    /* Forgets the match and stops the running find: nothing it finds later
     * is shown. */
    void clear_match();
    /* The text of the last find, empty when none. */
    const QString &match_text() const { return match_text_; }
    /* Drops the selection; false when there was none. */
    bool drop_selection();
    int pages_shown() const { return pages_shown_; }

signals:
    void find_outcome(const QString &outcome);
    /* The running find is over and its outcome shown (match() tells it). */
    void find_finished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    /* Page `index` (from 0) in content pixels. */
    QRectF page_rect(int index) const;
    /* The page (from 0) under content point `at`, or -1. */
    int page_at(QPointF at) const;
    /* A point in points on page `index` (not turned) to content pixels, and back. */
    QPointF to_content(int index, QPointF point) const;
    QPointF to_page(int index, QPointF content) const;
    QPolygonF to_content(int index, const QPolygonF &polygon) const;
    QPointF content_offset() const;
    void update_scroll_bars();
    void set_scroll(double x, double y); /* clamped; not taken for the reader's scrolling */
    void page_from_scroll();
    void follow(const CPgxLink &link);
    const CPgxLink *link_at(QPoint viewport_point) const;
    /* Shows the outcome of find `id`, unless another find came since. */
    void show_match(unsigned long long id, const QString &text, const CPgxMatch &match);
    void paint_help(class QPainter &painter);

    CPgxWindow &window_;
    CPgxView &view_;
    std::vector<double> tops_; /* top of each page in content pixels */
    double scale_ = 1;         /* content pixels per point */
    QSizeF content_;
    bool programmatic_ = false;
    std::vector<CPgxRenderKey> wanted_;
    unsigned long long find_id_ = 0; /* the find running now; 0: none */
    int pages_shown_ = 0;

    enum class Drag { kNone, kPan, kSelect } drag_ = Drag::kNone;
    QPoint press_;
    QPoint press_scroll_;
    bool moved_ = false;
    int select_page_ = -1;
    QPointF select_start_; /* points on select_page_ */
    std::optional<QPdfSelection> selection_;
    int selection_page_ = -1;

    CPgxMatch match_;
    QString match_text_;
};

#endif
