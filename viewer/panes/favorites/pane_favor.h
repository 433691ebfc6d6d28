/*
 * CPaneFavor: the favorites pane (pane 136): tool bar 136 (16 x 15 buttons:
 * move up 32791, move down 32790, rename 32792, delete 32788) across the
 * top, the favorites tree (favor_tree_ctrl.h) below it.
 *
 * The pane talks to the main frame by signals: open_topic and
 * full_text_search for a click on an entry, favorites_back with the whole
 * list for the settings store.
 * The list goes back after every change (add, move, rename, delete), so a
 * program that dies keeps every favorite the user added, and once more when
 * the pane is destroyed.
 *
 * A right-button press on the tree selects the item under the pointer (or
 * keeps the selected one) and opens the first submenu of menu 136 there;
 * with neither, nothing opens. The commands are enabled as the selection
 * allows (favor_tree_ctrl.h).
 */
#ifndef QVX_VIEWER_FAVORITES_PANE_FAVOR_H
#define QVX_VIEWER_FAVORITES_PANE_FAVOR_H

#include "favor_tree_ctrl.h"
#include "favorite_record.h"

#include <QHash>
#include <QIcon>
#include <QWidget>

class QAction;
class QMenu;
class QToolBar;

class CPaneFavor : public QWidget {
    Q_OBJECT
public:
    static constexpr unsigned kMenu = 136;
    static constexpr unsigned kToolBar = 136;
    static constexpr int kCmdDelete = 32788;
    static constexpr int kCmdMoveDown = 32790;
    static constexpr int kCmdMoveUp = 32791;
    static constexpr int kCmdRename = 32792;
    /* The tool bar's order when the resources have no tool bar 136. */
    static constexpr int kCommands[4] = {kCmdMoveUp, kCmdMoveDown, kCmdRename, kCmdDelete};

    explicit CPaneFavor(QWidget *parent = nullptr);
    /* Sends the list back (favorites_back) one last time. */
    ~CPaneFavor() override;

    /* The store's records (CMruFile::take_favorites), in their order. */
    void fill(qvx::FavoriteList records) { tree_->fill(std::move(records)); }
    /* Add a favorite topic or search; false when it was refused
     * (favor_tree_ctrl.h). A change sends the list back. */
    bool add_topic(const QString &name, const QString &url) { return tree_->add_topic(name, url); }
    bool add_search(const QString &name, const QString &form) { return tree_->add_search(name, form); }
    qvx::FavoriteList favorites() const { return tree_->favorites(); }

    CFavorTreeCtrl *tree() const { return tree_; }
    QToolBar *tool_bar() const { return tool_bar_; }
    QAction *command(int id) const { return commands_.value(id); }
    /* The context menu (the first submenu of menu 136). */
    QMenu *context_menu() const { return menu_; }
    /* Opens the context menu for viewport position `pos` of the tree, as a
     * right-button press there does; false when no item is there or
     * selected (nothing opens). */
    bool open_context_menu(const QPoint &pos);

    /* Enables the commands as the selection allows. */
    void update_commands();
    /* Icons of the tool bar's commands (the frame's icon set). */
    void set_command_icon(int id, const QIcon &icon);
    /* Texts of the tree, the tool bar and the menu from the current
     * resources. */
    void relocalise();

signals:
    void open_topic(const QString &url, bool new_window);
    void full_text_search(const QString &form);
    void favorites_back(const qvx::FavoriteList &list);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void run(int id);
    void build_menu();

    CFavorTreeCtrl *tree_;
    QToolBar *tool_bar_;
    QMenu *menu_ = nullptr;
    QHash<int, QAction *> commands_;
};

#endif
