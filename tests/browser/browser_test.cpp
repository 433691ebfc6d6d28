/* Package pages in the real browser engine, served through the linkbridge
 * component by the bridge the viewer uses: style sheets, CSS background
 * images, images, relative and absolute package links. */
#include "protocol_bridge.h"
#include "qvfs_address.h"
#include "test_env.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QSignalSpy>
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
    void pagesNotServedAreNotFound();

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
    QVERIFY(make_package(
        package_,
        {
            {"/A/B/index.htm", "<!DOCTYPE html><html><head><meta charset=utf-8><title>索引页</title>"
                               "<link rel=stylesheet href=\"../style/site.css\"></head><body>"
                               "<h1>标题</h1><p class=note>x</p><img id=pic src=\"pic.png\">"
                               "<a id=rel href=\"sub/../other.htm#sec\">rel</a></body></html>"},
            {"/A/B/other.htm", "<html><head><title>Other</title></head><body>"
                               "<a id=abs href=\"" + url_of("/A/B/index.htm").toStdString() + "\">home</a>"
                               "<a id=rooted href=\"/top.htm\">top</a>"
                               "<img id=absimg src=\"" + url_of("/A/B/pic.png").toStdString() + "\">"
                               "<p id=sec>ok</p></body></html>"},
            /* no charset declared: the bridge says UTF-8 */
            {"/top.htm", "<html><head><title>顶层</title></head><body>中文</body></html>"},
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
    QVERIFY(!qvx::com::ClassRegistry().key_exists(
        "Software\\Classes\\CLSID\\{6EEB0BCE-6F9D-4CCE-AC04-6FB280DB1035}"));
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

QVariant BrowserTest::js(const QString &script)
{
    QVariant result;
    bool done = false;
    page_->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, kTimeout))
        qWarning("script did not finish: %s", qPrintable(script));
    return result;
}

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

void BrowserTest::pagesNotServedAreNotFound()
{
    QVERIFY(!load(url_of("/A/B/missing.htm")));
    QVERIFY(!load(QStringLiteral("qvfs:") + QString::fromStdString(env_->root()) + "/none.qpk:/a.htm"));
    QVERIFY(access((env_->root() + "/none.qpk").c_str(), F_OK) != 0);
}

QTEST_MAIN(BrowserTest)
#include "browser_test.moc"
