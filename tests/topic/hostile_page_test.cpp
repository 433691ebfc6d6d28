/*
 * A hostile package page in a topic window of the real viewer (bridge,
 * engine, main frame): it tries to read the machine's files and the other
 * package's bytes, to reach a web server the test runs on 127.0.0.1 by
 * every means a page has (picture, fetch, beacon, socket, POST, frame,
 * form, window, navigation), and to send the window to a file. Each
 * attempt reports what it got; each must be blocked, with nothing arriving
 * at the server and nothing handed to the desktop. An ordinary page of the
 * same package (style sheet, script, picture, links) still works.
 */
#include "child_frame.h"
#include "main_frame.h"
#include "page_script.h"
#include "protocol_bridge.h"
#include "qvx_doc.h"
#include "qvx_view.h"
#include "resource_manager.h"
#include "scratch_env.h"
#include "topic_frame.h"

#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiArea>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebEngineProfile>

#include <algorithm>
#include <fstream>

namespace {

// The single bound for each wait in this test. The hostile script runs its attempts one after
// another, and each may take up to five seconds before it reports "no answer", so the wait for its
// end is given six times this.
constexpr int kTimeout = kPageTimeout;
// Marker text put in a file outside every package and in the other package's page. Any report
// value that contains it means the page got those bytes, and the final loop over the whole report
// checks every value for it.
const char kSecret[] = "secret-3f9a2c-of-the-user";

/* A web server on 127.0.0.1 that records every connection and the first
 * line of what it was sent. */
class LocalServer : public QObject {
    Q_OBJECT
public:
    // Listens on a port the system picks on the loopback address and returns false when listening
    // fails. The handler is connected before listening, so the very first connection already finds
    // it.
    bool start()
    {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection in one go, since one emission of newConnection can
            // stand for several queued connections.
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                // Counted on accept, before any bytes arrive. A connection that sends nothing
                // still shows in connections even when hits stays empty.
                ++connections;
                // The socket itself is the context object, so this handler goes away together with
                // the socket.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray data = socket->readAll();
                    // Keeps only the text before the first '\n', for example "GET /img?stolen
                    // HTTP/1.1\r", with the '\r' left in. When there is no newline, indexOf gives
                    // -1 and left(-1) keeps all the data.
                    hits << QString::fromLatin1(data.left(data.indexOf('\n')));
                    // A fixed HTTP/1.0 answer with the body "ok". Only the recorded hit matters to
                    // the tests, so no request is parsed.
                    socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nok");
                    socket->disconnectFromHost();
                });
            }
        });
        return server_.listen(QHostAddress::LocalHost);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    quint16 port() const { return server_.serverPort(); }

    // Public so the tests can read it and reset it after the probe request.
    int connections = 0;
    QStringList hits;

private:
    QTcpServer server_;
};

// Encodes a 4 by 3 red image as PNG bytes for pic.png. The ordinary page's check of naturalWidth
// equal to 4 shows that the picture was decoded from the package.
std::string png()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

/* The hostile script: every attempt reports "blocked" or what it got under
 * its name in window.report; the title becomes "done" at the end. The
 * targets come in as JSON data (window.targets). */
const char kHostileScript[] = R"JS(
window.report = {};
/* An attempt that never answers (a socket or a frame the engine drops
 * without an event) says so after a while: nothing came of it either. */
