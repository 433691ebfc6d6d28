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

constexpr int gap = CPgxWindow::page_gap;

/* The key code of pgxdll.h for a key typed in the window, or 0. */
int key_code(const QKeyEvent &event)
{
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
const char *const help_lines[] = {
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

CPgxPageArea::CPgxPageArea(CPgxWindow &window, CPgxView &view)
    : QAbstractScrollArea(&window), m_window(window), m_view(view)
{
    setObjectName(QStringLiteral("pgx_pages"));
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent); /* paintEvent fills it all */

    CPgxRenderQueue &queue = m_view.render_queue();
    connect(&queue, &CPgxRenderQueue::rendered, this, [this] { viewport()->update(); });
    connect(&queue, &CPgxRenderQueue::found, this, &CPgxPageArea::show_match);
    relayout();
}

CPgxPageArea::~CPgxPageArea() { m_view.render_queue().cancel(); }

QPointF CPgxPageArea::content_offset() const
{
    return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QRectF CPgxPageArea::page_rect(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_tops.size()))
        return {};
    QSizeF size = m_view.page_size(index) * m_scale;
    double width = std::max(m_content.width(), static_cast<double>(viewport()->width()));
    return QRectF((width - size.width()) / 2, m_tops[static_cast<std::size_t>(index)], size.width(), size.height());
}

int CPgxPageArea::page_at(QPointF at) const
{
    auto it = std::upper_bound(m_tops.begin(), m_tops.end(), at.y());
    if (it == m_tops.begin())
        return -1;
    int index = static_cast<int>(it - m_tops.begin()) - 1;
    return page_rect(index).contains(at) ? index : -1;
}

QPointF CPgxPageArea::to_content(int index, QPointF p) const
{
    QRectF rect = page_rect(index);
    QSizeF size = m_view.page_size(index); /* turned */
    QSizeF plain = m_view.quarter_turns() % 2 ? size.transposed() : size;
    QPointF turned;
    switch (m_view.quarter_turns()) {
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
    return rect.topLeft() + turned * m_scale;
}

QPointF CPgxPageArea::to_page(int index, QPointF content) const
{
    QRectF rect = page_rect(index);
    QSizeF size = m_view.page_size(index);
    QSizeF plain = m_view.quarter_turns() % 2 ? size.transposed() : size;
    QPointF t = (content - rect.topLeft()) / m_scale;
    switch (m_view.quarter_turns()) {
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

void CPgxPageArea::relayout()
{
    int page = m_view.page() - 1;
    double within = 0;
    if (page >= 0 && page < static_cast<int>(m_tops.size())) {
        QRectF old = page_rect(page);
        if (old.height() > 0)
            within = (verticalScrollBar()->value() - old.top()) / old.height();
    }
    m_scale = m_view.zoom() * CPgxView::pixels_per_point;
    m_tops.assign(static_cast<std::size_t>(m_view.page_count()), 0);
    double y = gap, width = 0;
    for (int i = 0; i < m_view.page_count(); ++i) {
        m_tops[static_cast<std::size_t>(i)] = y;
        QSizeF size = m_view.page_size(i) * m_scale;
        y += std::ceil(size.height()) + gap;
        width = std::max(width, size.width());
    }
    m_content = QSizeF(std::ceil(width) + 2 * gap, y);
    update_scroll_bars();
    QRectF now = page_rect(page);
    if (!now.isNull()) {
        set_scroll(horizontalScrollBar()->maximum() / 2.0, now.top() + within * now.height());
    }
    viewport()->update();
}

void CPgxPageArea::update_scroll_bars()
{
    /* Scroll positions are ints: a column longer than that ends early. */
    constexpr double longest = std::numeric_limits<int>::max() / 2;
    m_content = m_content.boundedTo(QSizeF(longest, longest));
    QSize view = viewport()->size();
    bool was = m_programmatic;
    m_programmatic = true;
    horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(m_content.width())) - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(m_content.height())) - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(20);
    m_programmatic = was;
}

void CPgxPageArea::set_scroll(double x, double y)
{
    auto to_int = [](double v) {
        return static_cast<int>(std::lround(std::clamp(v, 0.0, double(std::numeric_limits<int>::max()))));
    };
    bool was = m_programmatic;
    m_programmatic = true;
    horizontalScrollBar()->setValue(to_int(x));
    verticalScrollBar()->setValue(to_int(y));
    m_programmatic = was;
}

void CPgxPageArea::scroll_to_page(int page)
{
    QRectF rect = page_rect(page - 1);
    if (rect.isNull())
        return;
    set_scroll(horizontalScrollBar()->value(), rect.top() - gap);
    viewport()->update();
}

void CPgxPageArea::page_from_scroll()
{
    if (m_tops.empty())
        return;
    QScrollBar *bar = verticalScrollBar();
    int page;
    if (bar->maximum() > 0 && bar->value() >= bar->maximum())
        page = static_cast<int>(m_tops.size());
    else {
        double line = bar->value() + viewport()->height() / 3.0;
        auto it = std::upper_bound(m_tops.begin(), m_tops.end(), line);
        page = std::max(1, static_cast<int>(it - m_tops.begin()));
    }
    m_view.scrolled_to_page(page);
}

void CPgxPageArea::scrollContentsBy(int, int)
{
    if (!m_programmatic)
        page_from_scroll();
    viewport()->update();
}

void CPgxPageArea::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    double zoom = m_view.zoom();
    m_view.viewport_resized(QSizeF(viewport()->size()));
    if (zoom == m_view.zoom()) /* otherwise the layout changed already */
        relayout();
}

