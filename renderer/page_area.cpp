/*
 * CPgxPageArea: layout of the page column, painting from the render cache,
 * scrolling, text selection, links and the find match.
 *
 * Longer than most files: these all work on one widget's geometry (page
 * rectangles, scroll offsets, zoom) and would only pass it back and forth if
 * split.
 */
#include "page_area.h"

#include "pgx_view.h"
#include "pgx_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The gap above, below and beside the pages in the column, the same value CPgxWindow uses.
constexpr int kGap = CPgxWindow::kPageGap;

/* The key code of pgxdll.h for a key typed in the window, or 0. */
int key_code(const QKeyEvent &event)
{
    // The arrows map to 37 and 39 even with modifiers, because they are checked first. Any other
    // key with Ctrl, Alt or Meta gives 0. Otherwise a single ASCII character gives its code:
    // Shift+g types "G" and gives 71, while "é" or a dead key gives 0.
    switch (event.key()) {
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Right:
        return 39;
    default:
        break;
    }
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return 0;
    QString text = event.text();
    if (text.size() != 1)
        return 0;
    char16_t c = text.front().unicode();
    return c < 128 ? static_cast<int>(c) : 0;
}

/* The key help, one line each, through tr() (a host may translate it). */
const char *const kHelpLines[] = {
    QT_TRANSLATE_NOOP("CPgxPageArea", "1 g / g   first page  (n g: page n)"),
    QT_TRANSLATE_NOOP("CPgxPageArea", "G         last page"),
    QT_TRANSLATE_NOOP("CPgxPageArea", "\u2190 / \u2192     previous / next page"),
    QT_TRANSLATE_NOOP("CPgxPageArea", "B / F     ten pages back / forward"),
    QT_TRANSLATE_NOOP("CPgxPageArea", "m         mark the page in the history"),
    QT_TRANSLATE_NOOP("CPgxPageArea", "t / T     history back / forward"),
    QT_TRANSLATE_NOOP("CPgxPageArea", "W / H     fit width / height"),
    QT_TRANSLATE_NOOP("CPgxPageArea", "+ / -     zoom in / out  (also Ctrl+wheel)"),
    QT_TRANSLATE_NOOP("CPgxPageArea", "r / l     rotate right / left"),
    QT_TRANSLATE_NOOP("CPgxPageArea", "o         outline panel"),
    QT_TRANSLATE_NOOP("CPgxPageArea", "Ctrl+F, / find;  F3 / Shift+F3, n / N next / previous"),
    QT_TRANSLATE_NOOP("CPgxPageArea", "Shift+drag  select text;  Ctrl+C copy"),
    QT_TRANSLATE_NOOP("CPgxPageArea", "drag      pan;  click a link to follow it"),
    QT_TRANSLATE_NOOP("CPgxPageArea", "h         this help"),
};

} // namespace

// StrongFocus lets the pages take the keyboard by Tab and by click. Mouse tracking makes
// mouseMoveEvent run without a button held, which the link cursor needs. The connections repaint
// when a page image arrives and hand find results to show_match. relayout fills tops_ and the
// scroll ranges before the first paint.
CPgxPageArea::CPgxPageArea(CPgxWindow &window, CPgxView &view)
    : QAbstractScrollArea(&window), window_(window), view_(view)
{
    setObjectName(QStringLiteral("pgx_pages"));
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent); /* paintEvent fills it all */

    CPgxRenderQueue &queue = view_.render_queue();
    connect(&queue, &CPgxRenderQueue::rendered, this, [this] { viewport()->update(); });
    connect(&queue, &CPgxRenderQueue::found, this, &CPgxPageArea::show_match);
    relayout();
}

// The view can outlive this widget (a later winopen gives it a new one), so its queue's work is
// cancelled here.
CPgxPageArea::~CPgxPageArea() { view_.render_queue().cancel(); }

