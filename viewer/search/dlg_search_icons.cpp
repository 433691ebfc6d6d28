/*
 * The search pane's pictures, drawn with QPainter, and CIconButton.
 */
#include "dlg_search_icons.h"

#include <QEnterEvent>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {

enum class Shape { first, previous, next, last, order, reversed, filter, search };
enum class State { over, elsewhere, disabled };

QColor color_of(State s)
{
    switch (s) {
    case State::over:
        return QColor(24, 76, 153);
    case State::elsewhere:
        return QColor(84, 118, 163);
    case State::disabled:
        break;
    }
    return QColor(176, 176, 176);
}

QPixmap draw(Shape shape, State state, qreal ratio)
{
    // Only the search picture (202) is 27×24; every other shape is drawn on 16×16, and the pixmap
    // holds size × ratio device pixels.
    const bool wide = shape == Shape::search;
    const QSize size = wide ? QSize(27, 24) : QSize(16, 16);
    QPixmap pm(size * ratio);
    // With the device pixel ratio set, the painter works in the 16×16 (or 27×24) units whatever
    // the ratio, so the coordinates below hold on any screen.
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm); /* draws in the picture's own units */
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = color_of(state);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // A solid triangle whose tip sits at (tip_x, 8) and whose upright base runs from y 3 to 13 at
    // base_x; a tip left of the base points left, e.g. triangle(4, 11) for previous.
    auto triangle = [&](double tip_x, double base_x) {
        QPainterPath path;
        path.moveTo(tip_x, 8);
        path.lineTo(base_x, 3);
        path.lineTo(base_x, 13);
        path.closeSubpath();
        p.drawPath(path);
    };
    switch (shape) {
    case Shape::first:
        // First page: a bar at x 3–5, then a left-pointing triangle whose tip touches it at 5.5;
        // last page mirrors this on the right.
        p.drawRect(QRectF(3, 3, 2, 10));
        triangle(5.5, 12.5);
        break;
    case Shape::previous:
        triangle(4, 11);
        break;
    case Shape::next:
        triangle(12, 5);
        break;
    case Shape::last:
        triangle(10.5, 3.5);
        p.drawRect(QRectF(11, 3, 2, 10));
        break;
    case Shape::order:
    case Shape::reversed: {
        /* an arrow down beside bars growing downwards (reversed: upwards) */
        const bool up = shape == Shape::reversed;
        // The shaft spans y 2–10 with the head's tip below at 14.5, or for reversed y 6–14 with
        // the tip above at 1.5.
        p.drawRect(QRectF(3.5, up ? 6 : 2, 1.6, 8));
        QPainterPath head;
        head.moveTo(4.3, up ? 1.5 : 14.5);
        head.lineTo(1.5, up ? 6 : 10);
        head.lineTo(7.1, up ? 6 : 10);
        head.closeSubpath();
        p.drawPath(head);
        for (int i = 0; i < 3; ++i) {
            // Three bars at y 3, 7 and 11: widths 3, 5, 7 for order, 7, 5, 3 for reversed.
            const double w = up ? 7 - 2 * i : 3 + 2 * i;
            p.drawRect(QRectF(8.5, 3 + 4 * i, w, 2));
        }
        break;
    }
    case Shape::filter: {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, 1));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        QPainterPath chevron;
        chevron.moveTo(4, 6);
        chevron.lineTo(12, 6);
        chevron.lineTo(8, 11);
        chevron.closeSubpath();
        p.drawPath(chevron);
        break;
    }
    case Shape::search:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, 2.2));
        p.drawEllipse(QRectF(7, 4, 10, 10));
        p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 13), QPointF(21, 19));
        break;
    }
    return pm;
}

} // namespace

QPixmap search_icon(int id, qreal ratio)
{
    // Built once on first call; order has pictures only for over (199) and disabled (203),
    // reversed only for over (200).
    static const QHash<int, std::pair<Shape, State>> table = {
        {160, {Shape::first, State::over}},         {159, {Shape::first, State::elsewhere}},
        {162, {Shape::first, State::disabled}},     {171, {Shape::previous, State::over}},
        {172, {Shape::previous, State::elsewhere}}, {163, {Shape::previous, State::disabled}},
        {165, {Shape::next, State::over}},          {166, {Shape::next, State::elsewhere}},
        {167, {Shape::next, State::disabled}},      {168, {Shape::last, State::over}},
        {169, {Shape::last, State::elsewhere}},     {170, {Shape::last, State::disabled}},
        {199, {Shape::order, State::over}},         {200, {Shape::reversed, State::over}},
        {203, {Shape::order, State::disabled}},     {164, {Shape::filter, State::over}},
        {202, {Shape::search, State::over}},
    };
    const auto it = table.constFind(id);
    if (it == table.cend())
        return QPixmap();
    // A ratio below 1 is raised to 1, so the pixmap never has fewer device pixels than its size in
    // pixels.
    return draw(it->first, it->second, ratio < 1 ? 1 : ratio);
}

CIconButton::CIconButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::ArrowCursor);
    // Tab focus only, so a mouse click does not take the focus from the query box.
    setFocusPolicy(Qt::TabFocus);
}

void CIconButton::set_icons(int over, int elsewhere, int disabled)
{
    over_ = over;
    elsewhere_ = elsewhere;
    disabled_ = disabled;
    update();
}

int CIconButton::shown_icon() const
{
    // Disabled takes precedence over the pointer being over the button.
    if (!isEnabled())
        return disabled_;
    return hover_ ? over_ : elsewhere_;
}

QSize CIconButton::sizeHint() const
{
    // Drawn at ratio 1, so the pixmap's size is its size in pixels; with no picture for
    // `elsewhere_`, the hint falls back to 16×16.
    const QPixmap pm = search_icon(elsewhere_);
    return pm.isNull() ? QSize(16, 16) : pm.size();
}

void CIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPixmap pm = search_icon(shown_icon(), devicePixelRatioF());
    // Centring uses the size in pixels, not the device pixel count, so a 2× pixmap still lands in
    // the middle.
    const QSize size = pm.deviceIndependentSize().toSize();
    // While pressed, the picture shifts one pixel right and down.
    if (isDown())
        p.translate(1, 1);
    if (!pm.isNull())
        p.drawPixmap((width() - size.width()) / 2, (height() - size.height()) / 2, pm);
    // The text shows only when there is no picture for the current state.
    if (!text().isEmpty() && pm.isNull())
        p.drawText(rect(), Qt::AlignCenter, text());
}

void CIconButton::enterEvent(QEnterEvent *event)
{
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CIconButton::leaveEvent(QEvent *event)
{
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}