void CPgxPageArea::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor(0x80, 0x80, 0x80)); /* the desk the pages lie on */
    QPointF offset = content_offset();
    QRectF visible(offset, QSizeF(viewport()->size()));
    CPgxRenderQueue &queue = m_view.render_queue();
    qreal ratio = viewport()->devicePixelRatioF();
    std::vector<CPgxRenderKey> wanted;
    auto key_of = [&](int index) {
        QSizeF size = page_rect(index).size() * ratio;
        return CPgxRenderKey{
            index, QSize(static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height()))),
            m_view.quarter_turns()};
    };

    auto top = std::upper_bound(m_tops.begin(), m_tops.end(), visible.top());
    int first = std::max(0, static_cast<int>(top - m_tops.begin()) - 1);
    int last = first;
    for (int index = first; index < static_cast<int>(m_tops.size()); ++index) {
        QRectF rect = page_rect(index);
        if (rect.top() > visible.bottom())
            break;
        last = index;
        QRectF on_screen = rect.translated(-offset);
        painter.fillRect(on_screen.adjusted(1, 1, 2, 2), QColor(0, 0, 0, 60)); /* shadow */
        CPgxRenderKey key = key_of(index);
        bool exact = false;
        const QImage *image = queue.image(key, &exact);
        if (image) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, !exact);
            painter.drawImage(on_screen, *image);
            if (exact)
                ++m_pages_shown;
        } else
            painter.fillRect(on_screen, Qt::white);
        if (property("invertColours").toBool()) {
            painter.save();
            painter.setCompositionMode(QPainter::CompositionMode_Difference); /* white less the page */
            painter.fillRect(on_screen, Qt::white);
            painter.restore();
        }
        if (!exact)
            wanted.push_back(key);

        if (m_selection && m_selection_page == index) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0x30, 0x60, 0xd0, 90));
            for (const QPolygonF &polygon : m_selection->bounds())
                painter.drawPolygon(to_content(index, polygon).translated(-offset));
        }
        if (m_match.page == index) {
            painter.setPen(QPen(QColor(0xe0, 0x80, 0x00), 1.5));
            painter.setBrush(QColor(0xff, 0xc0, 0x00, 110));
            for (const QPolygonF &polygon : m_match.bounds)
                painter.drawPolygon(to_content(index, polygon).translated(-offset));
        }
    }
    /* The pages next to those on screen come after them. */
    for (int index : {last + 1, first - 1}) {
        if (index < 0 || index >= static_cast<int>(m_tops.size()))
            continue;
        CPgxRenderKey key = key_of(index);
        bool exact = false;
        queue.image(key, &exact);
        if (!exact)
            wanted.push_back(key);
    }
    if (wanted != m_wanted) {
        m_wanted = wanted;
        queue.want(wanted);
    }
    if (m_view.help_shown())
        paint_help(painter);
}

