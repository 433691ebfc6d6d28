/*
 * The viewer's command line.
 *
 * Token 0 (the program path when a shell starts the viewer) is taken as the
 * name of a mailslot: a launching program starts the viewer with a command
 * line made of that name alone. A program path is no mailslot name, so the
 * mailslot cannot be created and the viewer runs stand-alone.
 *
 * The later tokens:
 *   --mailslot NAME        the mailslot name, for launchers that keep the
 *                          program path in token 0
 *   qvfs:PACKAGE:/PATH     open this topic at start (instead of the home URL)
 *   /Embedding, -Embedding, /Automation, -Automation
 *                          start without a main window
 *   --help, -h             print the forms and exit
 * Anything else is reported as not understood and ignored.
 */
#ifndef QVX_SHELL_COMMAND_LINE_H
#define QVX_SHELL_COMMAND_LINE_H

#include <QString>
#include <QStringList>

namespace qvx::shell {

struct CommandLine {
    int argc = 0;
    QString mailslot;       /* token 0, or the name after --mailslot */
    QString open_url;       /* a "qvfs:" argument */
    bool embedding = false; /* "Embedding" or "Automation" */
    bool help = false;
    bool show_splash = true;   /* cleared by "Embedding" and "Automation" */
    bool new_instance = false; /* "--new-instance": never hand the address to a running viewer */
    QStringList ignored;       /* tokens not understood */
    QString error;             /* "--mailslot" without a name */

    static CommandLine parse(const QStringList &arguments);
};

/* The text --help prints. */
QString command_line_help(const QString &program);

/* The home pages, by how the viewer was started. */
inline constexpr char kDefaultHomeUrl[] = "qvfs:vx.qpk:/Orkan-VX/Orkan-VX_um/index.htm";
inline constexpr char kKltHomeUrl[] = "qvfs:klt.qpk:/KLT/index.htm";
inline constexpr char kOtherCompanionHomeUrl[] = "qvfs:Qbench.qpk:/Qbench/Qbench教程.pdf";
inline constexpr char kKltMailslot[] = "\\\\.\\mailslot\\klt";

/* The home URL for a created mailslot named `name` (compared exactly). */
QString companion_home_url(const QString &name);

} // namespace qvx::shell

#endif
