/*
 * The viewer's command line. The definitions of command_line.h.
 */
#include "command_line.h"

namespace qvx::shell {

namespace {

// Matches "/" or "-" followed by exactly `name`, in any case. Example: -embedding and /AUTOMATION
// match; --Embedding does not, since its rest is "-Embedding".
bool is_switch(const QString &token, const char *name)
{
    if (token.size() < 2 || (token[0] != u'/' && token[0] != u'-'))
        return false;
    return token.mid(1).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine line;
    // argc counts every token, token 0 included.
    line.argc = static_cast<int>(arguments.size());
    if (arguments.isEmpty())
        return line;
    // Token 0 is always taken as the mailslot name; a later --mailslot replaces it.
    line.mailslot = arguments[0];
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &token = arguments[i];
        if (token == QLatin1String("--help") || token == QLatin1String("-h")) {
            line.help = true;
        } else if (token == QLatin1String("--mailslot")) {
            // When --mailslot is the last token, the error is recorded, the mailslot stays token
            // 0, and parsing goes on.
            if (i + 1 >= arguments.size()) {
                line.error = QStringLiteral("--mailslot needs a name");
                continue;
            }
            line.mailslot = arguments[++i];
        } else if (token == QLatin1String("--new-instance")) {
            line.new_instance = true;
        } else if (is_switch(token, "Embedding") || is_switch(token, "Automation")) {
            line.embedding = true;
            line.show_splash = false;
        } else if (token.startsWith(QLatin1String("qvfs:"), Qt::CaseInsensitive)) {
            line.open_url = token;
        } else {
            line.ignored.append(token);
        }
    }
    return line;
}

QString command_line_help(const QString &program)
{
    return QStringLiteral("usage: %1 [--new-instance] [qvfs:PACKAGE:/PATH]\n"
                          "       %1 --mailslot \\\\.\\mailslot\\NAME [qvfs:PACKAGE:/PATH]\n"
                          "       (a launcher may also pass the mailslot name as the whole command line,\n"
                          "        in place of the program name)\n"
                          "\n"
                          "  qvfs:PACKAGE:/PATH    open this topic instead of the home page; when a\n"
                          "                        viewer of this user runs, it opens the topic and\n"
                          "                        comes to the front, and this start ends\n"
                          "  --new-instance        start a viewer of its own even when one runs\n"
                          "  --mailslot NAME       companion mode: take commands from the mailslot NAME;\n"
                          "                        the close box then only hides the window\n"
                          "  /Embedding, /Automation\n"
                          "                        start without a main window\n"
                          "  --help                this text\n")
        .arg(program);
}

QString companion_home_url(const QString &name)
{
    // The comparison is exact and case-sensitive. Every other name gets the other companion home
    // page.
    return QString::fromUtf8(name == QLatin1String(kKltMailslot) ? kKltHomeUrl : kOtherCompanionHomeUrl);
}

} // namespace qvx::shell
