/*
 * The main window's placement as "State"/"Position" keeps it: a record of
 * exactly 44 bytes, eleven 32-bit little-endian signed integers:
 *
 *   offset  0  length     44
 *           4  flags      0 (kept as read)
 *           8  show       1 normal, 2 minimised, 3 maximised
 *          12  min x, min y          where the minimised icon was (0, 0)
 *          20  max x, max y          where the maximised window was (0, 0)
 *          28  left, top, right, bottom
 *                                    the normal (restored) geometry of the
 *                                    window frame, in screen pixels
 *
 * A value of another length, a length field other than 44, an unknown show
 * value or an empty rectangle is refused (the default placement stays).
 */
#ifndef QVX_SHELL_WINDOW_PLACEMENT_H
#define QVX_SHELL_WINDOW_PLACEMENT_H

#include <QByteArray>
#include <QRect>

#include <cstdint>
#include <optional>

class QWidget;

namespace qvx::shell {

inline constexpr int kPlacementBytes = 44;

enum ShowCommand : std::int32_t {
    kShowNormal = 1,
    kShowMinimized = 2,
    kShowMaximized = 3,
};

struct WindowPlacement {
    std::int32_t flags = 0;
    std::int32_t show = kShowNormal;
    QRect normal; /* frame geometry when restored */

    QByteArray encode() const;
    static std::optional<WindowPlacement> decode(const QByteArray &bytes);

    /* The placement of a top-level window as it is now. */
    static WindowPlacement of(const QWidget *window);
};

/* The start-up show command ORed with the stored one, as a window state:
 * any bit of 2 (minimised) or 3 (maximised) set chooses that state. */
std::int32_t combine_show(std::int32_t startup, std::int32_t stored);

/* Gives `window` the stored geometry and shows it with `show`. */
void apply_placement(QWidget *window, const WindowPlacement &placement, std::int32_t show);

} // namespace qvx::shell

#endif
