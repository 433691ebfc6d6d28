/*
 * Texts of the current resource manager as Qt strings, for every window of
 * the viewer. The definitions of resource_text.h.
 */
#include "resource_text.h"

#include "resource_manager.h"

#include <QRegularExpression>

QString res_string(unsigned id)
{
    std::string text;
    if (!GetResourceManager()->LoadString(text, id))
        return QString();
    return QString::fromStdString(text);
}

QString res_plain_string(unsigned id)
{
    QString text = res_string(id);
    const qsizetype cut = text.indexOf(QRegularExpression(QStringLiteral("[\\n\\t]")));
    if (cut >= 0)
        text.truncate(cut);
    text.remove(u'&');
    return text;
}