void CPgxPageArea::paint_help(QPainter &painter)
{
    QFont font = painter.font();
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::TypeWriter);
    painter.setFont(font);
    QFontMetrics metrics(font);
    int width = 0;
    for (const char *line : help_lines)
        width = std::max(width, metrics.horizontalAdvance(tr(line)));
    int line_height = metrics.lineSpacing();
    int lines = static_cast<int>(std::size(help_lines));
    QRect box(0, 0, width + 32, line_height * (lines + 2) + 16);
    box.moveCenter(viewport()->rect().center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x20, 0x20, 0x20, 240));
    painter.drawRoundedRect(box, 8, 8);
    painter.setPen(Qt::white);
    int y = box.top() + 8 + metrics.ascent();
    painter.drawText(box.left() + 16, y, tr("Keys (h closes this help)"));
    y += 2 * line_height;
    for (const char *line : help_lines) {
        painter.drawText(box.left() + 16, y, tr(line));
        y += line_height;
    }
}

void CPgxPageArea::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        int delta = event->angleDelta().y();
        if (delta != 0)
            m_view.zoom_step(delta > 0 ? 1 : -1);
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

const CPgxLink *CPgxPageArea::link_at(QPoint viewport_point) const
{
    QPointF content = QPointF(viewport_point) + content_offset();
    int index = page_at(content);
    if (index < 0)
        return nullptr;
    const std::vector<CPgxLink> *links = m_view.render_queue().links(index);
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
    if (link.page >= 0 && link.page < m_view.page_count()) {
        m_view.mark();
        m_view.go_to_page(link.page + 1, true);
        m_view.mark();
        /* The place on the page the link names, when it has one. */
        QRectF rect = page_rect(link.page);
        QPointF target = to_content(link.page, link.location);
        if (!link.location.isNull() && rect.contains(target))
            set_scroll(horizontalScrollBar()->value(), target.y() - gap);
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
    m_press = event->position().toPoint();
    m_press_scroll = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    m_moved = false;
    if (event->modifiers() & Qt::ShiftModifier) {
        QPointF content = event->position() + content_offset();
        m_select_page = page_at(content);
        if (m_select_page >= 0) {
            m_drag = Drag::select;
            m_select_start = to_page(m_select_page, content);
            m_selection.reset();
            viewport()->update();
        }
    } else {
        m_drag = Drag::pan;
        viewport()->setCursor(Qt::ClosedHandCursor);
    }
    event->accept();
}

void CPgxPageArea::mouseMoveEvent(QMouseEvent *event)
{
    QPoint at = event->position().toPoint();
    if ((at - m_press).manhattanLength() > QApplication::startDragDistance())
        m_moved = true;
    if (m_drag == Drag::pan) {
        QPoint delta = at - m_press;
        horizontalScrollBar()->setValue(m_press_scroll.x() - delta.x());
        verticalScrollBar()->setValue(m_press_scroll.y() - delta.y());
    } else if (m_drag == Drag::select && m_moved) {
        QPointF end = to_page(m_select_page, QPointF(at) + content_offset());
        QSizeF plain = m_view.page_size(m_select_page);
        if (m_view.quarter_turns() % 2)
            plain.transpose();
        end.setX(std::clamp(end.x(), 0.0, plain.width()));
        end.setY(std::clamp(end.y(), 0.0, plain.height()));
        QPdfSelection selection = m_view.document().getSelection(m_select_page, m_select_start, end);
        if (selection.isValid()) {
            m_selection = selection;
            m_selection_page = m_select_page;
        } else
            m_selection.reset();
        viewport()->update();
    } else if (m_drag == Drag::none)
        viewport()->setCursor(link_at(at) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    event->accept();
}

void CPgxPageArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    Drag drag = m_drag;
    m_drag = Drag::none;
    viewport()->setCursor(Qt::ArrowCursor);
    if (drag == Drag::select && m_selection && !m_selection->text().isEmpty() &&
        QApplication::clipboard()->supportsSelection())
        m_selection->copyToClipboard(QClipboard::Selection);
    if (drag == Drag::pan && !m_moved) {
        if (m_selection) {
            m_selection.reset();
            viewport()->update();
        }
        if (const CPgxLink *link = link_at(event->position().toPoint())) {
            CPgxLink copy = *link; /* following it may change the link lists */
            follow(copy);
        }
    }
    event->accept();
}

bool CPgxPageArea::drop_selection()
{
    if (!m_selection)
        return false;
    m_selection.reset();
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
            (m_view.help_shown() || m_selection || m_window.find_shown());
        if (escape || key->matches(QKeySequence::Find) || key->matches(QKeySequence::FindNext) ||
            key->matches(QKeySequence::FindPrevious)) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::DynamicPropertyChange)
        viewport()->update();
    return QAbstractScrollArea::event(event);
}

