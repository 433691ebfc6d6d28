/*
 * CommandTable: the frame's actions, their enabled and checked states, the
 * menus' items replaced by them, and the user's shortcuts.
 */
#include "command_table.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace qvx::shell {

CommandTable::CommandTable(QWidget *owner) : owner_(owner) { }

// Without `run`, the action stays disabled. `enabled` and `checked` are not called here; update
// polls them later.
void CommandTable::add(int id, std::function<void()> run, std::function<bool()> enabled, std::function<bool()> checked)
{
    auto *action = new QAction(owner_);
    action->setData(id);
    action->setObjectName(QStringLiteral("cmd_%1").arg(id));
    if (run)
        connect(action, &QAction::triggered, this, [run] { run(); });
    else
        action->setEnabled(false);
    if (checked) {
        action->setCheckable(true);
        checks_.insert(id, std::move(checked));
    }
    actions_.insert(id, action);
    if (enabled)
        enablers_.insert(id, std::move(enabled));
    owner_->addAction(action); /* shortcuts work while the menu bar is rebuilt or hidden */
}

bool CommandTable::run(int id)
{
    // update runs first, so the enabler's current answer decides whether the command runs.
    update();
    QAction *a = actions_.value(id);
    if (!a || !a->isEnabled())
        return false;
    a->trigger();
    return true;
}

void CommandTable::update()
{
    // Each enabler and check callback is called on every update, and the result is written to its
    // action.
    for (auto it = enablers_.cbegin(); it != enablers_.cend(); ++it)
        if (QAction *a = actions_.value(it.key()))
            a->setEnabled(it.value()());
    for (auto it = checks_.cbegin(); it != checks_.cend(); ++it)
        if (QAction *a = actions_.value(it.key()))
            a->setChecked(it.value()());
}

// Walks submenus recursively. Every item that carries data is swapped for the table's action with
// that id, and a disabled action is created if the id is unknown. The table's action takes the
// item's text and, unless the user set a shortcut, its shortcut.
void CommandTable::replace_menu_actions(QMenu *menu)
{
    for (QAction *a : menu->actions()) {
        if (QMenu *sub = a->menu()) {
            replace_menu_actions(sub);
            continue;
        }
        if (a->isSeparator() || !a->data().isValid())
            continue;
        const int id = a->data().toInt();
        if (!actions_.contains(id))
            add(id, {});
        QAction *cmd = actions_.value(id);
        cmd->setText(a->text());
        if (!custom_shortcuts_.contains(id) && !a->shortcut().isEmpty())
            cmd->setShortcut(a->shortcut());
        // Inserting before the item and then removing it keeps the command in the item's place.
        menu->insertAction(a, cmd);
        menu->removeAction(a);
        if (a->parent() != owner_)
            delete a;
    }
}

void CommandTable::set_custom_shortcut(int id, const QKeySequence &keys)
{
    QAction *a = actions_.value(id);
    // Keys equal to the current shortcut change nothing and are not recorded as custom.
    if (!a || a->shortcut() == keys)
        return;
    a->setShortcut(keys);
    custom_shortcuts_.insert(id, keys);
}

void CommandTable::replace_custom_shortcuts(const QHash<int, QKeySequence> &shortcuts)
{
    // Only the recorded set is replaced. Actions whose ids are missing from `shortcuts` keep the
    // shortcut they have now.
    custom_shortcuts_ = shortcuts;
    for (auto it = shortcuts.cbegin(); it != shortcuts.cend(); ++it)
        if (QAction *a = actions_.value(it.key()))
            a->setShortcut(it.value());
}

} // namespace qvx::shell
