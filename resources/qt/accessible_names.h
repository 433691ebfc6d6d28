/*
 * Accessible names for the controls of a window that have none of their
 * own, taken from what the user sees next to them: the control's tooltip,
 * else the text of the label just before it among its siblings, else the
 * title of the window or pane it sits in. The editor inside a combo box or
 * a shortcut editor takes its owner's name. Names given this way are
 * marked, so a second call after a language change gives new ones; names
 * set by hand stay.
 */
#ifndef QVX_RESOURCES_QT_ACCESSIBLE_NAMES_H
#define QVX_RESOURCES_QT_ACCESSIBLE_NAMES_H

class QWidget;

namespace qvx::res {

/* Names every control below `root` (and root itself) that takes the focus. */
void name_controls(QWidget *root);

} // namespace qvx::res

#endif
