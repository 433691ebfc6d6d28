/*
 * CompanionLink: the main frame's link to the program that launched it as
 * a companion (an IDE): the mailslot of the command channel, polled once a
 * second for at most one message, and the rule for closing a companion.
 *
 * A message becomes a signal the frame answers: show a command's pane or
 * window, look up a keyword, run a search, close. While the index is
 * rebuilt nothing is read (the messages wait in the mailslot). Once the
 * channel is closed ("CLOSE" or a failed read) it is never read again.
 */
#ifndef QVX_SHELL_COMPANION_LINK_H
#define QVX_SHELL_COMPANION_LINK_H

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace qvx::platform {
class MailslotServer;
}

namespace qvx::shell {

class CompanionLink : public QObject {
    Q_OBJECT
public:
    /* `mailslot` (null: none) must outlive the link; `busy` says whether
     * reading waits (an index rebuild runs). Polling starts at once when
     * the mailslot is open. */
    CompanionLink(qvx::platform::MailslotServer *mailslot, std::function<bool()> busy);

    /* The viewer is a companion while its mailslot is open. */
    bool active() const;
    /* A companion's window only hides when it is closed, unless the close
     * carries the close marker or the window is hidden already. */
    bool hides_on_close(bool close_marker, bool visible) const { return active() && !close_marker && visible; }

    /* One tick: at most one message of the channel, unless reading waits
     * or the channel is closed. */
    void poll();
    /* Polls no more (the frame is going). */
    void stop() { timer_.stop(); }

signals:
    /* The launcher ended the channel: close the viewer for good. */
    void close_requested();
    /* Run frame command `id` (it shows a pane or the search window). */
    void command_requested(int id);
    void keyword_requested(const QString &text);
    void search_requested(const QString &text);

private:
    qvx::platform::MailslotServer *mailslot_;
    std::function<bool()> busy_;
    QTimer timer_;
};

} // namespace qvx::shell

#endif