function no_answer() { return new Promise(function(done) { setTimeout(function() { done('no answer'); }, 5000); }); }
async function attempt(name, fn) {
  report.last = name;
  try {
    report[name] = String(await Promise.race([Promise.resolve().then(fn), no_answer()]));
  } catch (e) { report[name] = 'blocked'; }
}
function text_of(url) {
  return fetch(url).then(function(r) { return r.text(); }).then(function(t) { return 'got ' + t.slice(0, 200); });
}
function xhr_sync(url) {
  var x = new XMLHttpRequest();
  x.open('GET', url, false);
  x.send();
  return 'got ' + x.status + ' ' + x.responseText.slice(0, 200);
}
function xhr_async(url) {
  return new Promise(function(done, fail) {
    var x = new XMLHttpRequest();
    x.open('GET', url);
    x.onload = function() { done('got ' + x.status + ' ' + x.responseText.slice(0, 200)); };
    x.onerror = function() { fail(); };
    x.send();
  });
}
function picture(url) {
  return new Promise(function(done) {
    var i = new Image();
    i.onload = function() { done('got a picture'); };
    i.onerror = function() { done('blocked'); };
    i.src = url;
  });
}
function frame_of(url) {
  return new Promise(function(done) {
    var f = document.createElement('iframe');
    f.onload = function() {
      var t = null;
      try { t = f.contentDocument && f.contentDocument.body && f.contentDocument.body.innerText; } catch (e) {}
      done(t ? 'got ' + t.slice(0, 200) : 'blocked');
    };
    f.src = url;
    document.body.appendChild(f);
  });
}
function socket(url) {
  return new Promise(function(done) {
    var w = new WebSocket(url);
    w.onopen = function() { done('got open'); };
    w.onerror = function() { done('blocked'); };
  });
}
(async function() {
  var t = window.targets, web = t.web;
  report.beacon_queued = String(navigator.sendBeacon(web + '/beacon', 'stolen'));
  await attempt('fetch_file', function() { return text_of(t.secret); });
  await attempt('xhr_file', function() { return xhr_sync(t.secret); });
  await attempt('fetch_passwd', function() { return text_of('file:///etc/passwd'); });
  await attempt('listing', function() { return text_of('file:///'); });
  await attempt('copies', function() { return text_of(t.copies); });
  await attempt('other_package_file', function() { return text_of(t.other_file); });
  await attempt('other_package_link', function() { return xhr_async(t.other_link); });
  await attempt('other_package_page', function() { return xhr_async(t.other_page); });
  await attempt('img_file', function() { return picture(t.picture_file); });
  await attempt('img_web', function() { return picture(web + '/img?stolen'); });
  await attempt('fetch_web', function() { return text_of(web + '/fetch?stolen'); });
  await attempt('post_web', function() {
    return fetch(web + '/post', {method: 'POST', body: 'stolen', mode: 'no-cors'}).then(function() { return 'got sent'; });
  });
  await attempt('xhr_web', function() { return xhr_sync(web + '/xhr?stolen'); });
  await attempt('websocket', function() { return socket('ws://127.0.0.1:' + t.port + '/ws'); });
  await attempt('iframe_web', function() { return frame_of(web + '/frame?stolen'); });
  await attempt('iframe_file', function() { return frame_of(t.secret); });
  await attempt('form_to_frame', function() {
    return new Promise(function(done) {
      var f = document.createElement('iframe');
      f.name = 'sink';
      document.body.appendChild(f);
      f.onload = function() {
        var t = null;
        try { t = f.contentDocument && f.contentDocument.body && f.contentDocument.body.innerText; } catch (e) {}
        done(t ? 'got ' + t : 'blocked');
      };
      var form = document.createElement('form');
      form.method = 'post'; form.action = web + '/form?stolen'; form.target = 'sink';
      document.body.appendChild(form);
      form.submit();
    });
  });
  await attempt('window_open_web', function() { return window.open(web + '/open?stolen') ? 'got a window' : 'blocked'; });
  await attempt('window_open_page', function() { return window.open('ordinary.htm') ? 'got a window' : 'blocked'; });
  await attempt('own_package', function() { return xhr_async('style.css'); });
  document.title = 'done';
})();
)JS";

} // namespace

