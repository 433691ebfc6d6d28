/*
 * Qt menus from loaded menu templates. The definitions of menu_widgets.h.
 */
#include "menu_widgets.h"

#include "window_styles.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace qvx::res {

namespace {

// Creates an action owned by owner; its data() and objectName "cmd_<n>" both carry the command
// number, which is how action_by_id finds it later.
QAction *make_action(const MenuItem &item, QObject *owner)
{
    auto *action = new QAction(caption_text(item.caption), owner);
    action->setData(static_cast<int>(item.id));
    action->setObjectName(QStringLiteral("cmd_%1").arg(item.id));
    const QString shortcut = caption_shortcut(item.caption);
    if (!shortcut.isEmpty()) {
        const QKeySequence keys = QKeySequence::fromString(shortcut, QKeySequence::PortableText);
        // When the shortcut text does not parse into a usable key (empty sequence or empty first
        // key), it is appended after a tab so it is displayed but triggers nothing; "Ctrl+O"
        // parses and is bound.
        if (keys.isEmpty() || keys[0] == QKeyCombination())
            action->setText(action->text() + QLatin1Char('\t') + shortcut); // shown, not bound
        else
            action->setShortcut(keys);
    }
    if (item.flags & (style::kMfGrayed | style::kMfDisabled))
        action->setEnabled(false);
    // Only checked items become checkable; unchecked items stay plain actions.
    if (item.flags & style::kMfChecked) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    return action;
}

} // namespace

QString caption_text(const std::string &caption)
{
    const QString text = QString::fromStdString(caption);
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    // For "&Open\tCtrl+O" this gives "&Open", and caption_shortcut gives "Ctrl+O"; without a tab
    // the whole caption is the text.
    return tab < 0 ? text : text.left(tab);
}

QString caption_shortcut(const std::string &caption)
{
    const QString text = QString::fromStdString(caption);
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    return tab < 0 ? QString() : text.mid(tab + 1).trimmed();
}

void fill_menu(QMenu *target, const std::vector<MenuItem> &items)
{
    for (const MenuItem &item : items) {
        if (item.is_popup()) {
            QMenu *sub = target->addMenu(caption_text(item.caption));
            // A disabled popup disables its whole submenu; its children are still filled
            // recursively.
            if (item.flags & (style::kMfGrayed | style::kMfDisabled))
                sub->setEnabled(false);
            fill_menu(sub, item.children);
        } else if (item.is_separator()) {
            target->addSeparator();
        } else {
            target->addAction(make_action(item, target));
        }
    }
}

void fill_menu_bar(QMenuBar *bar, const CMenu &menu)
{
    // The old menus may be the sender of the command that reloads the bar
    // (a language switch), so they go later; their commands go now.
    for (QAction *old : bar->findChildren<QAction *>())
        old->setObjectName(QString());
    for (QAction *old : bar->actions()) {
        bar->removeAction(old);
        // Only menus and actions the bar owns are deleted; others are merely taken off the bar.
        if (QMenu *sub = old->menu(); sub && sub->parent() == bar)
            sub->deleteLater();
        else if (old->parent() == bar)
            old->deleteLater();
    }
    for (const MenuItem &item : menu.items()) {
        if (item.is_popup()) {
            QMenu *sub = bar->addMenu(caption_text(item.caption));
            fill_menu(sub, item.children);
        } else if (item.is_separator()) {
            bar->addSeparator();
        } else {
            bar->addAction(make_action(item, bar));
        }
    }
}

QMenu *create_popup_menu(const MenuItem &popup, QWidget *parent)
{
    auto *menu = new QMenu(caption_text(popup.caption), parent);
    fill_menu(menu, popup.children);
    return menu;
}

QAction *action_by_id(QObject *root, int id)
{
    // A null root yields null.
    if (!root)
        return nullptr;
    const QString name = QStringLiteral("cmd_%1").arg(id);
    // findChildren searches recursively; the data() check skips same-named actions with another
    // number, and the first match wins.
    for (QAction *action : root->findChildren<QAction *>(name))
        if (action->data().toInt() == id)
            return action;
    return nullptr;
}

} // namespace qvx::res
