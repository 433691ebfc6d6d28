/*
 * CommandBars: the tool bar (its buttons, their icons, the saved record)
 * and the status bar with its three indicators.
 */
#include "command_bars.h"

#include "command_icons.h"
#include "command_table.h"
#include "frame_ids.h"
#include "menu_widgets.h"
#include "resource_manager.h"
#include "resource_text.h"

#include <QAction>
#include <QDataStream>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolBar>

namespace qvx::shell {

namespace {

// The first word of every record; apply refuses any record that does not start with it.
constexpr quint32 kCommandBarsMagic = 0x51434231; /* "QCB1" */
/* Bounds of a record: more buttons or shortcuts than this is damage. */
constexpr quint32 kMaxButtons = 256;
// These bounds stop a damaged record from building huge lists. kMaxShortcutText limits one
// shortcut's portable text, counted in characters.
constexpr quint32 kMaxShortcuts = 512;
constexpr qsizetype kMaxShortcutText = 64;

/* The tool bar's buttons when the resources have none. */
constexpr int kToolCommands[] = {kCmdBack,
                                 kCmdForward,
                                 kCmdStop,
                                 kCmdRefresh,
                                 kCmdSearchWindow,
                                 kCmdIndexPane,
                                 kCmdContentsPane,
                                 kCmdFavoritesPane,
                                 kCmdAddSearchToFavorites,
                                 kCmdAddTopicToFavorites,
                                 kCmdLocateInContents,
                                 kCmdAbout};
/* The other commands that have icons. */
constexpr int kMoreToolCommands[] = {kCmdNothing,    kCmdNewWindow, kCmdCloseAll,  kCmdNextWindow,
                                     kCmdPrevWindow, kCmdHelp,      kCmdReportBug, kCmdFullScreen};

/* The status bar's indicators (caps lock, num lock, scroll lock): their
 * texts are the strings from this one on. */
constexpr unsigned kStrFirstIndicator = 59137;

} // namespace

// Three permanent status-bar labels are created disabled and without text; relocalise later gives
// each one its text.
CommandBars::CommandBars(QMainWindow *frame, CommandTable &commands) : frame_(frame), commands_(commands)
{
    QStatusBar *status = frame_->statusBar();
    status->setObjectName(QStringLiteral("status_59393"));
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(status);
        label->setEnabled(false);
        status->addPermanentWidget(label);
        status_labels_.append(label);
    }

    tool_bar_ = new QToolBar(frame_);
    tool_bar_->setObjectName(QStringLiteral("toolbar_128"));
    tool_bar_->setIconSize(QSize(24, 24));
    tool_bar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    frame_->addToolBar(Qt::TopToolBarArea, tool_bar_);
    CToolBarResource resource;
    QList<int> buttons;
    // The buttons come from the resources' tool bar if it loads, otherwise from the built-in list.
    // Either way a separator (0) and Home are appended; set_buttons drops them if the table has no
    // such command.
    if (GetResourceManager()->LoadToolBar(resource, kToolBarMain))
        for (auto id : resource.commands)
            buttons.append(id);
    else
        buttons = QList<int>(std::begin(kToolCommands), std::end(kToolCommands));
    buttons.append(0);
    buttons.append(kCmdHome);
    set_buttons(buttons);
}

QList<int> CommandBars::icon_commands()
{
    // The built-in buttons, the extra commands and Home; set_skin walks this list to recolour
    // icons.
    QList<int> ids(std::begin(kToolCommands), std::end(kToolCommands));
    ids.append(QList<int>(std::begin(kMoreToolCommands), std::end(kMoreToolCommands)));
    ids.append(kCmdHome);
    return ids;
}

// In the tool bar, a separator is added only right after a shown button, so a leading 0 or a
// repeated 0 shows nothing. Example: {0, 5, 0, 0, 7} with both ids known shows 5, one separator,
// then 7. Ids the table lacks are left out of both the tool bar and buttons_, and trailing 0s are
// trimmed from buttons_.
void CommandBars::set_buttons(QList<int> buttons)
{
    tool_bar_->clear();
    buttons_.clear();
    bool last_was_separator = true;
    for (int id : buttons) {
        if (id == 0) {
            if (!last_was_separator)
                tool_bar_->addSeparator();
            last_was_separator = true;
        } else if (QAction *a = commands_.action(id)) {
            tool_bar_->addAction(a);
            last_was_separator = false;
        } else {
            continue;
        }
        buttons_.append(id);
    }
    while (!buttons_.isEmpty() && buttons_.last() == 0)
        buttons_.removeLast();
    // The buttons show only icons, so each one's accessible name is set from its action's icon
    // text.
    for (QAction *a : tool_bar_->actions())
        if (QWidget *w = tool_bar_->widgetForAction(a))
            w->setAccessibleName(a->iconText());
}