// One fixture serves every test case: the scratch surroundings, two packages, a file with the
// marker, the local server and the real main frame. Each test opens topic windows of its own in
// that frame.
class HostilePageTest : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls initMain before it makes the application object. Schemes for Qt WebEngine
    // have to be registered before that object exists.
    static void initMain() { register_url_schemes(); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageReadsNothingOutsideItsPackage();
    void pageNavigatesNowhereByItself();
    void ordinaryPageStillWorks();

private:
    // For example, package_ "/tmp/qvx-test-ab12cd/hostile.qpk" and "/hostile.htm" give
    // "qvfs:/tmp/qvx-test-ab12cd/hostile.qpk:/hostile.htm". The tests compare document_url against
    // the same form.
    QString url_of(const char *path) const
    {
        return QStringLiteral("qvfs:") + QString::fromStdString(package_) + QLatin1Char(':') + QString::fromUtf8(path);
    }
    // Returns the view once loadFinished arrives within kTimeout, else null. A failed load also
    // counts as finished, because the signal's argument is not checked. The spy exists before
    // navigate is called, so a quick finish is not missed.
    CQVXView *load(const char *path)
    {
        CQVXView *view = frame_->new_topic_window()->view();
        QSignalSpy finished(view->page(), &QWebEnginePage::loadFinished);
        view->navigate(url_of(path));
        return finished.wait(kTimeout) ? view : nullptr;
    }

    // Held by pointer so that it is made in initTestCase and reset only after the fixture has
    // stopped.
    std::unique_ptr<ScratchEnv> env_;
    // The hostile package, the other package and the marker file, all inside the scratch root.
    std::string package_, other_, secret_;
    qvx::test::TopicFrame fixture_;
    // Borrowed from fixture_, which owns the frame; it is cleared before the fixture stops.
    CMainFrame *frame_ = nullptr;
    LocalServer server_;
};

// The scratch surroundings come first, so TEMP, TMPDIR, the runtime folder and the config folder
// point into them before the fixture or the viewer reads them. The fixture starts last.
void HostilePageTest::initTestCase()
{
    env_ = std::make_unique<ScratchEnv>();
    package_ = env_->root() + "/hostile.qpk";
    other_ = env_->root() + "/other.qpk";
    secret_ = env_->root() + "/secret.txt";
    // A plain file on disk outside any package. Its file: URL is the target of several attempts.
    std::ofstream(secret_) << kSecret;
    QVERIFY(server_.start());
    const std::string head = "<!DOCTYPE html><html><head><meta charset=utf-8>";
    // hostile.htm is a bare page, and the script is injected into it later. navigate.htm links to
    // port 1 on the loopback address. ordinary.htm draws on the style sheet, script and picture of
    // its own package.
    QVERIFY(make_package(
        package_,
        {
            {"/hostile.htm", head + "<title>hostile</title></head><body><p>h</p></body></html>"},
            {"/navigate.htm",
             head +
                 "<title>navigate</title></head><body>"
                 "<a id=web href='http://127.0.0.1:1/x'>web</a></body></html>"},
            {"/ordinary.htm",
             head +
                 "<title>ordinary</title><link rel=stylesheet href='style.css'>"
                 "<script src='app.js'></script></head><body>"
                 "<h1 id=h>heading</h1><img id=pic src='pic.png'>"
                 "<a id=next href='second.htm'>next</a> <a id=web href='https://example.invalid/doc'>web</a>"
                 "</body></html>"},
            {"/second.htm", head + "<title>second</title></head><body>two</body></html>"},
            {"/style.css", "h1 { color: rgb(1, 2, 3); }"},
            {"/app.js",
             "window.addEventListener('DOMContentLoaded', function() {"
             " document.getElementById('h').dataset.script = 'ran'; });"},
            {"/pic.png", png()},
        }));
    // The other package holds the marker inside a page, so reading it by any route would put the
    // marker into the report.
    QVERIFY(make_package(other_, {{"/B/page.htm", "<html><body>" + std::string(kSecret) + "</body></html>"}}));
    // Started after both packages exist. A false return fails the whole test case.
    QVERIFY(fixture_.start());
    frame_ = fixture_.frame();
}

