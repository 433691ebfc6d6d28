// Qt menus from loaded menu templates. Every command item becomes a QAction
// whose data() is its command number and whose objectName is "cmd_<n>";
// "&" marks the mnemonic, and the text after "\t" becomes the action's
// shortcut (shown at the item's right edge). Separators stay separators;
// grayed or disabled items are disabled and checked items checkable.
#ifndef QVX_RESOURCES_QT_MENU_WIDGETS_H
#define QVX_RESOURCES_QT_MENU_WIDGETS_H

#include "menu_template.h"

#include <QString>

#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QObject;
class QWidget;

namespace qvx::res {

// Appends items (and their popups, as submenus) to target.
void fill_menu(QMenu *target, const std::vector<MenuItem> &items);

// Replaces the contents of bar with the top level of menu: popups become
// the bar's menus, plain items actions on the bar itself.
void fill_menu_bar(QMenuBar *bar, const CMenu &menu);

// A QMenu (owned by parent) holding the items of a popup item, titled with
// its caption; e.g. the first submenu of a context menu: menu.sub_menu(0).
QMenu *create_popup_menu(const MenuItem &popup, QWidget *parent);

// The action carrying command number id anywhere below root (a QMenu, a
// QMenuBar or any widget whose actions hold menus), or null.
QAction *action_by_id(QObject *root, int id);

// The action text of a template caption (before "\t") and its shortcut text
// (after "\t", empty when none).
QString caption_text(const std::string &caption);
QString caption_shortcut(const std::string &caption);

} // namespace qvx::res

#endif