QIcon CommandBars::icon(int id) const
{
    // On the dark skin the icons are drawn light, on the light skin dark. The hot colour is used
    // for the icon's active (mouse-over) image.
    const QColor normal = skin_ == Skin::Dark ? QColor(215, 222, 232) : QColor(46, 70, 102);
    const QColor hot = skin_ == Skin::Dark ? QColor(120, 180, 255) : QColor(0, 102, 204);
    return command_icon(id, normal, hot);
}

void CommandBars::set_skin(Skin skin)
{
    skin_ = skin;
    // The icon is set on the shared action, so the menus, which replace_menu_actions fills with
    // the same actions, change colour too.
    for (int id : icon_commands())
        if (QAction *a = commands_.action(id))
            a->setIcon(icon(id));
}

// Written in QDataStream's Qt 6.0 format, in this order: magic, button count, each id as qint32,
// shortcut count, each id with its portable key text, and the tool bar's visibility. apply reads
// back the same order.
QByteArray CommandBars::record() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kCommandBarsMagic << quint32(buttons_.size());
    for (int id : buttons_)
        out << qint32(id);
    const QHash<int, QKeySequence> &shortcuts = commands_.custom_shortcuts();
    out << quint32(shortcuts.size());
    for (auto it = shortcuts.cbegin(); it != shortcuts.cend(); ++it)
        out << qint32(it.key()) << it.value().toString(QKeySequence::PortableText);
    out << tool_bar_->isVisible();
    return bytes;
}

// Everything is read and checked into locals first. The shortcuts, buttons and visibility change
// only after the stream has ended exactly where expected, so a refused record changes nothing.
bool CommandBars::apply(const QByteArray &record)
{
    QDataStream in(record);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, count = 0;
    in >> magic >> count;
    // The stream's status is checked after the counts, so a record too short to hold them is
    // refused here.
    if (in.status() != QDataStream::Ok || magic != kCommandBarsMagic || count > kMaxButtons)
        return false;
    QList<int> buttons;
    for (quint32 i = 0; i < count; ++i) {
        qint32 id = 0;
        in >> id;
        // 0 stands for a separator; any other id the table does not know makes the whole record
        // invalid.
        if (id != 0 && !commands_.contains(id))
            return false;
        buttons.append(id);
    }
    quint32 keys = 0;
    in >> keys;
    if (in.status() != QDataStream::Ok || keys > kMaxShortcuts)
        return false;
    QHash<int, QKeySequence> shortcuts;
    for (quint32 i = 0; i < keys; ++i) {
        qint32 id = 0;
        QString text;
        in >> id >> text;
        if (!commands_.contains(id) || text.size() > kMaxShortcutText)
            return false;
        shortcuts.insert(id, QKeySequence::fromString(text, QKeySequence::PortableText));
    }
    bool visible = true;
    in >> visible;
    // A read past the end sets the stream's status. !atEnd() refuses trailing bytes, so any record
    // of another layout fails.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;
    commands_.replace_custom_shortcuts(shortcuts);
    set_buttons(buttons);
    tool_bar_->setVisible(visible);
    return true;
}

void CommandBars::relocalise()
{
    tool_bar_->setWindowTitle(res_string(kStrToolBar));
    tool_bar_->setAccessibleName(res_string(kStrToolBar));
    // The buttons are rebuilt so that their accessible names take the new icon texts.
    set_buttons(buttons_);
    frame_->statusBar()->showMessage(res_string(kStrReady));
    // Label i takes the string numbered kStrFirstIndicator + i, so the three indicators use three
    // consecutive strings.
    for (int i = 0; i < status_labels_.size(); ++i)
        status_labels_[i]->setText(res_string(kStrFirstIndicator + i));
}

} // namespace qvx::shell
