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
 * register_url_schemes() must run before the QApplication exists.
 */
#ifndef QVX_BRIDGE_PROTOCOL_BRIDGE_H
#define QVX_BRIDGE_PROTOCOL_BRIDGE_H

#include "com.h"
#include "protocol_request.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QWebEngineUrlSchemeHandler>

#include <memory>

class QWebEngineProfile;
class QWebEngineUrlRequestJob;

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

private:
    void reply(QWebEngineUrlRequestJob *job, const QUrl &url, const ProtocolResult &result);

    qvx::com::IClassFactory *factory_; /* held by the bridge */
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

    qvx::com::IClassFactory *factory() const { return factory_.get(); }
    QString library_path() const { return library_path_; }

private:
    QString library_path_;
    qvx::com::ComPtr<qvx::com::IClassFactory> factory_;
    QPointer<QWebEngineProfile> profile_;
    std::unique_ptr<QvfhSchemeHandler> qvfh_handler_;
    std::unique_ptr<QvfsRedirectHandler> qvfs_handler_;
};

#endif
