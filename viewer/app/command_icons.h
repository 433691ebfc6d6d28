/*
 * The tool bar's icons: symbolic pictures of the Adwaita icon theme (CC
 * BY-SA 3.0, from Debian's adwaita-icon-theme), embedded at build time in
 * 16, 32 and 64 pixels (sharp at every scale), drawn in the text colour of
 * the current look and, under the mouse (the hot image), in the accent
 * colour.
 */
#ifndef QVX_SHELL_COMMAND_ICONS_H
#define QVX_SHELL_COMMAND_ICONS_H

#include <QColor>
#include <QIcon>

namespace qvx::shell {

/* The icon of a command; null when it has none (or the theme was not
 * there at build time). */
QIcon command_icon(int command, const QColor &normal, const QColor &hot);

} // namespace qvx::shell

#endif
