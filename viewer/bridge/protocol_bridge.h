/*
 * The browser's link to the "qvfs:" protocol handler component.
 *
 * start(): loads liblinkbridge.so from the program directory and calls its
 * DllRegisterServer, then gets the class factory of CVXUrlProtocol through
 * the class registry and the loader. install(): makes the browser profile
 * serve the internal scheme "qvfh" through that factory, and the scheme
 * "qvfs" by redirecting to the internal address. stop(): removes both
 * handlers, releases the factory and calls DllUnregisterServer.
 *
 * A document (the page of a window or of a frame) that cannot be served is
 * answered with the page set by set_missing_page: at its own address, the
 * tip page (when that can be served) under a notice naming the package and
 * the path that were looked for, else the page made for the failure. Style sheets, pictures and other requests that fail stay
 * failures. Documents are told from the rest by a request header that the
 * bridge's interceptor on the profile sets (kDocumentHeader).
 *
 * Pages are documents from outside: install() also makes the profile block
 * every request for "file:" and for network addresses (http, https, ws,
 * wss, ftp) whoever makes it, and turns off the engine's own ways out:
 * windows opened by script without a user's gesture and local content
 * reading files or remote addresses. The schemes are declared without
 * local access. (The engine of this Qt gives a scheme handler no way to
 * add response headers, so no Content-Security-Policy header is sent; the
 * interceptor is what enforces the rule.)
 *
 * register_url_schemes() must run before the QApplication exists.
 */
#ifndef QVX_BRIDGE_PROTOCOL_BRIDGE_H
#define QVX_BRIDGE_PROTOCOL_BRIDGE_H

#include "com.h"
#include "protocol_request.h"

#include <QObject>
#include <QUrl>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QWebEngineUrlSchemeHandler>

#include <functional>
#include <memory>

class QWebEngineProfile;
class QWebEngineUrlRequestJob;
class PageRequestInterceptor;

/* The request header that marks a document request ("1"). */
inline constexpr char kDocumentHeader[] = "X-Qvx-Document";

/* What answers a document that cannot be served. All are called on the
 * thread of the bridge, when a document fails. */
struct MissingPage {
    /* The "qvfs:" URL of the page to show instead; empty: none. */
    std::function<QString()> tip_url;
    /* A UTF-8 HTML page naming `package` and `path`. */
    std::function<QByteArray(const QString &package, const QString &path)> page;
    /* An HTML fragment naming `package` and `path`, put above the tip
     * page's content; empty: the browser is sent to the tip page instead. */
    std::function<QByteArray(const QString &package, const QString &path)> notice;
};

/* The tip page `page` as it is served at the address of a document that
 * failed: `notice` right after the opening <body> tag (at the start when
 * there is none) and, first in <head>, a <base> with `base_href` (so that
 * the tip page's style sheets, pictures and links resolve as at its own
 * address) and a policy that runs none of its scripts (it is served under
 * another package's origin). `notice` is ASCII, so the page's own
 * character set does not matter; `base_href` is escaped here. */
QByteArray page_with_notice(const QByteArray &page, const QByteArray &notice, const QByteArray &base_href);

/* True for the schemes whose requests the profile blocks ("file", "http",
 * "https", "ws", "wss", "ftp", "filesystem"; any letter case). */
bool is_blocked_request_scheme(const QString &scheme);

/* Declares the schemes "qvfh" (host syntax: relative references resolve as
 * on any web server) and "qvfs" to the engine. */
void register_url_schemes();

/* Answers requests for qvfh:// addresses through the handler component.
 * Each request is served on a worker thread, so that a package held by
 * another program (which the handler waits for, within its limit) never
 * stops the window; the answer is given to the engine's job on the thread
 * of the handler object. A package that stayed busy is answered with a
 * page that says so. */
class QvfhSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    QvfhSchemeHandler(qvx::com::IClassFactory *factory, QObject *parent);
    /* Waits for the requests still being served. */
    ~QvfhSchemeHandler() override;
    void requestStarted(QWebEngineUrlRequestJob *job) override;
    void set_missing_page(MissingPage missing) { missing_ = std::move(missing); }

private:
    struct Answer;
    void reply(QWebEngineUrlRequestJob *job, const QUrl &url, const Answer &answer);
    void reply_missing(QWebEngineUrlRequestJob *job, const QUrl &url);

    qvx::com::IClassFactory *factory_; /* held by the bridge */
    MissingPage missing_;
    /* A failed document of another package than the tip page's goes to the
     * tip page at its own address (whose style sheets and pictures a page of
     * that other package may not load); the notice naming what was looked
     * for waits here for the tip page's request. User-interface thread. */
    QUrl notice_for_;
    QByteArray pending_notice_;
    /* The handler's own workers, not the application's pool: a page's
     * requests must not wait behind a search, nor a search behind a package
     * that is busy for seconds. The destructor waits for them, and
     * ProtocolBridge::stop() destroys the handler before it releases the
     * handler library, so no request is served after that. */
    QThreadPool workers_;
};

/* Answers "qvfs:" requests (absolute package links inside pages) with a
 * redirect to the internal address. */
class QvfsRedirectHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override;
};

class ProtocolBridge : public QObject {
    Q_OBJECT
public:
    explicit ProtocolBridge(QObject *parent = nullptr);
    ~ProtocolBridge() override;

    /* Registers the handler library of `program_dir` and gets its class
     * factory. False when the library or its class is not available (then
     * package pages do not load). */
    bool start(const QString &program_dir);
    bool install(QWebEngineProfile *profile);
    void stop();
    /* What answers documents that cannot be served (see above); without
     * it they fail. */
    void set_missing_page(std::function<QString()> tip_url,
                          std::function<QByteArray(const QString &package, const QString &path)> page,
                          std::function<QByteArray(const QString &package, const QString &path)> notice = {});

    qvx::com::IClassFactory *factory() const { return factory_.get(); }
    QString library_path() const { return library_path_; }

private:
    QString library_path_;
    qvx::com::ComPtr<qvx::com::IClassFactory> factory_;
    QPointer<QWebEngineProfile> profile_;
    std::unique_ptr<QvfhSchemeHandler> qvfh_handler_;
    std::unique_ptr<QvfsRedirectHandler> qvfs_handler_;
    std::unique_ptr<PageRequestInterceptor> marker_;
    MissingPage missing_;
};

#endif
