/*
 * CPaneFavor: the favorites pane's tool bar and tree, and the signals that
 * open an entry or send the list back.
 */
#include "pane_favor.h"

#include "menu_widgets.h"
#include "resource_manager.h"
#include "resource_text.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

// The order matters: the commands must exist before relocalise(), which indexes commands_ by id
// and creates menu_ through build_menu(). open_context_menu() and contextMenuEvent() dereference
// menu_ without a check, so they rely on this constructor having run relocalise().
CPaneFavor::CPaneFavor(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pane_favor"));
    tool_bar_ = new QToolBar(this);
    tool_bar_->setObjectName(QStringLiteral("toolbar_%1").arg(kToolBar));
    tool_bar_->setIconSize(QSize(16, 15));
    tool_bar_->setMovable(false);
    tool_bar_->setFloatable(false);
    tool_bar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tree_ = new CFavorTreeCtrl(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tool_bar_);
    layout->addWidget(tree_, 1);

    // Each command gets one action, keyed by its id. The id is also kept in the action's data() so
    // relocalise() can map the action back to its string resource, and every trigger goes through
    // run().
    for (int id : kCommands) {
        auto *a = new QAction(this);
        a->setObjectName(QStringLiteral("cmd_%1").arg(id));
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, id] { run(id); });
        commands_.insert(id, a);
    }
    relocalise();

    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree_, &QWidget::customContextMenuRequested, this, &CPaneFavor::open_context_menu);
    connect(tree_, &QTreeWidget::currentItemChanged, this, &CPaneFavor::update_commands);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &CPaneFavor::update_commands);
    connect(tree_, &CFavorTreeCtrl::open_topic, this, &CPaneFavor::open_topic);
    connect(tree_, &CFavorTreeCtrl::full_text_search, this, &CPaneFavor::full_text_search);
    // Every change in the tree re-evaluates the enabled states and sends the whole list, so the
    // settings store never lags behind an edit.
    connect(tree_, &CFavorTreeCtrl::changed, this, [this] {
        update_commands();
        emit favorites_back(tree_->favorites());
    });
    // This sets the starting enabled state, before any item is current.
    update_commands();
}

// The tree is a child widget and is deleted only in ~QWidget, after this body, so it can still be
// read here.
CPaneFavor::~CPaneFavor() { emit favorites_back(tree_->favorites()); }

void CPaneFavor::run(int id)
{
    // The states are refreshed before the check, so a trigger that arrives with a stale enabled
    // flag is measured against the selection as it is now.
    update_commands();
    if (!commands_.value(id)->isEnabled())
        return;
    switch (id) {
    case kCmdMoveUp:
        tree_->move_up();
        break;
    case kCmdMoveDown:
        tree_->move_down();
        break;
    case kCmdRename:
        tree_->rename();
        break;
    case kCmdDelete:
        tree_->delete_selected();
        break;
    default:
        break;
    }
}

void CPaneFavor::update_commands()
{
    // Rename and delete share the same condition, can_edit().
    commands_[kCmdMoveUp]->setEnabled(tree_->can_move_up());
    commands_[kCmdMoveDown]->setEnabled(tree_->can_move_down());
    commands_[kCmdRename]->setEnabled(tree_->can_edit());
    commands_[kCmdDelete]->setEnabled(tree_->can_edit());
}

void CPaneFavor::set_command_icon(int id, const QIcon &icon)
{
    // value() gives null for an id that has no action, so an unknown id is ignored.
    if (QAction *a = commands_.value(id))
        a->setIcon(icon);
}

void CPaneFavor::build_menu()
{
    // The menu is created once. Later calls only refill it, so the pointer that context_menu()
    // hands out stays valid across language changes.
    if (!menu_) {
        menu_ = new QMenu(this);
        menu_->setObjectName(QStringLiteral("menu_%1").arg(kMenu));
        connect(menu_, &QMenu::aboutToShow, this, &CPaneFavor::update_commands);
    }
    menu_->clear();
    CMenu menu;
    // When the menu resource does not load or has no first submenu, popup is null and the menu
    // gets only the fallback actions added below.
    const qvx::res::MenuItem *popup = GetResourceManager()->LoadMenu(menu, kMenu) ? menu.sub_menu(0) : nullptr;
    if (popup) {
        menu_->setTitle(qvx::res::caption_text(popup->caption));
        for (const qvx::res::MenuItem &item : popup->children) {
            if (item.is_separator()) {
                menu_->addSeparator();
            } else if (QAction *a = commands_.value(item.id)) {
                a->setText(qvx::res::caption_text(item.caption));
                menu_->addAction(a);
            }
        }
    }
    // Every command stays reachable from the menu. For example, a resource that lists only move up
    // and delete gets move down and rename appended after them, in kCommands order.
    for (int id : kCommands) /* whatever the resources left out */
        if (!menu_->actions().contains(commands_[id]))
            menu_->addAction(commands_[id]);
}

void CPaneFavor::relocalise()
{
    // Texts come from the string resource with the command's own id; build_menu() may then replace
    // the text with the menu's caption.
    for (int id : kCommands) {
        QAction *a = commands_[id];
        a->setText(res_plain_string(id));
        a->setToolTip(res_plain_string(id));
    }
    build_menu();
    tool_bar_->clear();
    CToolBarResource bar;
    QList<int> buttons;
    // The resource's tool bar gives the button order, with id 0 standing for a separator and
    // unknown ids skipped. Without that resource, the buttons follow kCommands.
    if (GetResourceManager()->LoadToolBar(bar, kToolBar))
        for (std::uint16_t id : bar.commands)
            buttons.append(id);
    else
        buttons = QList<int>(std::begin(kCommands), std::end(kCommands));
    for (int id : buttons) {
        if (id == 0)
            tool_bar_->addSeparator();
        else if (QAction *a = commands_.value(id))
            tool_bar_->addAction(a);
    }
    // The icon text is set explicitly from the plain string, so it does not follow a text that
    // build_menu() replaced with a menu caption.
    for (QAction *a : std::as_const(commands_))
        a->setIconText(res_plain_string(a->data().toInt()));
    tree_->relocalise();
}

bool CPaneFavor::open_context_menu(const QPoint &pos)
{
    // pos is in the tree's viewport coordinates. With no item under it, the current item is used
    // instead.
    QTreeWidgetItem *item = tree_->itemAt(pos);
    if (!item)
        item = tree_->currentItem();
    if (!item)
        return false;
    tree_->setCurrentItem(item);
    update_commands();
    // The position is mapped from the viewport, not from the tree, because that is the widget pos
    // is relative to.
    menu_->popup(tree_->viewport()->mapToGlobal(pos));
    return true;
}

void CPaneFavor::contextMenuEvent(QContextMenuEvent *event)
{
    // This path is for a context menu request on the pane itself, which has no item position, so
    // only the current item counts. With no current item, the event is left unaccepted and goes on
    // to the parent.
    if (QTreeWidgetItem *item = tree_->currentItem()) {
        tree_->setCurrentItem(item);
        update_commands();
        menu_->popup(event->globalPos());
        event->accept();
    }
}