// Content coordinates are viewport coordinates plus this offset.
QPointF CPgxPageArea::content_offset() const
{
    return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// The rectangle in content pixels. Pages are centred in the wider of the column and the viewport:
// a 600 px page in a 700 px column in a 900 px viewport gets x = 150. An index outside the layout
// gives a null rectangle, which callers test with isNull.
QRectF CPgxPageArea::page_rect(int index) const
{
    if (index < 0 || index >= static_cast<int>(tops_.size()))
        return {};
    QSizeF size = view_.page_size(index) * scale_;
    double width = std::max(content_.width(), static_cast<double>(viewport()->width()));
    return QRectF((width - size.width()) / 2, tops_[static_cast<std::size_t>(index)], size.width(), size.height());
}

// upper_bound finds the first page whose top lies below y; only the page before it can contain the
// point. The contains test then rejects the gaps and the sides. With tops 10 and 810, y = 500
// gives page 0, and y = 5 gives -1.
int CPgxPageArea::page_at(QPointF at) const
{
    auto it = std::upper_bound(tops_.begin(), tops_.end(), at.y());
    if (it == tops_.begin())
        return -1;
    int index = static_cast<int>(it - tops_.begin()) - 1;
    return page_rect(index).contains(at) ? index : -1;
}

// p is in points on the unturned page (link areas, selection and match bounds). plain is the
// unturned size, and the switch maps p onto the turned page before scaling. One right turn of a
// 612×792 page maps its top left (0,0) to (792,0), the top right of the 792-wide turned page.
QPointF CPgxPageArea::to_content(int index, QPointF p) const
{
    QRectF rect = page_rect(index);
    QSizeF size = view_.page_size(index); /* turned */
    QSizeF plain = view_.quarter_turns() % 2 ? size.transposed() : size;
    QPointF turned;
    switch (view_.quarter_turns()) {
    case 1:
        turned = QPointF(plain.height() - p.y(), p.x());
        break;
    case 2:
        turned = QPointF(plain.width() - p.x(), plain.height() - p.y());
        break;
    case 3:
        turned = QPointF(p.y(), plain.width() - p.x());
        break;
    default:
        turned = p;
    }
    return rect.topLeft() + turned * scale_;
}

// The inverse of to_content: for one turn, the content point at turned offset (792,0) maps back to
// (0,0).
QPointF CPgxPageArea::to_page(int index, QPointF content) const
{
    QRectF rect = page_rect(index);
    QSizeF size = view_.page_size(index);
    QSizeF plain = view_.quarter_turns() % 2 ? size.transposed() : size;
    QPointF t = (content - rect.topLeft()) / scale_;
    switch (view_.quarter_turns()) {
    case 1:
        return QPointF(t.y(), plain.height() - t.x());
    case 2:
        return QPointF(plain.width() - t.x(), plain.height() - t.y());
    case 3:
        return QPointF(plain.width() - t.y(), t.x());
    default:
        return t;
    }
}

QPolygonF CPgxPageArea::to_content(int index, const QPolygonF &polygon) const
{
    QPolygonF out;
    for (QPointF p : polygon)
        out << to_content(index, p);
    return out;
}

// Keeps the fraction of the current page scrolled past across a zoom or a turn: scroll 1100 on a
// page at 1000 that is 400 high gives 0.25. This must be read before scale_ and tops_ change,
// because page_rect uses both. Out of range (no pages, or the first layout with empty tops_), it
// stays 0.
void CPgxPageArea::relayout()
{
    int page = view_.page() - 1;
    double within = 0;
    if (page >= 0 && page < static_cast<int>(tops_.size())) {
        QRectF old = page_rect(page);
        if (old.height() > 0)
            within = (verticalScrollBar()->value() - old.top()) / old.height();
    }
    scale_ = view_.zoom() * CPgxView::kPixelsPerPoint;
    tops_.assign(static_cast<std::size_t>(view_.page_count()), 0);
    double y = kGap, width = 0;
    for (int i = 0; i < view_.page_count(); ++i) {
        // Each page starts at the running y, and page heights are rounded up, so tops stay whole
        // pixels. The column is the widest page plus a gap on each side.
        tops_[static_cast<std::size_t>(i)] = y;
        QSizeF size = view_.page_size(i) * scale_;
        y += std::ceil(size.height()) + kGap;
        width = std::max(width, size.width());
    }
    content_ = QSizeF(std::ceil(width) + 2 * kGap, y);
    update_scroll_bars();
    QRectF now = page_rect(page);
    if (!now.isNull()) {
        // Horizontally the column is centred: half the scroll range.
        set_scroll(horizontalScrollBar()->maximum() / 2.0, now.top() + within * now.height());
    }
    viewport()->update();
}

void CPgxPageArea::update_scroll_bars()
{
    /* Scroll positions are ints: a column longer than that ends early. */
    constexpr double kLongest = std::numeric_limits<int>::max() / 2;
    content_ = content_.boundedTo(QSizeF(kLongest, kLongest));
    QSize view = viewport()->size();
    // Range changes can move the scroll bars; programmatic_ stops scrollContentsBy from choosing a
    // page from them. The previous value is restored, not false, so this also works when called
    // from inside another programmatic step.
    bool was = programmatic_;
    programmatic_ = true;
    horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(content_.width())) - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(content_.height())) - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(20);
    programmatic_ = was;
}

