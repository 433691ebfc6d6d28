/*
 * CommandBars: the main frame's tool bar and status bar: which commands the
 * tool bar shows and in which order, the commands' icons in the colours of
 * the current skin, and the record of both that is saved as "CommandBars2"
 * (the buttons, the user's shortcuts, whether the tool bar is shown).
 */
#ifndef QVX_SHELL_COMMAND_BARS_H
#define QVX_SHELL_COMMAND_BARS_H

#include "skin.h"

#include <QByteArray>
#include <QIcon>
#include <QList>
#include <QObject>

class QLabel;
class QMainWindow;
class QToolBar;

namespace qvx::shell {

class CommandTable;

class CommandBars : public QObject {
    Q_OBJECT
public:
    /* Adds the tool bar and the status bar to `frame`; the buttons are
     * the commands of `commands`, which must outlive the bars. The tool
     * bar starts with the buttons of the resources' tool bar and Home. */
    CommandBars(QMainWindow *frame, CommandTable &commands);

    QToolBar *tool_bar() const { return tool_bar_; }
    /* The commands that have icons: what the tool bar can show. */
    static QList<int> icon_commands();

    /* The tool bar's buttons in order (0: separator). Unknown commands and
     * doubled or trailing separators are left out. */
    QList<int> buttons() const { return buttons_; }
    void set_buttons(QList<int> buttons);

    /* The icon of command `id` in the colours of the current skin. */
    QIcon icon(int id) const;
    /* Draws every command's icon again in the colours of `skin`. */
    void set_skin(Skin skin);

    /* The record stored under "CommandBars2"; apply: false for a damaged
     * or foreign record (and nothing changes). */
    QByteArray record() const;
    bool apply(const QByteArray &record);

    /* Retitles the bars after a language change (the commands' texts are
     * already new). */
    void relocalise();

private:
    QMainWindow *frame_;
    CommandTable &commands_;
    QToolBar *tool_bar_ = nullptr;
    QList<int> buttons_;
    QList<QLabel *> status_labels_;
    Skin skin_ = Skin::Light;
};

} // namespace qvx::shell

#endif
