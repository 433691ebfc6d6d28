/*
 * Documents that a document object shows in place of a page. The definitions
 * of document_binding.h.
 */
#include "document_binding.h"

#include "class_registry.h"

DocumentBindings &DocumentBindings::instance()
{
    // A function-local static is created once, even when first reached from several threads.
    static DocumentBindings table;
    return table;
}

void DocumentBindings::set(const QUrl &url, const DocumentBinding &binding)
{
    QMutexLocker lock(&mutex_);
    // The fragment is dropped, so "page#a" and "page" share one entry, and a later insert replaces
    // the earlier binding.
    bindings_.insert(url.adjusted(QUrl::RemoveFragment), binding);
}

std::optional<DocumentBinding> DocumentBindings::find(const QUrl &url) const
{
    QMutexLocker lock(&mutex_);
    auto it = bindings_.constFind(url.adjusted(QUrl::RemoveFragment));
    if (it == bindings_.constEnd())
        return std::nullopt;
    // The binding is returned as a copy made under the lock.
    return *it;
}

std::optional<qvx::com::CLSID> document_class_for(const std::string &mime_type)
{
    // An empty type returns early instead of querying the bare Content Type key.
    if (mime_type.empty())
        return std::nullopt;
    const std::string key = std::string(qvx::com::kClassesRoot) + "\\MIME\\Database\\Content Type\\" + mime_type;
    auto value = qvx::com::ClassRegistry().value(key, "CLSID");
    if (!value)
        return std::nullopt;
    return qvx::com::parse_guid(*value);
}

QByteArray document_host_page(const QString &title)
{
    // The title is HTML-escaped, so a title containing '<' or '&' stays text inside <title>.
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "<body style=\"margin:0;background:#fff\"></body></html>")
        .arg(title.toHtmlEscaped())
        .toUtf8();
}
