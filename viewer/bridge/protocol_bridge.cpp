/*
 * The browser's link to the "qvfs:" protocol handler component. The
 * definitions of protocol_bridge.h.
 */
#include "protocol_bridge.h"

#include "document_binding.h"
#include "linkbridge.h"
#include "loader.h"
#include "protocol_request.h"
#include "qvfs_address.h"
#include "topic_meta_file.h"

#include <QBuffer>
#include <QPointer>
#include <QDir>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <memory>

using namespace qvx::com;

void register_url_schemes()
{
    QWebEngineUrlScheme qvfh(kQvfhScheme);
    qvfh.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    /* Not LocalAccessAllowed: a package page is a document from outside and
     * reads nothing of the machine's files. */
    qvfh.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(qvfh);

    QWebEngineUrlScheme qvfs(kQvfsScheme);
    qvfs.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    qvfs.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(qvfs);
}

bool is_blocked_request_scheme(const QString &scheme)
{
    static const QStringList kBlocked = {QStringLiteral("file"),      QStringLiteral("http"), QStringLiteral("https"),
                                         QStringLiteral("ws"),        QStringLiteral("wss"),  QStringLiteral("ftp"),
                                         QStringLiteral("filesystem")};
    return kBlocked.contains(scheme.toLower());
}

/* Every request of the profile passes here. Requests for the machine's
 * files and for network addresses are blocked whoever makes them: a page
 * (its images, scripts, fetches, beacons, sockets, frames, forms) never
 * reaches them by itself, and the viewer sends a user's click on a link to
 * the web to the desktop's browser before any request is made (qvx_view.h).
 * Documents of the package schemes are marked, so that the handler can
 * answer their failure with a page instead. */
class PageRequestInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (is_blocked_request_scheme(scheme)) {
            info.block(true);
            return;
        }
        if (scheme != QLatin1String(kQvfhScheme) && scheme != QLatin1String(kQvfsScheme))
            return;
        const bool document = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
            info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeSubFrame;
        if (document) {
            info.setHttpHeader(kDocumentHeader, "1");
            return;
        }
        /* What a package page loads by itself (style sheets, pictures,
         * scripts, fetches) comes from its own package; other packages
         * are reached through the links the user follows. */
        const QUrl from = info.initiator();
        if (from.scheme() != QLatin1String(kQvfhScheme))
            return;
        const QUrl target = scheme == QLatin1String(kQvfsScheme)
            ? QvfsAddressMap::instance().to_internal(info.requestUrl().toString(QUrl::FullyEncoded))
            : info.requestUrl();
        if (target.host() != from.host())
            info.block(true);
    }
};

struct QvfhSchemeHandler::Answer {
    ProtocolResult result;
    bool document = false;
    QUrl redirect;              /* a document that failed: the tip page to go to */
    QByteArray redirect_notice; /* what the tip page shows there of it */
};

namespace {

/* A served document whose content type has a document object registered
 * is bound to its address and answered with the empty host page that the
 * topic view's document host covers (document_binding.h). Runs on the
 * worker: it reads the class registry and the topic's metadata. */
void host_bound_document(const QUrl &url, ProtocolResult &answer)
{
    if (!answer.served() || answer.mime_type.isEmpty() || answer.cache_file.isEmpty())
        return;
    auto clsid = document_class_for(answer.mime_type.toStdString());
    if (!clsid)
        return;
    DocumentBinding binding{answer.mime_type, *clsid, answer.cache_file, url.fileName(QUrl::FullyDecoded)};
    topic_meta meta;
    meta.package = QvfsAddressMap::instance().package_for(url.host()).toStdString();
    meta.topic_path = url.path(QUrl::FullyDecoded).toStdString();
    if (read_topic_meta(meta) && !meta.title.empty())
        binding.title = QString::fromStdString(meta.title);
    DocumentBindings::instance().set(url, binding);
    answer.data = document_host_page(binding.title);
    answer.content_type = "text/html; charset=utf-8";
}

/* The end of the opening tag `<name ...>` met first in `page` (not one of
 * a longer name such as <header>), or -1. */
qsizetype after_opening_tag(const QByteArray &page, QByteArrayView name)
{
    const QByteArray lower = page.toLower();
    for (qsizetype at = lower.indexOf('<' + name.toByteArray()); at >= 0;
         at = lower.indexOf('<' + name.toByteArray(), at + 1)) {
        const qsizetype next = at + 1 + name.size();
        if (next < lower.size() && (lower[next] == '>' || lower[next] == '/' || QChar::isSpace(uchar(lower[next])))) {
            const qsizetype close = lower.indexOf('>', next);
            return close < 0 ? -1 : close + 1;
        }
    }
    return -1;
}

} // namespace

