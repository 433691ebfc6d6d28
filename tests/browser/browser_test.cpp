/* Package pages in the real browser engine, served through the linkbridge
 * component by the bridge the viewer uses: style sheets, CSS background
 * images, images, relative and absolute package links. */
#include "protocol_bridge.h"
#include "qvfs_address.h"
#include "run_js.h"
#include "scratch_env.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "class_registry.h"

namespace {

std::string png(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

constexpr int kTimeout = 30000;

} // namespace

class BrowserTest : public QObject {
    Q_OBJECT
public:
    static void initMain() { register_url_schemes(); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageLoadsItsStyleSheetAndImages();
    void relativeAndAbsolutePackageLinks();
    void addressesWithAQuery();
    void pagesNotServedAreNotFound();
    void packageHeldElsewhere();

private:
    bool load(const QString &qvfs_url);
    QVariant js(const QString &script);
    QString url_of(const std::string &path) const
    {
        return QStringLiteral("qvfs:") + QString::fromStdString(package_) + QLatin1Char(':') +
            QString::fromStdString(path);
    }

    std::unique_ptr<ScratchEnv> env_;
    std::string package_;
    ProtocolBridge bridge_;
    std::unique_ptr<QWebEnginePage> page_;
};

void BrowserTest::initTestCase()
{
    env_ = std::make_unique<ScratchEnv>();
    package_ = env_->root() + "/网页 docs.qpk"; /* a full path with a space and CJK */
    const std::string css = "h1 { color: rgb(1, 2, 3); background: url(../img/bg.png) repeat-x; }\n"
                            "p.note { font-size: 17px; }\n";
    QVERIFY(make_package(package_,
                         {
                             {"/A/B/index.htm",
                              "<!DOCTYPE html><html><head><meta charset=utf-8><title>索引页</title>"
                              "<link rel=stylesheet href=\"../style/site.css\"></head><body>"
                              "<h1>标题</h1><p class=note>x</p><img id=pic src=\"pic.png\">"
                              "<a id=rel href=\"sub/../other.htm#sec\">rel</a></body></html>"},
                             {"/A/B/other.htm",
                              "<html><head><title>Other</title></head><body>"
                              "<a id=abs href=\"" +
                                  url_of("/A/B/index.htm").toStdString() +
                                  "\">home</a>"
                                  "<a id=rooted href=\"/top.htm\">top</a>"
                                  "<img id=absimg src=\"" +
                                  url_of("/A/B/pic.png").toStdString() +
                                  "\">"
                                  "<p id=sec>ok</p></body></html>"},
                             /* no charset declared: the bridge says UTF-8 */
                             {"/top.htm", "<html><head><title>顶层</title></head><body>中文</body></html>"},
                             /* style sheet and script addressed with a query, as generated
             * documentation does */
                             {"/A/B/query.htm",
                              "<html><head><meta charset=utf-8><title>Query</title>"
                              "<link rel=stylesheet href=\"../style/site.css?2022.1\">"
                              "<script src=\"q.js?v=3\"></script></head><body><h1>q</h1></body></html>"},
                             {"/A/B/q.js", "window.scriptRan = 1;"},
                             {"/A/style/site.css", css},
                             {"/A/img/bg.png", png(4, 4, QColor(10, 200, 10))},
                             {"/A/B/pic.png", png(30, 20, QColor(200, 10, 10))},
                         }));
    QVERIFY(bridge_.start(QCoreApplication::applicationDirPath()));
    QVERIFY(qvx::com::ClassRegistry().key_exists(
        "Software\\Classes\\CLSID\\{6EEB0BCE-6F9D-4CCE-AC04-6FB280DB1035}\\InprocServer32"));
    QVERIFY(bridge_.install(QWebEngineProfile::defaultProfile()));
    page_ = std::make_unique<QWebEnginePage>(QWebEngineProfile::defaultProfile());
}

void BrowserTest::cleanupTestCase()
{
    page_.reset();
    bridge_.stop();
    QVERIFY(!qvx::com::ClassRegistry().key_exists("Software\\Classes\\CLSID\\{6EEB0BCE-6F9D-4CCE-AC04-6FB280DB1035}"));
    env_.reset();
}

bool BrowserTest::load(const QString &qvfs_url)
{
    QSignalSpy spy(page_.get(), &QWebEnginePage::loadFinished);
    page_->setUrl(QvfsAddressMap::instance().to_internal(qvfs_url));
    if (!spy.wait(kTimeout))
        return false;
    return spy.first().first().toBool();
}

QVariant BrowserTest::js(const QString &script) { return qvx::test::run_js(page_.get(), script, kTimeout); }

void BrowserTest::pageLoadsItsStyleSheetAndImages()
{
    QVERIFY(load(url_of("/A/B/index.htm")));
    QCOMPARE(page_->title(), QStringLiteral("索引页"));
    QCOMPARE(js("getComputedStyle(document.querySelector('h1')).color").toString(), QStringLiteral("rgb(1, 2, 3)"));
    QCOMPARE(js("getComputedStyle(document.querySelector('p.note')).fontSize").toString(), QStringLiteral("17px"));
    QCOMPARE(js("document.querySelector('h1').textContent").toString(), QStringLiteral("标题"));
    QTRY_COMPARE_WITH_TIMEOUT(js("document.getElementById('pic').naturalWidth").toInt(), 30, kTimeout);

    /* the CSS background image resolves against the style sheet and loads */
    const QString bg = js("getComputedStyle(document.querySelector('h1')).backgroundImage").toString();
    QVERIFY2(bg.contains(QLatin1String("/A/img/bg.png")), qPrintable(bg));
    js("window.bgWidth = -1; { const i = new Image(); i.onload = () => window.bgWidth = i.naturalWidth;"
       " i.onerror = () => window.bgWidth = 0; i.src = getComputedStyle(document.querySelector('h1'))"
       ".backgroundImage.slice(5, -2); }");
    QTRY_COMPARE_WITH_TIMEOUT(js("window.bgWidth").toInt(), 4, kTimeout);

    /* what the user sees is the package address */
    QCOMPARE(QvfsAddressMap::instance().to_visible(page_->url()), url_of("/A/B/index.htm"));
}

void BrowserTest::relativeAndAbsolutePackageLinks()
{
    QVERIFY(load(url_of("/A/B/index.htm")));
    /* a relative link with ".." and a fragment */
    QSignalSpy spy(page_.get(), &QWebEnginePage::loadFinished);
    js("document.getElementById('rel').click()");
    QVERIFY(spy.wait(kTimeout));
    QCOMPARE(page_->title(), QStringLiteral("Other"));
    QCOMPARE(QvfsAddressMap::instance().to_visible(page_->url()), url_of("/A/B/other.htm#sec"));
    /* an absolute "qvfs:" image inside a page */
    QTRY_COMPARE_WITH_TIMEOUT(js("document.getElementById('absimg').naturalWidth").toInt(), 30, kTimeout);

    /* an absolute "qvfs:" link */
    spy.clear();
    js("document.getElementById('abs').click()");
    QTRY_COMPARE_WITH_TIMEOUT(page_->title(), QStringLiteral("索引页"), kTimeout);
    QCOMPARE(QvfsAddressMap::instance().to_visible(page_->url()), url_of("/A/B/index.htm"));

    /* "/x" resolves against the package root; text without a declared
     * charset is read as UTF-8 */
    QVERIFY(load(url_of("/A/B/other.htm")));
    js("document.getElementById('rooted').click()");
    QTRY_COMPARE_WITH_TIMEOUT(page_->title(), QStringLiteral("顶层"), kTimeout);
    QCOMPARE(js("document.body.textContent").toString(), QStringLiteral("中文"));
}

void BrowserTest::addressesWithAQuery()
{
    QVERIFY(load(url_of("/A/B/query.htm")));
    QCOMPARE(js("getComputedStyle(document.querySelector('h1')).color").toString(), QStringLiteral("rgb(1, 2, 3)"));
    QCOMPARE(js("window.scriptRan").toInt(), 1);
    /* a page addressed with a query, as a search form sends it */
    QVERIFY(load(url_of("/A/B/other.htm?q=turtle")));
    QCOMPARE(page_->title(), QStringLiteral("Other"));
}

void BrowserTest::pagesNotServedAreNotFound()
{
    QVERIFY(!load(url_of("/A/B/missing.htm")));
    QVERIFY(!load(QStringLiteral("qvfs:") + QString::fromStdString(env_->root()) + "/none.qpk:/a.htm"));
    QVERIFY(access((env_->root() + "/none.qpk").c_str(), F_OK) != 0);
}

/* Another program holds a package: a request waits for it on a worker
 * thread, within a limit, while the window goes on handling events; a
 * package let go in time is served, one held past the limit is answered
 * with a page that says it is busy, while it is still held. */
void BrowserTest::packageHeldElsewhere()
{
    const std::string busy = env_->root() + "/busy.qpk";
    QVERIFY(make_package(busy, {{"/p.htm", "<html><head><title>Free</title></head><body>ok</body></html>"}}));
    const QString url = QStringLiteral("qvfs:") + QString::fromStdString(busy) + QStringLiteral(":/p.htm");
    auto hold = [&](QProcess &holder, const QStringList &extra) {
        holder.start(QCoreApplication::applicationDirPath() + QStringLiteral("/hold_package"),
                     QStringList{QString::fromStdString(busy)} + extra);
        return holder.waitForReadyRead(kTimeout) && holder.readLine().trimmed() == "held";
    };
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(20);
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });

