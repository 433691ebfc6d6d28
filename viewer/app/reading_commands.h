/*
 * CReadingCommands: the keys a reader expects in the topic windows, as
 * commands of the main frame (so they show in the menus, with their keys,
 * and in the Customize dialog):
 *
 *   Back / Forward        Alt+Left / Alt+Right, and Backspace in a topic
 *                         window (the frame's commands 32794 / 32795)
 *   Refresh               F5, and Ctrl+R (command 32806)
 *   text size             Ctrl+= (also Ctrl++) one level larger, Ctrl+-
 *                         one smaller, Ctrl+0 the default (the frame's text
 *                         size commands 32783-32787, so every topic window
 *                         follows)
 *   reopen closed topic   Ctrl+Shift+T: the last closed topic window comes
 *                         back at the address it showed
 *   address box           Ctrl+L: the focus in the active topic window's
 *                         address box, its text selected
 *   dark pages            on and off in the active topic window: its web
 *                         pages darkened, its page documents inverted
 *                         (each window starts as the skin says: on in the
 *                         dark skin)
 *
 * The keys written in the menus' captions are the commands' own (and the
 * Customize dialog may change them); the second keys (Backspace, Ctrl+R,
 * Ctrl++) are fixed.
 *
 * It also tells the reader, once per run of the program, how to turn page
 * copying on when Ctrl+C or a selection on a page finds it off (status bar).
 *
 * It follows the topic windows as the frame adds them to its MDI area.
 */
#ifndef QVX_SHELL_READING_COMMANDS_H
#define QVX_SHELL_READING_COMMANDS_H

#include <QList>
#include <QObject>
#include <QStringList>

class CChildFrame;
class CMainFrame;

class CReadingCommands : public QObject {
    Q_OBJECT
public:
    /* Commands of their own, and their strings (names and menu items). */
    enum Command : int {
        kCmdTextIncrease = 33120,
        kCmdTextDecrease = 33121,
        kCmdTextDefault = 33122,
        kCmdReopenTopic = 33123,
        kCmdFocusAddress = 33124,
        kCmdDarkPages = 33126,
    };
    /* "Copying from pages is off: turn it on in Tools > Options ..." */
    static constexpr unsigned kStrCopyOffHint = 33125;
    /* How long the hint stays in the status bar. */
    static constexpr int kHintMs = 15000;

    /* Adds the commands to `frame` (before its menus are made). */
    explicit CReadingCommands(CMainFrame *frame);

    /* The commands with keys, for the Customize dialog. */
    static QList<int> customizable();

    /* The addresses of the topic windows closed, the last closed last. */
    QStringList closed_topics() const { return closed_; }
    /* Opens the last closed topic again; false when none was closed. */
    bool reopen_last();
    /* Shows the copy hint unless it was shown in this run. */
    void copy_refused();
    bool copy_hint_shown() const { return hint_shown_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void step_text_size(int step);
    void focus_address();
    void follow(CChildFrame *frame);

    CMainFrame *frame_;
    QStringList closed_;
    bool hint_shown_ = false;
};

#endif
