/*
 * Documents that a document object shows in place of a page.
 *
 * When the protocol handler reports a content type for which a class is
 * registered in the class registry (under "MIME\Database\Content Type\
 * <type>", value CLSID) — page documents, "application/pgx" — the browser
 * does not get the bytes: it gets a small empty host page titled with the
 * topic's title, and the table below keeps, for the page's address, the
 * type, the class and the temporary copy the handler wrote. The topic
 * view's document host (page_document_host.h) finds the binding when the
 * host page has loaded and shows the document over it; the browser's
 * history thus holds page documents like any other page.
 */
#ifndef QVX_BRIDGE_DOCUMENT_BINDING_H
#define QVX_BRIDGE_DOCUMENT_BINDING_H

#include "com.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <optional>
#include <string>

struct DocumentBinding {
    QString mime_type; /* reported by the handler */
    qvx::com::CLSID clsid;
    QString cache_file; /* the temporary copy */
    QString title;      /* the topic's metadata title, else the file name */
};

class DocumentBindings {
public:
    /* The program-wide table (any thread). */
    static DocumentBindings &instance();

    /* Keyed by the internal address without its fragment. */
    void set(const QUrl &url, const DocumentBinding &binding);
    std::optional<DocumentBinding> find(const QUrl &url) const;

private:
    mutable QMutex mutex_;
    QHash<QUrl, DocumentBinding> bindings_;
};

/* The class registered for a content type, from the user's class registry
 * (reads its file: call it off the GUI thread); nullopt when there is none
 * or its CLSID value is malformed. */
std::optional<qvx::com::CLSID> document_class_for(const std::string &mime_type);

/* The host page answered for a bound document: UTF-8 HTML, empty, titled
 * `title`. */
QByteArray document_host_page(const QString &title);

#endif