    /* held for a moment: the page comes once it is let go */
    {
        QProcess holder;
        QVERIFY(hold(holder, {QStringLiteral("1")}));
        QVERIFY(load(url));
        QCOMPARE(page_->title(), QStringLiteral("Free"));
        QVERIFY(holder.state() == QProcess::NotRunning || holder.waitForFinished(kTimeout));
    }

    /* held on: the busy page comes while the other program still holds it
     * (it would let go by itself after 20 s) */
    QProcess holder;
    QVERIFY(hold(holder, {QStringLiteral("20")}));
    ticker.start();
    QSignalSpy finished(page_.get(), &QWebEnginePage::loadFinished);
    page_->setUrl(QvfsAddressMap::instance().to_internal(url));
    QVERIFY(finished.wait(kTimeout));
    ticker.stop();
    QCOMPARE(holder.state(), QProcess::Running);
    QVERIFY(finished.first().first().toBool());
    QVERIFY2(page_->title().contains(QLatin1String("Package busy")), qPrintable(page_->title()));
    QVERIFY(js("document.body.textContent").toString().contains(QStringLiteral("资料包正忙")));
    /* the request waited about two seconds; a window that went on handling
     * events saw the 20 ms timer many times meanwhile */
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));

    /* let go: the same page loads */
    holder.closeWriteChannel();
    QVERIFY(holder.state() == QProcess::NotRunning || holder.waitForFinished(kTimeout));
    QVERIFY(load(url));
    QCOMPARE(page_->title(), QStringLiteral("Free"));
}

QTEST_MAIN(BrowserTest)
#include "browser_test.moc"