// Values are rounded and clamped to 0..INT_MAX; setValue then clamps them to the bar's range.
// Because it is programmatic, the current page is not recomputed from the new position.
void CPgxPageArea::set_scroll(double x, double y)
{
    auto to_int = [](double v) {
        return static_cast<int>(std::lround(std::clamp(v, 0.0, double(std::numeric_limits<int>::max()))));
    };
    bool was = programmatic_;
    programmatic_ = true;
    horizontalScrollBar()->setValue(to_int(x));
    verticalScrollBar()->setValue(to_int(y));
    programmatic_ = was;
}

void CPgxPageArea::scroll_to_page(int page)
{
    QRectF rect = page_rect(page - 1);
    if (rect.isNull())
        return;
    // The gap above the page goes to the top of the viewport: page 1, whose top is kGap, scrolls
    // to 0. The horizontal position is kept.
    set_scroll(horizontalScrollBar()->value(), rect.top() - kGap);
    viewport()->update();
}

void CPgxPageArea::page_from_scroll()
{
    if (tops_.empty())
        return;
    QScrollBar *bar = verticalScrollBar();
    int page;
    // At the bottom of a scrollable column the last page is current, even when it is too short
    // ever to reach the line below. Otherwise the current page is the last one whose top is at or
    // above a line a third of the way down. With scroll 0 and a 600 px viewport, the line is at
    // 200; tops 10 and 810 then give page 1. max(1, …) covers a line above the first top.
    if (bar->maximum() > 0 && bar->value() >= bar->maximum())
        page = static_cast<int>(tops_.size());
    else {
        double line = bar->value() + viewport()->height() / 3.0;
        auto it = std::upper_bound(tops_.begin(), tops_.end(), line);
        page = std::max(1, static_cast<int>(it - tops_.begin()));
    }
    view_.scrolled_to_page(page);
}

// The deltas are ignored: painting reads the offset from the scroll bars and redraws the whole
// viewport.
void CPgxPageArea::scrollContentsBy(int, int)
{
    if (!programmatic_)
        page_from_scroll();
    viewport()->update();
}

void CPgxPageArea::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    double zoom = view_.zoom();
    // The view learns the new size first, which is what lets a fit-width or fit-height mode change
    // the zoom.
    view_.viewport_resized(QSizeF(viewport()->size()));
    if (zoom == view_.zoom()) /* otherwise the layout changed already */
        relayout();
}

// The key_of lambda gives each page's wanted image: its on-screen size in device pixels (so
// high-DPI screens get sharp images) and the current turn.
void CPgxPageArea::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor(0x80, 0x80, 0x80)); /* the desk the pages lie on */
    QPointF offset = content_offset();
    QRectF visible(offset, QSizeF(viewport()->size()));
    CPgxRenderQueue &queue = view_.render_queue();
    qreal ratio = viewport()->devicePixelRatioF();
    std::vector<CPgxRenderKey> wanted;
    auto key_of = [&](int index) {
        QSizeF size = page_rect(index).size() * ratio;
        return CPgxRenderKey{
            index, QSize(static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height()))),
            view_.quarter_turns()};
    };

    // The first page drawn is the last one whose top is at or above the viewport's top (page 0
    // when above the first top). Drawing stops at the first page starting below the viewport.
    auto top = std::upper_bound(tops_.begin(), tops_.end(), visible.top());
    int first = std::max(0, static_cast<int>(top - tops_.begin()) - 1);
    int last = first;
    for (int index = first; index < static_cast<int>(tops_.size()); ++index) {
        QRectF rect = page_rect(index);
        if (rect.top() > visible.bottom())
            break;
        last = index;
        QRectF on_screen = rect.translated(-offset);
        painter.fillRect(on_screen.adjusted(1, 1, 2, 2), QColor(0, 0, 0, 60)); /* shadow */
        CPgxRenderKey key = key_of(index);
        bool exact = false;
        // A cached image of another size is scaled, smoothly, until the exact one arrives; with
        // none, a white page stands in. Either way, a page without an exact image is asked for
        // again.
        const QImage *image = queue.image(key, &exact);
        if (image) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, !exact);
            painter.drawImage(on_screen, *image);
            if (exact)
                ++pages_shown_;
        } else
            painter.fillRect(on_screen, Qt::white);
        // The host's dynamic property invertColours turns the page into white minus its colours.
        if (property("invertColours").toBool()) {
            painter.save();
            painter.setCompositionMode(QPainter::CompositionMode_Difference); /* white less the page */
            painter.fillRect(on_screen, Qt::white);
            painter.restore();
        }
        if (!exact)
            wanted.push_back(key);

        if (selection_ && selection_page_ == index) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0x30, 0x60, 0xd0, 90));
            for (const QPolygonF &polygon : selection_->bounds())
                painter.drawPolygon(to_content(index, polygon).translated(-offset));
        }
        if (match_.page == index) {
            painter.setPen(QPen(QColor(0xe0, 0x80, 0x00), 1.5));
            painter.setBrush(QColor(0xff, 0xc0, 0x00, 110));
            for (const QPolygonF &polygon : match_.bounds)
                painter.drawPolygon(to_content(index, polygon).translated(-offset));
        }
    }
    /* The pages next to those on screen come after them. */
    for (int index : {last + 1, first - 1}) {
        if (index < 0 || index >= static_cast<int>(tops_.size()))
            continue;
        CPgxRenderKey key = key_of(index);
        bool exact = false;
        // These neighbours are only looked up for the exact flag; nothing is drawn. An index past
        // either end (first - 1 on page 0) is skipped.
        queue.image(key, &exact);
        if (!exact)
            wanted.push_back(key);
    }
    // want is called only when the list changes, so the repaint after each rendered signal does
    // not send the same list again.
    if (wanted != wanted_) {
        wanted_ = wanted;
        queue.want(wanted);
    }
    if (view_.help_shown())
        paint_help(painter);
}

