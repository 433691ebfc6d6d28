/*
 * Connects the web engine to the handler component's class factory. register_url_schemes declares
 * both schemes to the engine. ProtocolBridge::start registers the library and gets the factory,
 * install puts a QvfhSchemeHandler and a QvfsRedirectHandler on a profile, and stop undoes both
 * steps in reverse order. A qvfh request is mapped back to its qvfs address, served through the
 * factory by serve_protocol_request and answered from an in-memory buffer. A qvfs request is only
 * redirected to its internal qvfh address. install needs a successful start, because it refuses to
 * run without a factory.
 */
#include "protocol_bridge.h"

#include "linkbridge.h"
#include "loader.h"
#include "protocol_request.h"
#include "qvfs_address.h"

#include <QBuffer>
#include <QDir>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

using namespace qvx::com;

void register_url_schemes()
{
    // Host syntax makes relative links resolve under the host part. The CORS flag lets pages
    // request other files of the same scheme.
    QWebEngineUrlScheme qvfh(kQvfhScheme);
    qvfh.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    qvfh.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                  QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(qvfh);

    QWebEngineUrlScheme qvfs(kQvfsScheme);
    qvfs.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    qvfs.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(qvfs);
}

QvfhSchemeHandler::QvfhSchemeHandler(IClassFactory *factory, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), factory_(factory)
{
}

void QvfhSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    // An address the map does not know comes back empty, and the job fails as not found before the
    // component is called.
    const QByteArray qvfs_url = QvfsAddressMap::instance().request_url(url);
    if (qvfs_url.isEmpty()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    ProtocolResult result = serve_protocol_request(factory_, qvfs_url);
    if (!result.served()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The buffer is parented to the job, so it lives as long as the engine may still read the
    // reply body from it.
    auto *buffer = new QBuffer(job);
    buffer->setData(result.data);
    buffer->open(QIODevice::ReadOnly);
    // The content type is chosen by reply_content_type from the path, the component's MIME type
    // and the bytes themselves.
    job->reply(reply_content_type(url.path(), result.mime_type, result.data), buffer);
}

void QvfsRedirectHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    // The full, encoded request URL is the key the map translates; an unknown one fails rather
    // than redirects.
    QUrl internal = QvfsAddressMap::instance().to_internal(job->requestUrl().toString(QUrl::FullyEncoded));
    if (internal.isEmpty())
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    else
        job->redirect(internal);
}

ProtocolBridge::ProtocolBridge(QObject *parent) : QObject(parent) {}

ProtocolBridge::~ProtocolBridge() { stop(); }

bool ProtocolBridge::start(const QString &program_dir)
{
    library_path_ = QDir(program_dir).absoluteFilePath(QString::fromLatin1(qvx::linkbridge::kLibraryFile));
    {
        // The library is held only inside this block, just long enough to call DllRegisterServer.
        // A missing export is skipped.
        SharedLibrary library(library_path_.toStdString());
        if (auto reg = library.function<DllRegisterServerFn>("DllRegisterServer"))
            reg();
    }
    // Any earlier factory is dropped first, so a failed lookup leaves it empty and start returns
    // false.
    factory_.reset();
    HRESULT hr = get_class_object(qvx::linkbridge::CLSID_VXUrlProtocol, IID_IClassFactory, factory_.put());
    if (failed(hr))
        factory_.reset();
    return static_cast<bool>(factory_);
}

bool ProtocolBridge::install(QWebEngineProfile *profile)
{
    if (!factory_ || !profile)
        return false;
    // The handlers are made once and reused by later install calls. profile_ keeps only the last
    // profile, and that is the one stop detaches them from.
    if (!qvfh_handler_) {
        // The handler gets the raw factory pointer; stop destroys the handlers before it releases
        // the factory.
        qvfh_handler_ = std::make_unique<QvfhSchemeHandler>(factory_.get(), nullptr);
        qvfs_handler_ = std::make_unique<QvfsRedirectHandler>();
    }
    profile->installUrlSchemeHandler(kQvfhScheme, qvfh_handler_.get());
    profile->installUrlSchemeHandler(kQvfsScheme, qvfs_handler_.get());
    profile_ = profile;
    return true;
}

void ProtocolBridge::stop()
{
    // profile_ is a QPointer, so a profile that is already destroyed reads as null and is skipped.
    if (profile_) {
        profile_->removeUrlSchemeHandler(qvfh_handler_.get());
        profile_->removeUrlSchemeHandler(qvfs_handler_.get());
        profile_ = nullptr;
    }
    qvfh_handler_.reset();
    qvfs_handler_.reset();
    // A bridge that was never started or is already stopped has neither a factory nor a path, so
    // stop can run more than once, for example from exit_instance and then from the destructor.
    if (!factory_ && library_path_.isEmpty())
        return;
    factory_.reset();
    // The library is opened again only to call DllUnregisterServer, pairing the registration made
    // in start.
    SharedLibrary library(library_path_.toStdString());
    if (auto unreg = library.function<DllUnregisterServerFn>("DllUnregisterServer"))
        unreg();
    library_path_.clear();
}
