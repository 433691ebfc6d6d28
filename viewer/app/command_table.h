/*
 * CommandTable: the main frame's commands, one QAction per command id,
 * each with what it runs, when it is enabled and when it shows a check
 * mark, and the shortcuts the user gave them.
 *
 * The table knows no command of its own: the frame fills it (see
 * main_frame_commands.cpp, the place for a new command or key). The menus
 * built from the resources get the table's actions in place of their own
 * items (replace_menu_actions), so that a menu item, a tool button and a
 * shortcut are one action with one enabled state.
 */
#ifndef QVX_SHELL_COMMAND_TABLE_H
#define QVX_SHELL_COMMAND_TABLE_H

#include <QHash>
#include <QKeySequence>
#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace qvx::shell {

class CommandTable : public QObject {
    Q_OBJECT
public:
    /* The actions are children of `owner` and added to it, so that their
     * shortcuts work while the menu bar is rebuilt or hidden; the table
     * must not outlive `owner`. */
    explicit CommandTable(QWidget *owner);

    /* Adds command `id`. Without `run` it is shown disabled; `enabled`
     * decides its enabled state at each update (none: always enabled);
     * with `checked` it is checkable and shows that state. */
    void add(int id, std::function<void()> run, std::function<bool()> enabled = {}, std::function<bool()> checked = {});
    QAction *action(int id) const { return actions_.value(id); }
    bool contains(int id) const { return actions_.contains(id); }
    const QHash<int, QAction *> &actions() const { return actions_; }

    /* Runs command `id` after updating the states; false when it is
     * unknown or disabled. */
    bool run(int id);
    /* Asks every enabler and check of the table again. */
    void update();

    /* Puts the table's action in place of every item of `menu` (and its
     * submenus) that carries a command id: the item's text goes to the
     * action, and its shortcut too unless the user set one. An id the
     * table does not know becomes a disabled command. */
    void replace_menu_actions(QMenu *menu);

    /* The shortcuts the user set (command id -> keys). */
    const QHash<int, QKeySequence> &custom_shortcuts() const { return custom_shortcuts_; }
    /* Sets the shortcut of `id` as the user's own; nothing for an unknown
     * id or keys it has already. */
    void set_custom_shortcut(int id, const QKeySequence &keys);
    /* Takes `shortcuts` as the user's shortcuts (from a saved record). */
    void replace_custom_shortcuts(const QHash<int, QKeySequence> &shortcuts);

private:
    QWidget *owner_;
    QHash<int, QAction *> actions_;
    QHash<int, std::function<bool()>> enablers_;
    QHash<int, std::function<bool()>> checks_;
    QHash<int, QKeySequence> custom_shortcuts_;
};

} // namespace qvx::shell

#endif
