/*
 * CReadingCommands: the reading keys as frame commands, their key filter on
 * the topic windows, reopening the last closed topic and text-size steps.
 */
#include "reading_commands.h"

#include "child_frame.h"
#include "frame_ids.h"
#include "main_frame.h"
#include "qvx_view.h"
#include "resource_text.h"

#include <QAction>
#include <QChildEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QShortcut>
#include <QStatusBar>

using namespace qvx::shell;

namespace {

/* Closed topics remembered for Ctrl+Shift+T. */
constexpr qsizetype kClosedKept = 20;

} // namespace

CReadingCommands::CReadingCommands(CMainFrame *frame) : QObject(frame), frame_(frame)
{
    setObjectName(QStringLiteral("reading_commands"));
    auto has_view = [frame] { return frame->active_view() != nullptr; };
    frame->add_command(
        kCmdTextIncrease, [this] { step_text_size(1); },
        [frame] { return frame->active_view() && frame->active_view()->text_size() < 4; });
    frame->add_command(
        kCmdTextDecrease, [this] { step_text_size(-1); },
        [frame] { return frame->active_view() && frame->active_view()->text_size() > 0; });
    frame->add_command(
        kCmdTextDefault, [this] { step_text_size(0); }, has_view);
    frame->add_command(
        kCmdReopenTopic, [this] { reopen_last(); }, [this] { return !closed_.isEmpty(); });
    frame->add_command(
        kCmdFocusAddress, [this] { focus_address(); }, has_view);
    frame->add_command(
        kCmdDarkPages,
        [frame] {
            if (CQVXView *view = frame->active_view())
                view->set_dark_pages(!view->dark_pages());
        },
        has_view, [frame] { return frame->active_view() && frame->active_view()->dark_pages(); });
    // The dark-pages command is not in this list, so only its menu entry and its own key reach it.
    for (int id : {kCmdTextIncrease, kCmdTextDecrease, kCmdTextDefault, kCmdReopenTopic, kCmdFocusAddress})
        frame->addAction(frame->command(id)); /* the keys work while the menus are rebuilt */

    /* The second keys. */
    const std::pair<QKeySequence, int> second[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_R), kCmdRefresh},
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), kCmdTextIncrease},
    };
    // Each second key is a QShortcut on the frame that calls run_command with the same id, so it
    // acts exactly as the command it doubles. The `id = id` init-capture copies the value into the
    // lambda.
    for (const auto &[keys, id] : second) {
        auto *shortcut = new QShortcut(keys, frame);
        connect(shortcut, &QShortcut::activated, frame, [frame, id = id] { frame->run_command(id); });
    }

    // MDI sub-windows are children of the area's viewport, so its ChildAdded events show each
    // topic window as it arrives.
    frame->mdi_area()->viewport()->installEventFilter(this);
}

// Back, Forward and Refresh are the frame's own commands, listed here beside this class's keyed
// ones; dark pages has no key and is left out.
QList<int> CReadingCommands::customizable()
{
    return {kCmdBack,         kCmdForward,     kCmdRefresh,     kCmdTextIncrease,
            kCmdTextDecrease, kCmdTextDefault, kCmdReopenTopic, kCmdFocusAddress};
}

bool CReadingCommands::eventFilter(QObject *watched, QEvent *event)
{
    /* A window the frame adds to its MDI area. */
    if (event->type() == QEvent::ChildAdded)
        if (auto *frame = qobject_cast<CChildFrame *>(static_cast<QChildEvent *>(event)->child()))
            follow(frame);
    // The filter never consumes an event; every event goes on to its target.
    return QObject::eventFilter(watched, event);
}

void CReadingCommands::follow(CChildFrame *frame)
{
    // The property marks a frame already followed, so a frame added twice does not get a second
    // Backspace shortcut or duplicate connections.
    if (frame->property("reading_followed").toBool())
        return;
    frame->setProperty("reading_followed", true);
    /* Backspace goes back while the focus is in the topic window (text
     * fields keep it for themselves). */
    auto *back = new QShortcut(QKeySequence(Qt::Key_Backspace), frame->view());
    // WidgetWithChildrenShortcut fires only while the focus is inside the view or its children.
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, frame_, [this] { frame_->run_command(kCmdBack); });
    connect(frame, &CChildFrame::document_closing, this, [this](CChildFrame *closing) {
        const QString url = closing->view()->document_url();
        if (url.isEmpty() || url == QLatin1String("about:blank"))
            return;
        // Removing before appending moves a topic closed again to the end instead of listing it
        // twice. With 20 kept, closing a 21st drops the oldest.
        closed_.removeAll(url);
        closed_.append(url);
        if (closed_.size() > kClosedKept)
            closed_.removeFirst();
    });
    connect(frame->view(), &CQVXView::copy_refused, this, &CReadingCommands::copy_refused);
}

bool CReadingCommands::reopen_last()
{
    if (closed_.isEmpty())
        return false;
    /* A window of its own, even when another shows the same address. */
    const QString url = closed_.takeLast();
    // takeLast removes the address, so repeated reopens walk back through the closed topics.
    frame_->new_topic_window()->view()->navigate(url);
    // The list may now be empty, so the commands' enabled state is refreshed.
    frame_->update_commands();
    return true;
}

void CReadingCommands::copy_refused()
{
    // The hint is shown at most once for the life of this object; later refusals are ignored.
    if (hint_shown_)
        return;
    hint_shown_ = true;
    frame_->statusBar()->showMessage(res_plain_string(kStrCopyOffHint), kHintMs);
}

void CReadingCommands::step_text_size(int step)
{
    CQVXView *view = frame_->active_view();
    if (!view)
        return;
    // Step 0 picks the view's default level. Otherwise the current size moves by one and is
    // clamped: size 4 with +1 stays 4, size 0 with -1 stays 0.
    const int level = step == 0 ? CQVXView::kDefaultTextSize : qBound(0, view->text_size() + step, 4);
    // Levels map to descending ids, with level 2 running kCmdTextSmallest - 2. Running the frame's
    // command changes the size through the frame's own text-size command.
    frame_->run_command(kCmdTextSmallest - level);
}

void CReadingCommands::focus_address()
{
    if (CQVXView *view = frame_->active_view()) {
        QLineEdit *edit = view->address_box()->lineEdit();
        // Selecting all after taking focus lets the first keystroke replace the whole address.
        edit->setFocus(Qt::ShortcutFocusReason);
        edit->selectAll();
    }
}