// The box is the widest translated line plus 16 px each side, and lines + 2 lines high (title and
// a blank line) plus 8 px above and below. It is centred in the viewport, and the first baseline
// is 8 px plus the ascent below the top.
void CPgxPageArea::paint_help(QPainter &painter)
{
    QFont font = painter.font();
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::TypeWriter);
    painter.setFont(font);
    QFontMetrics metrics(font);
    int width = 0;
    for (const char *line : kHelpLines)
        width = std::max(width, metrics.horizontalAdvance(tr(line)));
    int line_height = metrics.lineSpacing();
    int lines = static_cast<int>(std::size(kHelpLines));
    QRect box(0, 0, width + 32, line_height * (lines + 2) + 16);
    box.moveCenter(viewport()->rect().center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x20, 0x20, 0x20, 240));
    painter.drawRoundedRect(box, 8, 8);
    painter.setPen(Qt::white);
    int y = box.top() + 8 + metrics.ascent();
    painter.drawText(box.left() + 16, y, tr("Keys (h closes this help)"));
    y += 2 * line_height;
    for (const char *line : kHelpLines) {
        painter.drawText(box.left() + 16, y, tr(line));
        y += line_height;
    }
}

void CPgxPageArea::wheelEvent(QWheelEvent *event)
{
    // Ctrl+wheel zooms one step per event, whatever the size of the delta. A purely horizontal
    // delta (0) is swallowed without a zoom.
    if (event->modifiers() & Qt::ControlModifier) {
        int delta = event->angleDelta().y();
        if (delta != 0)
            view_.zoom_step(delta > 0 ? 1 : -1);
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

// Returns the first link in list order whose area holds the point, in points on the unturned page.
// Null when the queue has no link list for that page yet. The pointer points into the queue's
// list, which is why the release handler copies it.
const CPgxLink *CPgxPageArea::link_at(QPoint viewport_point) const
{
    QPointF content = QPointF(viewport_point) + content_offset();
    int index = page_at(content);
    if (index < 0)
        return nullptr;
    const std::vector<CPgxLink> *links = view_.render_queue().links(index);
    if (!links)
        return nullptr;
    QPointF at = to_page(index, content);
    for (const CPgxLink &link : *links)
        if (link.area.contains(at))
            return &link;
    return nullptr;
}

void CPgxPageArea::follow(const CPgxLink &link)
{
    if (link.page >= 0 && link.page < view_.page_count()) {
        // Marking both before and after the jump puts the page left and the page reached in the
        // history, so 't' returns to the link.
        view_.mark();
        view_.go_to_page(link.page + 1, true);
        view_.mark();
        /* The place on the page the link names, when it has one. */
        QRectF rect = page_rect(link.page);
        QPointF target = to_content(link.page, link.location);
        // A location of (0,0) counts as none. A location outside the page rectangle leaves the
        // scroll at the page's top.
        if (!link.location.isNull() && rect.contains(target))
            set_scroll(horizontalScrollBar()->value(), target.y() - kGap);
        return;
    }
    /* Only links to the web or to mail leave the document. */
    QString scheme = link.url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        QDesktopServices::openUrl(link.url);
}

void CPgxPageArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // The press position and scroll position are the base of the pan deltas and of the moved_
    // test. Shift outside every page starts no drag, so drag_ stays kNone.
    press_ = event->position().toPoint();
    press_scroll_ = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    moved_ = false;
    if (event->modifiers() & Qt::ShiftModifier) {
        QPointF content = event->position() + content_offset();
        select_page_ = page_at(content);
        if (select_page_ >= 0) {
            drag_ = Drag::kSelect;
            select_start_ = to_page(select_page_, content);
            selection_.reset();
            viewport()->update();
        }
    } else {
        drag_ = Drag::kPan;
        viewport()->setCursor(Qt::ClosedHandCursor);
    }
    event->accept();
}

void CPgxPageArea::mouseMoveEvent(QMouseEvent *event)
{
    QPoint at = event->position().toPoint();
    // Once the mouse passes the drag distance, moved_ stays true until the next press.
    if ((at - press_).manhattanLength() > QApplication::startDragDistance())
        moved_ = true;
    // The pan moves the content with the mouse from where it was at the press. It is not
    // programmatic, so the current page follows the scroll.
    if (drag_ == Drag::kPan) {
        QPoint delta = at - press_;
        horizontalScrollBar()->setValue(press_scroll_.x() - delta.x());
        verticalScrollBar()->setValue(press_scroll_.y() - delta.y());
    } else if (drag_ == Drag::kSelect && moved_) {
        QPointF end = to_page(select_page_, QPointF(at) + content_offset());
        QSizeF plain = view_.page_size(select_page_);
        if (view_.quarter_turns() % 2)
            plain.transpose();
        end.setX(std::clamp(end.x(), 0.0, plain.width()));
        end.setY(std::clamp(end.y(), 0.0, plain.height()));
        QPdfSelection selection = view_.document().getSelection(select_page_, select_start_, end);
        if (selection.isValid()) {
            selection_ = selection;
            selection_page_ = select_page_;
        } else
            selection_.reset();
        viewport()->update();
    } else if (drag_ == Drag::kNone)
        viewport()->setCursor(link_at(at) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    event->accept();
}

void CPgxPageArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    Drag drag = drag_;
    drag_ = Drag::kNone;
    viewport()->setCursor(Qt::ArrowCursor);
    // Where the platform has a primary selection, a finished selection is placed there; Ctrl+C
    // copies to the clipboard.
    if (drag == Drag::kSelect && selection_ && !selection_->text().isEmpty() &&
        QApplication::clipboard()->supportsSelection())
        selection_->copyToClipboard(QClipboard::Selection);
    // A pan that never moved is a click: it drops the selection and follows a link under the
    // pointer. A Shift-click follows none.
    if (drag == Drag::kPan && !moved_) {
        if (selection_) {
            selection_.reset();
            viewport()->update();
        }
        if (const CPgxLink *link = link_at(event->position().toPoint())) {
            CPgxLink copy = *link; /* following it may change the link lists */
            follow(copy);
        }
    }
    event->accept();
}

// Returns whether there was a selection, so Escape can go on to its next step when there was none.
bool CPgxPageArea::drop_selection()
{
    if (!selection_)
        return false;
    selection_.reset();
    viewport()->update();
    return true;
}

bool CPgxPageArea::event(QEvent *event)
{
    /* The find keys are the pages' own while they have the focus: a
     * shortcut of the host (a topic window's Ctrl+F) must not take them
     * first. Escape only when there is something to close. */
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
            (view_.help_shown() || selection_ || window_.find_shown());
        if (escape || key->matches(QKeySequence::Find) || key->matches(QKeySequence::FindNext) ||
            key->matches(QKeySequence::FindPrevious)) {
            event->accept();
            return true;
        }
    }
    // A dynamic property set by the host (invertColours) takes effect at the next paint.
    if (event->type() == QEvent::DynamicPropertyChange)
        viewport()->update();
    return QAbstractScrollArea::event(event);
}