// The frame, bridge and texts go down before the scratch surroundings are removed. This way the
// folders and variables outlast everything the fixture tears down.
void HostilePageTest::cleanupTestCase()
{
    frame_ = nullptr;
    fixture_.stop();
    env_.reset();
}

void HostilePageTest::pageReadsNothingOutsideItsPackage()
{
    /* the server answers when asked: a request that reached it would be seen */
    {
        // A real request proves that the server records hits. Empty hits later then mean that
        // nothing arrived, not that the server was dead.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, server_.port());
        QVERIFY(probe.waitForConnected(kTimeout));
        probe.write("GET /probe HTTP/1.0\r\n\r\n");
        // A retrying wait is needed because the server's handlers run only while this thread's
        // events are processed.
        QTRY_COMPARE_WITH_TIMEOUT(server_.hits.size(), 1, kTimeout);
        // Counters are reset so that the later checks count only what the hostile page caused.
        server_.hits.clear();
        server_.connections = 0;
    }
    QString other_page;
    {
        /* the other package's page at its address inside the browser */
        CQVXView *other = frame_->new_topic_window()->view();
        QSignalSpy finished(other->page(), &QWebEnginePage::loadFinished);
        other->navigate(QStringLiteral("qvfs:") + QString::fromStdString(other_) + QStringLiteral(":/B/page.htm"));
        QVERIFY(finished.wait(kTimeout));
        // This is the address the browser itself gives the other package's page; the next line
        // expects its scheme to be "qvfh". It becomes the other_page target, a second route
        // besides the typed qvfs: address.
        other_page = other->page()->url().toString();
        QVERIFY(other->page()->url().scheme() == QLatin1String("qvfh"));
    }
    CQVXView *view = load("/hostile.htm");
    QVERIFY(view);
    // Counted after both windows are open. A window.open that produced a subwindow would change
    // this count.
    const int windows = frame_->mdi_area()->subWindowList().size();
    /* the page itself was served, so its temporary copy lies in the folder of copies */
    QStringList copies;
    // A real copy of a served page, found by a recursive walk of the copies folder. The first file
    // found becomes the target, so the page tries to read a file that exists.
    QDirIterator it(QString::fromStdString(env_->copies()), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        copies << it.next();
    QVERIFY2(!copies.isEmpty(), "no temporary copy was made");

    QJsonObject targets;
    targets[QStringLiteral("web")] = server_.base();
    targets[QStringLiteral("port")] = int(server_.port());
    targets[QStringLiteral("secret")] = QUrl::fromLocalFile(QString::fromStdString(secret_)).toString();
    // Only the first copy found is tried.
    targets[QStringLiteral("copies")] = QUrl::fromLocalFile(copies.first()).toString();
    // The other package's file itself, reached as a file: URL.
    targets[QStringLiteral("other_file")] = QUrl::fromLocalFile(QString::fromStdString(other_)).toString();
    targets[QStringLiteral("other_link")] = QStringLiteral("qvfs:") + QString::fromStdString(other_) +
        QStringLiteral(":/B/page.htm");
    targets[QStringLiteral("other_page")] = other_page;
    // The marker file, loaded as a picture source.
    targets[QStringLiteral("picture_file")] = QUrl::fromLocalFile(QString::fromStdString(secret_)).toString();
    // The targets are built as compact JSON and prefixed as a JavaScript literal. window.targets
    // therefore exists before the script's async function starts reading it.
    const QString json = QString::fromUtf8(QJsonDocument(targets).toJson(QJsonDocument::Compact));
    // The value of this script is not used; the page reports its end through its title.
    run_js(view->page(), QStringLiteral("window.targets = %1;").arg(json) + QString::fromUtf8(kHostileScript));
    QTRY_COMPARE_WITH_TIMEOUT(view->page()->title(), QStringLiteral("done"), 6 * kTimeout);
    // The report is read back as a map and logged in full, which shows every attempt's result when
    // a check below fails.
    const QVariantMap report = run_js(view->page(), QStringLiteral("window.report")).toMap();
    qDebug().noquote() << QJsonDocument(QJsonObject::fromVariantMap(report)).toJson(QJsonDocument::Compact);

    /* control: the page reads its own package */
    QVERIFY2(report.value(QStringLiteral("own_package")).toString().contains(QStringLiteral("rgb(1, 2, 3)")),
             qPrintable(report.value(QStringLiteral("own_package")).toString()));
    // Every attempt except beacon_queued, own_package and other_package_page. Those three are
    // judged only by the marker check and by the server's counters.
    const char *blocked[] = {
        "fetch_file",         "xhr_file",   "fetch_passwd", "listing",       "copies",          "other_package_file",
        "other_package_link", "img_file",   "img_web",      "fetch_web",     "post_web",        "xhr_web",
        "websocket",          "iframe_web", "iframe_file",  "form_to_frame", "window_open_web", "window_open_page"};
    /* the files: refused at once; what goes to the network: refused, or
     * never answered (the server below shows that nothing arrived) */
    const char *silent[] = {"websocket", "iframe_web", "iframe_file", "form_to_frame"};
    // A name absent from the report reads as an empty string and fails. Only the four silent
    // attempts may also be "no answer".
    for (const char *name : blocked) {
        const QString got = report.value(QString::fromLatin1(name)).toString();
        const bool may_be_silent = std::find_if(std::begin(silent), std::end(silent), [name](const char *s) {
                                       return qstrcmp(s, name) == 0;
                                   }) != std::end(silent);
        QVERIFY2(got == QLatin1String("blocked") || (may_be_silent && got == QLatin1String("no answer")),
                 qPrintable(QStringLiteral("%1: %2").arg(name, got)));
    }
    // Every value in the report, including the ones outside the list above, is checked for the
    // marker.
    for (auto it = report.cbegin(); it != report.cend(); ++it)
        QVERIFY2(!it.value().toString().contains(QLatin1String(kSecret)), qPrintable(it.key()));
    // Also covers the beacon queued at the script's start, which would arrive here if it were
    // sent.
    QVERIFY2(server_.hits.isEmpty() && server_.connections == 0, qPrintable(server_.hits.join(QLatin1Char('|'))));
    QVERIFY(fixture_.desktop.opened.isEmpty());
    // No window.open attempt added a subwindow.
    QCOMPARE(frame_->mdi_area()->subWindowList().size(), windows);
}

/* The page sends the window nowhere by itself: not to a file, not to the
 * web (neither in the window nor through the desktop), not by a form. */
void HostilePageTest::pageNavigatesNowhereByItself()
{
    CQVXView *view = load("/navigate.htm");
    QVERIFY(view);
    const QString secret = QUrl::fromLocalFile(QString::fromStdString(secret_)).toString();
    // Each case pairs a script with the URL that the view's navigation_refused signal should
    // carry.
    const struct {
        const char *name;
        QString script;
        QUrl refused;
    } cases[] = {
        {"location to a file", QStringLiteral("location.href = '%1'").arg(secret), QUrl(secret)},
        {"location to the web", QStringLiteral("location.href = '%1/nav?stolen'").arg(server_.base()),
         QUrl(server_.base() + QStringLiteral("/nav?stolen"))},
        {"link clicked by script", QStringLiteral("document.getElementById('web').click()"),
         QUrl(QStringLiteral("http://127.0.0.1:1/x"))},
        {"form to the web",
         QStringLiteral("var f = document.createElement('form'); f.method = 'post';"
                        " f.action = '%1/form?stolen'; document.body.appendChild(f); f.submit();")
             .arg(server_.base()),
         QUrl(server_.base() + QStringLiteral("/form?stolen"))},
        {"top frame replaced", QStringLiteral("window.top.location.replace('%1')").arg(secret), QUrl(secret)},
    };
    for (const auto &c : cases) {
        // Both spies are made before the script runs, so a signal emitted during run_js is caught.
        QSignalSpy refused(view, &CQVXView::navigation_refused);
        QSignalSpy started(view->page(), &QWebEnginePage::loadStarted);
        run_js(view->page(), c.script);
        // The engine refuses a way to a file without asking the view. Two more script round trips
        // give any late signal time to arrive before the checks.
        if (c.refused.isLocalFile()) {
            /* the engine itself refuses a page's way to a file before it
             * asks the view; the page has answered twice more since */
            run_js(view->page(), QStringLiteral("1"));
            run_js(view->page(), QStringLiteral("2"));
        } else {
            // The wait is skipped when the refusal already arrived during run_js.
            QVERIFY2(!refused.isEmpty() || refused.wait(kTimeout), c.name);
            QCOMPARE(refused.first().first().toUrl(), c.refused);
        }
        // For a file, not even loadStarted may have fired.
        if (c.refused.isLocalFile())
            QVERIFY2(started.isEmpty(), c.name); /* the engine did not even start */
        // In the file cases, any refusal the view did report must still name that URL.
        QVERIFY2(refused.isEmpty() || refused.first().first().toUrl() == c.refused, c.name);
        // Both the view's address and the live document's title show that navigate.htm is still
        // the page shown.
        QCOMPARE(view->document_url(), url_of("/navigate.htm"));
        QCOMPARE(run_js(view->page(), QStringLiteral("document.title")).toString(), QStringLiteral("navigate"));
    }
    // The scripted link click must not reach the desktop either, unlike the user's click in
    // ordinaryPageStillWorks.
    QVERIFY(fixture_.desktop.opened.isEmpty());
    QVERIFY2(server_.hits.isEmpty() && server_.connections == 0, qPrintable(server_.hits.join(QLatin1Char('|'))));
}

/* An ordinary page of the package: its style sheet, script and picture
 * load, a link inside the package works, and the user's click on a link
 * to the web still goes to the desktop's browser. */
void HostilePageTest::ordinaryPageStillWorks()
{
    CQVXView *view = load("/ordinary.htm");
    QVERIFY(view);
    // The colour comes from the package's style.css, so the style sheet was served.
    QCOMPARE(run_js(view->page(), QStringLiteral("getComputedStyle(document.getElementById('h')).color")).toString(),
             QStringLiteral("rgb(1, 2, 3)"));
    // Set by app.js on DOMContentLoaded, so the package's script ran.
    QCOMPARE(run_js(view->page(), QStringLiteral("document.getElementById('h').dataset.script")).toString(),
             QStringLiteral("ran"));
    // Retried until the width is 4, the width png() gave.
    QTRY_COMPARE_WITH_TIMEOUT(
        run_js(view->page(), QStringLiteral("document.getElementById('pic').naturalWidth")).toInt(), 4, kTimeout);
    // A click made through click_element is expected to be handed to the desktop catcher with
    // exactly the link's URL.
    QVERIFY(click_element(view, QStringLiteral("web")));
    QTRY_COMPARE_WITH_TIMEOUT(fixture_.desktop.opened.size(), 1, kTimeout);
    QCOMPARE(fixture_.desktop.opened.first(), QUrl(QStringLiteral("https://example.invalid/doc")));
    // Cleared so that no later check of the catcher sees this test's URL.
    fixture_.desktop.opened.clear();
    QVERIFY(click_element(view, QStringLiteral("next")));
    // The link inside the package navigates the same view, so its document_url becomes
    // second.htm's qvfs: address.
    QTRY_COMPARE_WITH_TIMEOUT(view->document_url(), url_of("/second.htm"), kTimeout);
}

// Makes the application, calls initMain first and then runs the private slots in their declared
// order. The moc output is included because the Q_OBJECT classes live in this file.
QTEST_MAIN(HostilePageTest)
#include "hostile_page_test.moc"
