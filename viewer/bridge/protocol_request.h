/*
 * One "qvfs:" request served through the protocol handler component, the
 * way the browser session drives it: make a handler through the class
 * factory, Start it with a sink that records the reports, Read until
 * S_FALSE, Terminate, release.
 */
#ifndef QVX_BRIDGE_PROTOCOL_REQUEST_H
#define QVX_BRIDGE_PROTOCOL_REQUEST_H

#include "com.h"

#include <QByteArray>
#include <QString>
#include <QVector>

struct ProtocolReport {
    enum Kind { kProgress, kData, kResult } kind = kProgress;
    uint32_t code = 0; /* BINDSTATUS_* code, BSCF_* flags, or the HRESULT */
    QString text;      /* progress text; for Data "progress/max" */
};

struct ProtocolResult {
    qvx::com::HRESULT start_result = qvx::com::E_FAIL;
    QVector<ProtocolReport> reports;
    QByteArray data;         /* every byte Read gave */
    QString mime_type;       /* reported by MIMETYPEAVAILABLE, else empty */
    QString cache_file;      /* reported by CACHEFILENAMEAVAILABLE */
    QByteArray content_type; /* for the reply; set by the caller (reply_content_type) */

    /* Served: Start succeeded and reported a successful result. */
    bool served() const;
};

/* Serves `url` (a "qvfs:" URL, percent-encoded UTF-8) with a handler made
 * by `factory`. */
ProtocolResult serve_protocol_request(qvx::com::IClassFactory *factory, const QByteArray &url);

/* The Content-Type for a reply: the reported type, else the type of the
 * path's extension as a browser judges it; text types get
 * "charset=utf-8" unless the content declares its own encoding. */
QByteArray reply_content_type(const QString &path, const QString &reported, const QByteArray &data);

/* The page that answers a request whose package stayed locked by another
 * program: UTF-8 HTML, in Chinese and English, naming the package and
 * offering to load the page again. */
QByteArray package_busy_page(const QString &package);

#endif