QString CPgxPageArea::selected_text() const { return selection_ ? selection_->text() : QString(); }

void CPgxPageArea::find(const QString &text, bool forward)
{
    if (text.isEmpty()) {
        clear_match();
        return;
    }
    // Same text (ignoring case) with a shown match continues from that match. Otherwise the search
    // starts on the current page at index -1. After "Not found", match_.page is -1, so the same
    // text starts over from the current page. The returned id is kept so show_match can drop older
    // results.
    bool same = text.compare(match_text_, Qt::CaseInsensitive) == 0 && match_.page >= 0;
    if (same)
        find_id_ = view_.render_queue().find(text, match_.page, match_.index, forward);
    else
        find_id_ = view_.render_queue().find(text, view_.page() - 1, -1, forward);
    emit find_outcome(tr("Looking\u2026"));
}

void CPgxPageArea::clear_match()
{
    view_.render_queue().cancel_find();
    // Resetting the id means a result still on its way no longer matches find_id_.
    find_id_ = 0;
    match_ = {};
    match_text_.clear();
    viewport()->update();
}

void CPgxPageArea::show_match(unsigned long long id, const QString &text, const CPgxMatch &match)
{
    if (id != find_id_)
        return; /* a find that was stopped or replaced */
    find_id_ = 0;
    // A miss is stored too (page -1), which is what makes the next find of the same text start
    // over.
    match_ = match;
    match_text_ = text;
    if (match.page < 0) {
        emit find_outcome(tr("Not found"));
        viewport()->update();
        emit find_finished();
        return;
    }
    emit find_outcome(tr("Page %1").arg(match.page + 1));
    if (match.page + 1 != view_.page())
        view_.go_to_page(match.page + 1, true);
    /* Bring the match itself into view. */
    QRectF box;
    for (const QPolygonF &polygon : match.bounds)
        box |= to_content(match.page, polygon).boundingRect();
    if (!box.isNull()) {
        QRectF visible(content_offset(), QSizeF(viewport()->size()));
        // A match not wholly visible is put a third of the way down the viewport. The horizontal
        // position changes only when the match lies off to a side, and then it is centred. This
        // scroll comes after go_to_page and overrides it.
        if (!visible.contains(box)) {
            double y = box.center().y() - viewport()->height() / 3.0;
            double x = horizontalScrollBar()->value();
            if (box.left() < visible.left() || box.right() > visible.right())
                x = box.center().x() - viewport()->width() / 2.0;
            set_scroll(x, y);
        }
    }
    viewport()->update();
    emit find_finished();
}