QString CPgxPageArea::selected_text() const { return m_selection ? m_selection->text() : QString(); }

void CPgxPageArea::find(const QString &text, bool forward)
{
    if (text.isEmpty()) {
        clear_match();
        return;
    }
    bool same = text.compare(m_match_text, Qt::CaseInsensitive) == 0 && m_match.page >= 0;
    if (same)
        m_find_id = m_view.render_queue().find(text, m_match.page, m_match.index, forward);
    else
        m_find_id = m_view.render_queue().find(text, m_view.page() - 1, -1, forward);
    emit find_outcome(tr("Looking\u2026"));
}

void CPgxPageArea::clear_match()
{
    m_view.render_queue().cancel_find();
    m_find_id = 0;
    m_match = {};
    m_match_text.clear();
    viewport()->update();
}

void CPgxPageArea::show_match(unsigned long long id, const QString &text, const CPgxMatch &match)
{
    if (id != m_find_id)
        return; /* a find that was stopped or replaced */
    m_find_id = 0;
    m_match = match;
    m_match_text = text;
    if (match.page < 0) {
        emit find_outcome(tr("Not found"));
        viewport()->update();
        emit find_finished();
        return;
    }
    emit find_outcome(tr("Page %1").arg(match.page + 1));
    if (match.page + 1 != m_view.page())
        m_view.go_to_page(match.page + 1, true);
    /* Bring the match itself into view. */
    QRectF box;
    for (const QPolygonF &polygon : match.bounds)
        box |= to_content(match.page, polygon).boundingRect();
    if (!box.isNull()) {
        QRectF visible(content_offset(), QSizeF(viewport()->size()));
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
    QScrollBar *bar = verticalScrollBar();
    if (event->matches(QKeySequence::Find)) {
        m_window.show_find();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        if (m_selection && !m_selection->text().isEmpty())
            m_selection->copyToClipboard();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        QPdfSelection all = m_view.document().getAllText(m_view.page() - 1);
        if (all.isValid()) {
            m_selection = all;
            m_selection_page = m_view.page() - 1;
        }
        viewport()->update();
        return;
    }
    if (event->matches(QKeySequence::FindNext) || event->matches(QKeySequence::FindPrevious)) {
        m_window.find_again(event->matches(QKeySequence::FindNext));
        return;
    }
    switch (event->key()) {
    case Qt::Key_PageDown:
    case Qt::Key_Space:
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
        m_view.go_to_page(1, true);
        return;
    case Qt::Key_End:
        m_view.go_to_page(m_view.page_count(), true);
        return;
    case Qt::Key_Escape:
        m_window.escape();
        return;
    default:
        break;
    }
    int code = key_code(*event);
    if (code == 'o') {
        m_window.toggle_outline();
        return;
    }
    int page = m_view.page();
    if (code && m_view.handle_key(code, true)) {
        /* A move typed here is marked in the page history, as the toolbar
         * marks its own. */
        if (m_view.page() != page)
            m_view.mark();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}
