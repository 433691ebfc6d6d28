/*
 * The two forms of a package address. The definitions of qvfs_address.h.
 */
#include "qvfs_address.h"

#include "package_names.h"
#include "qvfs_split.h"

#include <QMutexLocker>

namespace {

/* Escapes a package part so that decoding gives it back unchanged. */
QString escape_percent(const QString &text)
{
    // Only '%' is escaped, because the visible form is decoded later and other characters come
    // back unchanged.
    QString out = text;
    return out.replace(QLatin1Char('%'), QLatin1String("%25"));
}

} // namespace

QvfsAddressMap &QvfsAddressMap::instance()
{
    static QvfsAddressMap map;
    return map;
}

// Hosts are handed out as "p1", "p2" and so on, in the order packages are first seen. They stay
// unique because no entry is ever removed, and the mutex guards the two maps, which are read from
// worker threads as well.
QString QvfsAddressMap::host_for(const QString &package)
{
    QMutexLocker lock(&mutex_);
    auto it = host_by_package_.constFind(package);
    if (it != host_by_package_.constEnd())
        return *it;
    QString host = QStringLiteral("p%1").arg(host_by_package_.size() + 1);
    host_by_package_.insert(package, host);
    package_by_host_.insert(host, package);
    return host;
}

QString QvfsAddressMap::package_for(const QString &host) const
{
    QMutexLocker lock(&mutex_);
    // The host is lowercased before lookup. The hosts this map makes are already lowercase, so a
    // host written in any letter case still finds its package.
    return package_by_host_.value(host.toLower());
}

QUrl QvfsAddressMap::to_internal(const QString &qvfs_url)
{
    if (!qvfs_url.startsWith(QLatin1String("qvfs:"), Qt::CaseInsensitive))
        return {};
    QString text = qvfs_url;
    QString fragment;
    bool has_fragment = false;
    // The fragment is removed before splitting, because the handler is never given one; it is put
    // back on the internal URL afterwards.
    if (int hash = text.indexOf(QLatin1Char('#')); hash >= 0) {
        fragment = text.mid(hash + 1);
        text.truncate(hash);
        has_fragment = true;
    }
    /* Split exactly as the handler splits the URL it is handed. */
    const auto parts = qvx::platform::split_qvfs_url(text.toUtf8().toStdString());
    if (!parts)
        return {};
    QString package = QString::fromStdString(parts->package);
    QString path = QString::fromStdString(parts->path);
    // Host-syntax URLs need an absolute path, so a package path without a leading '/' gets one.
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    QString query;
    bool has_query = false;
    // A query only shows up after splitting, inside the package path. It is moved to the URL's
    // query so that relative references resolve against the path alone.
    if (int q = path.indexOf(QLatin1Char('?')); q >= 0) {
        query = path.mid(q + 1);
        path.truncate(q);
        has_query = true;
    }
    QUrl url;
    url.setScheme(QString::fromLatin1(kQvfhScheme));
    url.setHost(host_for(package));
    url.setPath(path, QUrl::DecodedMode);
    if (has_query)
        url.setQuery(query, QUrl::DecodedMode);
    if (has_fragment)
        url.setFragment(fragment);
    return url;
}

QString QvfsAddressMap::to_visible(const QUrl &url) const
{
    // Addresses of other schemes are shown unchanged. A qvfh host this map never made gives an
    // empty string.
    if (url.scheme() != QLatin1String(kQvfhScheme))
        return url.toDisplayString();
    QString package = package_for(url.host());
    if (package.isEmpty())
        return {};
    QString out = QStringLiteral("qvfs:") + escape_percent(package) + QLatin1Char(':') + url.path(QUrl::PrettyDecoded);
    if (url.hasQuery())
        out += QLatin1Char('?') + url.query(QUrl::PrettyDecoded);
    if (url.hasFragment())
        out += QLatin1Char('#') + url.fragment(QUrl::PrettyDecoded);
    return out;
}

QByteArray QvfsAddressMap::request_url(const QUrl &internal) const { return handler_url(internal, false); }

QByteArray QvfsAddressMap::resolved_request_url(const QUrl &internal) const { return handler_url(internal, true); }

QByteArray QvfsAddressMap::handler_url(const QUrl &internal, bool resolve) const
{
    QString package = package_for(internal.host());
    if (package.isEmpty())
        return {};
    // When `resolve` is true, the package name is replaced by what qvx::topics::package_file
    // returns for it.
    if (resolve)
        package = QString::fromStdString(qvx::topics::package_file(package.toStdString()));
    // '/' and '\' in the package stay literal, and every other reserved character is
    // percent-encoded. The query is attached as an escaped "%3F" rather than a literal '?'.
    QByteArray out = "qvfs:" + QUrl::toPercentEncoding(package, "/\\") + ':' +
        internal.path(QUrl::FullyEncoded).toUtf8();
    if (internal.hasQuery())
        out += "%3F" + internal.query(QUrl::FullyEncoded).toUtf8();
    return out;
}
