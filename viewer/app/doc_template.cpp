/*
 * Document templates: how each kind of MDI child (search window, topic
 * window) is made, and the names their template strings give. The
 * definitions of doc_template.h.
 */
#include "doc_template.h"

#include <QStringList>

QString CDocTemplate::document_name() const
{
    const QStringList fields = string_.split(u'\n');
    return fields.size() > 1 ? fields[1] : QString();
}

CDocTemplate *CDocTemplateList::FindDocTemplate(const QString &name) const
{
    for (const auto &tpl : templates_)
        if (tpl->document_name() == name)
            return tpl.get();
    return nullptr;
}