QByteArray page_with_notice(const QByteArray &page, const QByteArray &notice, const QByteArray &base_href)
{
    const QByteArray head = "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\">"
                            "<base href=\"" +
        QString::fromUtf8(base_href).toHtmlEscaped().toUtf8() + "\">";
    QByteArray out = page;
    qsizetype body = after_opening_tag(out, "body");
    const qsizetype head_at = after_opening_tag(out, "head");
    if (body < 0)
        body = 0;
    out.insert(body, notice);
    if (head_at >= 0 && head_at <= body)
        out.insert(head_at, head);
    else
        out.insert(body, head); /* no <head> before the body: the elements go where the content starts */
    return out;
}

QvfhSchemeHandler::QvfhSchemeHandler(IClassFactory *factory, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), factory_(factory)
{
    /* A few requests at once: a page's style sheets and images load side
     * by side, and one waiting for a busy package does not hold the rest. */
    workers_.setMaxThreadCount(4);
}

QvfhSchemeHandler::~QvfhSchemeHandler()
{
    /* Each worker hands its answer back through this object. */
    workers_.waitForDone();
}

void QvfhSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    const bool document = job->requestHeaders().value(kDocumentHeader) == "1";
    const QByteArray qvfs_url = QvfsAddressMap::instance().request_url(url);
    if (qvfs_url.isEmpty()) {
        if (document)
            reply_missing(job, url);
        else
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    /* The tip page of a document that fails, unless it is that page. */
    QUrl tip;
    if (document && missing_.tip_url) {
        tip = QvfsAddressMap::instance().to_internal(missing_.tip_url());
        if (tip.adjusted(QUrl::RemoveFragment) == url.adjusted(QUrl::RemoveFragment))
            tip.clear();
    }
    const QByteArray tip_request = tip.isEmpty() ? QByteArray() : QvfsAddressMap::instance().request_url(tip);
    /* what was looked for, named above the tip page's content */
    const QByteArray notice = tip_request.isEmpty() || !missing_.notice
        ? QByteArray()
        : missing_.notice(QvfsAddressMap::instance().package_for(url.host()), url.path(QUrl::FullyDecoded));
    /* the tip page itself, reached by the redirect of a failed document of
     * another package: with that document's notice */
    QByteArray own_notice;
    if (document && !notice_for_.isEmpty() &&
        notice_for_.adjusted(QUrl::RemoveFragment) == url.adjusted(QUrl::RemoveFragment))
        own_notice = pending_notice_;
    notice_for_.clear();
    pending_notice_.clear();
    /* The package is read on a worker thread; the answer goes back to the
     * job on this thread, unless the engine dropped the job meanwhile. */
    QPointer<QWebEngineUrlRequestJob> guard(job);
    IClassFactory *factory = factory_;
    workers_.start([this, guard, url, qvfs_url, factory, document, tip, tip_request, notice, own_notice] {
        auto answer = std::make_shared<Answer>();
        /* a bare package name is looked for in the package folders here,
         * off the user-interface thread */
        const QByteArray resolved = QvfsAddressMap::instance().resolved_request_url(url);
        answer->result = serve_protocol_request(factory, resolved.isEmpty() ? qvfs_url : resolved);
        answer->result.content_type = reply_content_type(url.path(), answer->result.mime_type, answer->result.data);
        host_bound_document(url, answer->result);
        answer->document = document;
        if (!own_notice.isEmpty() && answer->result.served() && answer->result.content_type.startsWith("text/html")) {
            answer->result.data = page_with_notice(answer->result.data, own_notice,
                                                   url.toString(QUrl::FullyEncoded).toUtf8());
            answer->result.cache_file.clear();
        }
        if (document && !answer->result.served() && answer->result.start_result != qvx::linkbridge::E_PACKAGE_BUSY &&
            !tip_request.isEmpty()) {
            ProtocolResult tip_page = serve_protocol_request(factory, tip_request);
            if (tip_page.served())
                tip_page.content_type = reply_content_type(tip.path(), tip_page.mime_type, tip_page.data);
            /* the notice goes into an HTML tip page of the same package
             * only (its style sheets and pictures load from the address that
             * failed, and a page loads nothing of another package); any
             * other is shown at its own address */
            if (tip_page.served() && !notice.isEmpty() && tip_page.content_type.startsWith("text/html") &&
                tip.host() == url.host()) {
                tip_page.data = page_with_notice(tip_page.data, notice, tip.toString(QUrl::FullyEncoded).toUtf8());
                tip_page.cache_file.clear();
                answer->result = std::move(tip_page);
            } else if (tip_page.served()) {
                answer->redirect = tip;
                if (tip_page.content_type.startsWith("text/html"))
                    answer->redirect_notice = notice;
            }
        }
        QMetaObject::invokeMethod(
            this, [this, guard, url, answer] { reply(guard, url, *answer); }, Qt::QueuedConnection);
    });
}