void CPgxPageArea::keyPressEvent(QKeyEvent *event)
{
    // The order matters: the find, copy and select-all sequences come first, then the navigation
    // keys, then the pgxdll.h key codes. Anything left goes to the base class.
    QScrollBar *bar = verticalScrollBar();
    if (event->matches(QKeySequence::Find)) {
        window_.show_find();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        if (selection_ && !selection_->text().isEmpty())
            selection_->copyToClipboard();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        // Select all takes the current page's text only.
        QPdfSelection all = view_.document().getAllText(view_.page() - 1);
        if (all.isValid()) {
            selection_ = all;
            selection_page_ = view_.page() - 1;
        }
        viewport()->update();
        return;
    }
    if (event->matches(QKeySequence::FindNext) || event->matches(QKeySequence::FindPrevious)) {
        window_.find_again(event->matches(QKeySequence::FindNext));
        return;
    }
    switch (event->key()) {
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        // Paging keeps three single steps (60 px) of overlap: a 600 px viewport moves 540.
        bar->setValue(bar->value() + bar->pageStep() - 3 * bar->singleStep());
        return;
    case Qt::Key_PageUp:
        bar->setValue(bar->value() - bar->pageStep() + 3 * bar->singleStep());
        return;
    case Qt::Key_Down:
        bar->setValue(bar->value() + bar->singleStep());
        return;
    case Qt::Key_Up:
        bar->setValue(bar->value() - bar->singleStep());
        return;
    case Qt::Key_Home:
        view_.go_to_page(1, true);
        return;
    case Qt::Key_End:
        view_.go_to_page(view_.page_count(), true);
        return;
    case Qt::Key_Escape:
        window_.escape();
        return;
    default:
        break;
    }
    int code = key_code(*event);
    // 'o' is handled by the window, not by the view's key handling.
    if (code == 'o') {
        window_.toggle_outline();
        return;
    }
    int page = view_.page();
    if (code && view_.handle_key(code, true)) {
        /* A move typed here is marked in the page history, as the toolbar
         * marks its own. */
        if (view_.page() != page)
            view_.mark();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}
