/*
 * The main window's placement as "State"/"Position" keeps it. The
 * definitions of window_placement.h.
 */
#include "window_placement.h"

#include <QWidget>
#include <QtEndian>

namespace qvx::shell {

namespace {

std::int32_t field(const QByteArray &bytes, int index)
{
    // Field n sits at byte 4*n. The callers check the length first, so all eleven fields are in
    // range.
    return qFromLittleEndian<std::int32_t>(bytes.constData() + 4 * index);
}

void put(QByteArray &bytes, int index, std::int32_t value) { qToLittleEndian(value, bytes.data() + 4 * index); }

} // namespace

QByteArray WindowPlacement::encode() const
{
    // The buffer starts zeroed, so fields 3 to 6 (the minimised and maximised positions) stay 0.
    QByteArray bytes(kPlacementBytes, '\0');
    put(bytes, 0, kPlacementBytes);
    put(bytes, 1, flags);
    put(bytes, 2, show);
    put(bytes, 7, normal.left());
    put(bytes, 8, normal.top());
    // Right and bottom are stored, not width and height: a rect at (10,20) sized 800x600 writes
    // 810 and 620.
    put(bytes, 9, normal.left() + normal.width());
    put(bytes, 10, normal.top() + normal.height());
    return bytes;
}

std::optional<WindowPlacement> WindowPlacement::decode(const QByteArray &bytes)
{
    if (bytes.size() != kPlacementBytes || field(bytes, 0) != kPlacementBytes)
        return std::nullopt;
    WindowPlacement p;
    p.flags = field(bytes, 1);
    p.show = field(bytes, 2);
    if (p.show < 0 || p.show > 11)
        return std::nullopt;
    const std::int64_t left = field(bytes, 7), top = field(bytes, 8);
    const std::int64_t right = field(bytes, 9), bottom = field(bytes, 10);
    // Computed in 64 bits so right minus left cannot overflow a 32-bit int.
    const std::int64_t width = right - left, height = bottom - top;
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || left < -65535 || top < -65535 || left > 65535 ||
        top > 65535)
        return std::nullopt;
    p.normal = QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(width), static_cast<int>(height));
    return p;
}

WindowPlacement WindowPlacement::of(const QWidget *window)
{
    WindowPlacement p;
    if (window->isMinimized())
        p.show = kShowMinimized;
    else if (window->isMaximized())
        p.show = kShowMaximized;
    // normalGeometry can be invalid for a window never shown or restored; the current geometry is
    // used then.
    const QRect normal = window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry();
    p.normal = normal;
    return p;
}

// Bitwise OR of the two show values: a startup value of 1 with a stored 3 gives 3.
std::int32_t combine_show(std::int32_t startup, std::int32_t stored) { return startup | stored; }

void apply_placement(QWidget *window, const WindowPlacement &placement, std::int32_t show)
{
    // The normal geometry is set first, so a window shown maximised or minimised restores to it.
    window->setGeometry(placement.normal);
    if (show == kShowMinimized)
        window->showMinimized();
    else if (show == kShowMaximized || (show & kShowMaximized) == kShowMaximized)
        window->showMaximized();
    else if (show & kShowMinimized)
        window->showMinimized();
    else
        window->show();
}

} // namespace qvx::shell