void QvfhSchemeHandler::reply(QWebEngineUrlRequestJob *job, const QUrl &url, const Answer &answer)
{
    if (!job)
        return;
    const ProtocolResult &result = answer.result;
    QByteArray type = result.content_type, data = result.data;
    if (result.start_result == qvx::linkbridge::E_PACKAGE_BUSY) {
        type = "text/html; charset=utf-8";
        data = package_busy_page(QvfsAddressMap::instance().package_for(url.host()));
    } else if (!result.served()) {
        if (!answer.redirect.isEmpty()) {
            notice_for_ = answer.redirect;
            pending_notice_ = answer.redirect_notice;
            job->redirect(answer.redirect);
        } else if (answer.document)
            reply_missing(job, url);
        else
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto *buffer = new QBuffer(job);
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    job->reply(type, buffer);
}

void QvfhSchemeHandler::reply_missing(QWebEngineUrlRequestJob *job, const QUrl &url)
{
    if (!missing_.page) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto *buffer = new QBuffer(job);
    buffer->setData(missing_.page(QvfsAddressMap::instance().package_for(url.host()), url.path(QUrl::FullyDecoded)));
    buffer->open(QIODevice::ReadOnly);
    job->reply("text/html; charset=utf-8", buffer);
}

void QvfsRedirectHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    QUrl internal = QvfsAddressMap::instance().to_internal(job->requestUrl().toString(QUrl::FullyEncoded));
    if (internal.isEmpty())
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    else
        job->redirect(internal);
}

ProtocolBridge::ProtocolBridge(QObject *parent) : QObject(parent) { }

ProtocolBridge::~ProtocolBridge() { stop(); }

bool ProtocolBridge::start(const QString &program_dir)
{
    library_path_ = QDir(program_dir).absoluteFilePath(QString::fromLatin1(qvx::linkbridge::kLibraryFile));
    {
        SharedLibrary library(library_path_.toStdString());
        if (auto reg = library.function<DllRegisterServerFn>("DllRegisterServer"))
            reg();
    }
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
    if (!qvfh_handler_) {
        qvfh_handler_ = std::make_unique<QvfhSchemeHandler>(factory_.get(), nullptr);
        qvfh_handler_->set_missing_page(missing_);
        qvfs_handler_ = std::make_unique<QvfsRedirectHandler>();
        marker_ = std::make_unique<PageRequestInterceptor>();
    }
    profile->installUrlSchemeHandler(kQvfhScheme, qvfh_handler_.get());
    profile->installUrlSchemeHandler(kQvfsScheme, qvfs_handler_.get());
    profile->setUrlRequestInterceptor(marker_.get());
    /* Pages open no window and leave for no address by themselves, and
     * read neither files nor the network through the engine's own rules
     * (the interceptor blocks those requests as well). */
    QWebEngineSettings *settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    profile_ = profile;
    return true;
}

void ProtocolBridge::set_missing_page(std::function<QString()> tip_url,
                                      std::function<QByteArray(const QString &, const QString &)> page,
                                      std::function<QByteArray(const QString &, const QString &)> notice)
{
    missing_ = MissingPage{std::move(tip_url), std::move(page), std::move(notice)};
    if (qvfh_handler_)
        qvfh_handler_->set_missing_page(missing_);
}

void ProtocolBridge::stop()
{
    if (profile_) {
        profile_->removeUrlSchemeHandler(qvfh_handler_.get());
        profile_->removeUrlSchemeHandler(qvfs_handler_.get());
        profile_->setUrlRequestInterceptor(nullptr);
        profile_ = nullptr;
    }
    qvfh_handler_.reset();
    qvfs_handler_.reset();
    marker_.reset();
    if (!factory_ && library_path_.isEmpty())
        return;
    factory_.reset();
    SharedLibrary library(library_path_.toStdString());
    if (auto unreg = library.function<DllUnregisterServerFn>("DllUnregisterServer"))
        unreg();
    library_path_.clear();
}
