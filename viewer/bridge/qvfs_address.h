/*
 * The two forms of a package address.
 *
 * Users, panes, history and messages see "qvfs:" + package + ":" + path.
 * Inside the browser a page lives at "qvfh://p<N>/path": a host-syntax
 * scheme, so that the engine resolves relative links, style sheets, images
 * and url() references of a page against its directory, and keeps them in
 * the page's package. Each package part gets an opaque host id p<N> the
 * first time it is seen; the table lasts as long as the program.
 */
#ifndef QVX_BRIDGE_QVFS_ADDRESS_H
#define QVX_BRIDGE_QVFS_ADDRESS_H

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUrl>

/* The scheme of package addresses as users see them, and the internal one. */
inline constexpr char kQvfsScheme[] = "qvfs";
inline constexpr char kQvfhScheme[] = "qvfh";

class QvfsAddressMap {
public:
    /* The program-wide table. */
    static QvfsAddressMap &instance();

    /* "qvfs:pkg:/a/b.htm#x" -> qvfh://p1/a/b.htm#x. Escapes in the text are
     * decoded first, then it is split at its first and last colon; a "#"
     * starts the fragment, a "?" the query. An empty QUrl when the text is
     * not a package address that can be served. */
    QUrl to_internal(const QString &qvfs_url);

    /* qvfh://p1/a/b.htm -> "qvfs:pkg:/a/b.htm", with readable characters
     * (spaces and CJK decoded, "%" kept escaped). Any other URL comes back
     * as its display text; an unknown host gives an empty string. */
    QString to_visible(const QUrl &url) const;

    /* The "qvfs:" URL that the protocol handler receives for a request of
     * the engine: percent-encoded UTF-8, fragment dropped, query kept as
     * part of the in-package name. Empty for an unknown host. */
    QByteArray request_url(const QUrl &internal) const;
    /* The same with a bare package name looked for in the package folders
     * (package_names.h: the program directory, then the user's package
     * folder), as the handler is to open it. A few stat calls: not on the
     * user-interface thread. */
    QByteArray resolved_request_url(const QUrl &internal) const;

    /* Host id of a package part, made on first use. */
    QString host_for(const QString &package);
    /* Package part of a host id, or empty. */
    QString package_for(const QString &host) const;

private:
    QByteArray handler_url(const QUrl &internal, bool resolve) const;

    mutable QMutex mutex_;
    QHash<QString, QString> host_by_package_;
    QHash<QString, QString> package_by_host_;
};

#endif
