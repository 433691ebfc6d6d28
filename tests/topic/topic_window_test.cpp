/* Topic windows in the main frame, through the real bridge and engine:
 * what the address box takes, titles, the URL history, page documents,
 * text size, copying, new windows, links that go outside, pages that
 * cannot be loaded, find in page, printing and the page-copy option. */
#include "address_input.h"
#include "child_frame.h"
#include "find_bar.h"
#include "frame_ids.h"
#include "main_frame.h"
#include "mru_file.h"
#include "protocol_bridge.h"
#include "qvfs_address.h"
#include "qvx_doc.h"
#include "qvx_page.h"
#include "qvx_view.h"
#include "reading_commands.h"
#include "dialog_widgets.h"
#include "resource_manager.h"
#include "resource_text.h"
#include "search_frame.h"
#include "dlg_option.h"
#include "scratch_env.h"
#include "topic_frame.h"
#include "package_names.h"
#include "skin.h"
#include "topic_error_page.h"
#include "topic_strings.h"
#include "page_script.h"

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDesktopServices>
#include <QFile>
#include <QKeySequenceEdit>
#include <QMenuBar>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPrinter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWebEngineFindTextResult>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <fstream>

using namespace qvx::shell;

namespace {
// Thirty seconds in milliseconds, the limit for every wait on the engine in this file, including
// each QTRY_ loop and each signal spy.
constexpr int kTimeout = 30000;

// Navigates the view and waits for one loadFinished. It reports only whether the signal arrived in
// time, not the signal's ok flag, so a load that ends on an error or tip page still counts as
// loaded. failedLoadsShowTheTipPage depends on this.
bool load(CQVXView *view, const QString &url)
{
    // The spy is made before navigate so that a loadFinished arriving early is not missed.
    QSignalSpy finished(view->page(), &QWebEnginePage::loadFinished);
    view->navigate(url);
    return finished.wait(kTimeout);
}

// Returns the rendered text of the page body, or an empty string while the document has no body
// yet.
QString page_text(QWebEnginePage *page)
{
    // innerText follows layout, so paragraphs come back separated by newlines.
    // failedLoadsShowTheTipPage compares against a "\n" between the notice and the page's own text
    // for this reason.
    return run_js(page, QStringLiteral("document.body ? document.body.innerText : ''")).toString();
}

} // namespace

// One main frame, owned by the fixture, is shared by every test. Windows opened through fresh_view
// stay open unless a test closes them, so tests compare window counts against a baseline taken at
// their own start rather than against fixed numbers.
class TopicWindowTest : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls initMain before it creates the application object, so the URL schemes are
    // registered before the engine starts.
    static void initMain() { register_url_schemes(); }

private slots:
    // initTestCase and cleanupTestCase run once around the whole run, and init runs before each
    // test. Every slot ending in _data supplies the rows for the slot of the same name without the
    // suffix.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void addressInputKinds_data();
    void addressInputKinds();
    void addressBoxCompletesSearchesAndPaints();
    void titleRules_data();
    void titleRules();
    void historyKeepsPagesNotFramesOnceEach();
    void pageDocumentRule_data();
    void pageDocumentRule();
    void textSizeReachesEveryView();
    void copyOnPageVersusAddressBox();
    void pageAsksForNewWindow();
    void outsideLinksGoToTheDesktop();
    void failedLoadsShowTheTipPage();
    void findInPage();
    void searchMarksLeadTheReader();
    void printsThePage();
    void pageCopyOptionIsStored();
    void readingKeysAndTheirMenus();
    void copyOffHintOncePerRun();
    void darkPagesPerWindow();

private:
    // Builds "qvfs:<package>:<path>", falling back to package_ when no package is given. For
    // example, url_of("/A/bare.htm") gives "qvfs:" followed by the scratch root, then
    // "/topic.qpk:/A/bare.htm".
    QString url_of(const char *path, const std::string &package = {}) const
    {
        return QStringLiteral("qvfs:") + QString::fromStdString(package.empty() ? package_ : package) +
            QLatin1Char(':') + QString::fromUtf8(path);
    }
    // Opens a new topic window in the shared frame on every call and returns its view. The window
    // is not closed afterwards.
    CQVXView *fresh_view() { return frame_->new_topic_window()->view(); }

    // Scratch directory that holds every package built here. It is reset only after the fixture
    // has stopped.
    std::unique_ptr<ScratchEnv> env_;
    // package_ is the main test package and other_ is a second one for cross-package checks.
    // program_dir_ holds vx.qpk with the tip page, and empty_dir_ is a folder with no tip package,
    // used for the fallback page.
    std::string package_, other_, program_dir_, empty_dir_;
    // Owns the bridge and the main frame. It also owns the desktop stub, whose opened list records
    // every URL handed to the desktop.
    qvx::test::TopicFrame fixture_;
    // Non-owning pointer to the fixture's frame. It is cleared before the fixture stops.
    CMainFrame *frame_ = nullptr;
};

void TopicWindowTest::initTestCase()
{
    // Created first, because every path below is derived from its root.
    env_ = std::make_unique<ScratchEnv>();
    package_ = env_->root() + "/topic.qpk";
    other_ = env_->root() + "/other.qpk";
    program_dir_ = env_->root() + "/program";
    empty_dir_ = env_->root() + "/empty";
    // The two folders must exist before the packages and install_missing_topic_pages refer to
    // them.
    QVERIFY(QDir().mkpath(QString::fromStdString(program_dir_)));
    QVERIFY(QDir().mkpath(QString::fromStdString(empty_dir_)));
    // The charset meta makes the engine read the non-ASCII titles below as UTF-8.
    const std::string head = "<html><head><meta charset=utf-8>";
    // Each entry maps a path inside the package to its bytes. The .meta files supply the fallback
    // titles used by titleRules. The ids in links.htm, picture.htm and form.htm are the elements
    // that click_element and the scripts address. In marks.htm the 3000px paragraphs keep the two
    // hits too far apart to appear on one screen. parts.htm refers to a style sheet and a picture
    // that do not exist, and doc.pdf holds only a PDF header.
    QVERIFY(make_package(
        package_,
        {
            {"/A/titled.htm", head + "<title>有标题</title></head><body>t</body></html>"},
            {"/A/untitled.htm", head + "</head><body>u</body></html>"},
            {"/A/untitled.htm.meta", "Brief:b\r\nTitle:元数据标题\r\nLevel:2\r\n"},
            {"/A/notitle.htm", head + "<title>(无标题)</title></head><body>n</body></html>"},
            {"/A/notitle.htm.meta", "Title:无标题页的元数据\r\n"},
            {"/A/bare.htm", head + "</head><body>b</body></html>"},
            {"/A/links.htm",
             head +
                 "<title>links</title></head><body>"
                 "<a id=ext href='http://example.invalid/page'>web</a> "
                 "<a id=mail href='mailto:someone@example.invalid'>mail</a> "
                 "<a id=blank target=_blank href='titled.htm'>new</a> "
                 "<a id=blankext target=_blank href='https://example.invalid/x'>new web</a> "
                 "<a id=missing href='nothere.htm'>missing</a> "
                 "<a id=opener href='#'>open</a></body></html>"},
            {"/A/frames.htm",
             head + "<title>frames</title></head><body><iframe id=f src='inner.htm'></iframe></body></html>"},
            {"/A/inner.htm",
             head + "<title>inner</title></head><body><a id=l href='inner2.htm'>next</a></body></html>"},
            {"/A/inner2.htm", head + "<title>inner2</title></head><body>second</body></html>"},
            {"/A/find.htm",
             head +
                 "<title>find</title></head><body><p>needle one</p><p>needle two</p><p>needle three</p></body></html>"},
            {"/A/marks.htm",
             head +
                 "<title>marks</title></head><body><p style='height:3000px'>top</p><p>pwm one</p>"
                 "<p style='height:3000px'>middle</p><p>PWM two</p></body></html>"},
            {"/A/parts.htm",
             head +
                 "<title>parts</title><link rel=stylesheet href='gone.css'></head><body>"
                 "<img src='gone.png' onerror=\"document.title='picture failed'\"></body></html>"},
            {"/A/doc.pdf", "%PDF-1.4"},
            {"/A/picture.htm",
             head +
                 "<title>picture</title></head><body><p>words</p><img id=pic alt=p>"
                 "<div id=box style=\"background-image:url(x.png)\"><img id=inner alt=i></div>"
                 "</body></html>"},
            {"/A/form.htm", head + "<title>form</title></head><body><input id=q value=abc></body></html>"},
        }));
    // A second package, used to check that text size and titles survive a move to another package.
    QVERIFY(make_package(other_, {{"/B/page.htm", head + "<title>other</title></head><body>o</body></html>"}}));
    // The tip package sits in program_dir_. Its page is titled "TIP", which
    // failedLoadsShowTheTipPage waits for.
    QVERIFY(
        make_package(program_dir_ + "/vx.qpk",
                     {{"/Orkan-VX/nofiletip.htm", head + "<title>TIP</title></head><body>tip page</body></html>"}}));
    {
        // bad.qpk is 70000 copies of one byte and is not a real package. It serves as the
        // damaged-package case, and the inner scope closes the stream before any test opens the
        // file.
        std::ofstream bad(env_->root() + "/bad.qpk", std::ios::binary);
        bad << std::string(70000, '\x5a');
    }
    // PDF documents stay unavailable for the whole run. pageDocumentRule switches them on for one
    // row and switches them off again straight away.
    CQVXView::set_page_documents_available(false);
    // Starts the bridge and frame. The callback serves missing-topic pages from program_dir_, with
    // the interface language fixed to Simplified Chinese, so the expected notices are known.
    QVERIFY(fixture_.start([this](ProtocolBridge &bridge) {
        install_missing_topic_pages(bridge, QString::fromStdString(program_dir_),
                                    [] { return unsigned(kLangSimplifiedChinese); });
    }));
    frame_ = fixture_.frame();
}

void TopicWindowTest::cleanupTestCase()
{
    // Teardown runs in reverse order of setup: the borrowed pointer goes first, then the fixture,
    // and only then the scratch files the packages live in.
    frame_ = nullptr;
    fixture_.stop();
    env_.reset();
}

void TopicWindowTest::init()
{
    // Every test starts with page copying refused and an empty desktop record. Tests that allow
    // copying or open outside links need not undo it themselves.
    CQVXView::set_page_copy_allowed(false);
    fixture_.desktop.opened.clear();
}

/* ---------------------------------------------------------------- address box */

void TopicWindowTest::addressInputKinds_data()
{
    // kind is stored as int so QFETCH and QCOMPARE work on plain enum values.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("target");
    const int pkg = AddressInput::kPackageAddress, url = AddressInput::kUrl, words = AddressInput::kWords;
    QTest::newRow("qvfs") << "qvfs:vx.qpk:/a.htm" << pkg << "qvfs:vx.qpk:/a.htm";
    // Surrounding blanks are trimmed, but the scheme's case is kept in the target.
    QTest::newRow("QVFS upper") << " QVFS:vx.qpk:/a.htm " << pkg << "QVFS:vx.qpk:/a.htm";
    // A package path without a scheme gets "qvfs:" prepended, and the blank inside the path is
    // kept.
    QTest::newRow("package path") << "vx.qpk:/Orkan-VX/a b.htm" << pkg << "qvfs:vx.qpk:/Orkan-VX/a b.htm";
    QTest::newRow("full package path") << "/opt/docs/X.QPK:/a.htm" << pkg << "qvfs:/opt/docs/X.QPK:/a.htm";
    QTest::newRow("http") << "http://example.org/x" << url << "http://example.org/x";
    QTest::newRow("HTTPS") << "HTTPS://example.org" << url << "HTTPS://example.org";
    QTest::newRow("mailto") << "mailto:a@b.c" << url << "mailto:a@b.c";
    QTest::newRow("about") << "about:blank" << url << "about:blank";
    QTest::newRow("www") << "www.example.org" << url << "http://www.example.org";
    QTest::newRow("word") << "printf" << words << "printf";
    QTest::newRow("words trimmed") << "  memory map  " << words << "memory map";
    QTest::newRow("scope") << "std::vector" << words << "std::vector";
    QTest::newRow("file name") << "stdio.h" << words << "stdio.h";
    // A blank inside makes a www-looking text into words.
    QTest::newRow("www with blank") << "www.a b" << words << "www.a b";
    // A package name with no ":/" path after it is words, not an address.
    QTest::newRow("qpk without path") << "vx.qpk" << words << "vx.qpk";
    QTest::newRow("chinese") << "中断向量" << words << "中断向量";
    // Only blanks gives kEmpty with an empty target.
    QTest::newRow("blank") << "   " << int(AddressInput::kEmpty) << "";
}

void TopicWindowTest::addressInputKinds()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(QString, target);
    // The classifier is a pure function of the text, so this test needs no view or page.
    const AddressInput got = classify_address_input(text);
    QCOMPARE(int(got.kind), kind);
    QCOMPARE(got.target, target);
}

/* The painted label, completion from the history, Enter on words runs a
 * full-text search instead of going anywhere. */
void TopicWindowTest::addressBoxCompletesSearchesAndPaints()
{
    CQVXView *view = fresh_view();
    // Two loads put two entries into the history that the completer draws from.
    QVERIFY(load(view, url_of("/A/untitled.htm")));
    QVERIFY(load(view, url_of("/A/titled.htm")));

    /* in the light skin's colours: its light blue, its dark text */
    view->setPalette(skin_palette(Skin::Light));
    const QImage shot = view->grab().toImage();
    view->setPalette(QPalette());
    // Pixel (4,3) lies in the painted label's background and must be exactly the light skin's
    // blue.
    QCOMPARE(shot.pixelColor(4, 3), QColor(240, 245, 251));
    bool text_coloured = false;
    // Scans x 2–29 and y 2–17 for one pixel with blue within 20 of 66 and red under 60. This is a
    // tolerant match for the anti-aliased label text, so no single exact pixel is required.
    for (int x = 2; x < 30 && !text_coloured; ++x)
        for (int y = 2; y < 18 && !text_coloured; ++y)
            text_coloured = qAbs(shot.pixelColor(x, y).blue() - 66) < 20 && shot.pixelColor(x, y).red() < 60;
    QVERIFY(text_coloured); /* "URL:" in RGB(30,45,66) */

    QLineEdit *edit = view->address_box()->lineEdit();
    QCompleter *completer = edit->completer();
    QVERIFY(completer);
    // The prefix matches inside the URL and ignores case. "UNTITLED" matches the untitled.htm
    // entry but not titled.htm, which lacks the "un", so the count is 1.
    completer->setCompletionPrefix(QStringLiteral("UNTITLED")); /* a middle part, another case */
    QCOMPARE(completer->completionCount(), 1);
    QCOMPARE(completer->currentCompletion(), url_of("/A/untitled.htm"));

    /* words: a search, the page stays */
    QSignalSpy searched(view, &CQVXView::full_text_search);
    QSignalSpy loads(view->page(), &QWebEnginePage::loadStarted);
    edit->setFocus();
    edit->setText(QStringLiteral("printf"));
    // Enter on words emits full_text_search once, with the trimmed text.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(searched.size(), 1);
    QCOMPARE(searched.first().first().toString(), QStringLiteral("printf"));
    // The frame answered the signal by running the search in a search view of its own.
    QCOMPARE(frame_->active_search_view() != nullptr, true); /* the frame ran it (1027) */
    QCOMPARE(frame_->active_search_view()->search_text(), QStringLiteral("printf"));

    /* a package path without "qvfs:" goes there */
    frame_->mdi_area()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(view->parentWidget()));
    QSignalSpy finished(view->page(), &QWebEnginePage::loadFinished);
    // package_ is an absolute path, so this reads as a package address and gets "qvfs:" in front,
    // giving exactly url_of("/A/bare.htm").
    edit->setText(QString::fromStdString(package_) + QStringLiteral(":/A/bare.htm"));
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(finished.wait(kTimeout));
    QCOMPARE(view->document_url(), url_of("/A/bare.htm"));
    // Still one search: the package path was not treated as words.
    QCOMPARE(searched.size(), 1);
    /* a load the words had started would have begun before this one */
    QCOMPARE(loads.size(), 1);
}

/* ---------------------------------------------------------------- titles, history */

void TopicWindowTest::titleRules_data()
{
    // An empty title column means the window is expected to show its own address.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("page title") << "/A/titled.htm" << QStringLiteral("有标题");
    QTest::newRow("metadata title") << "/A/untitled.htm" << QStringLiteral("元数据标题");
    // The page's own placeholder title gives way to the metadata title.
    QTest::newRow("(无标题) takes the metadata") << "/A/notitle.htm" << QStringLiteral("无标题页的元数据");
    QTest::newRow("neither: the address") << "/A/bare.htm" << QString();
}

void TopicWindowTest::titleRules()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    // url_of takes a char pointer, so the fetched path is converted to UTF-8 first.
    const QString url = url_of(path.toUtf8().constData());
    if (title.isEmpty())
        title = url;
    CQVXView *view = fresh_view();
    // Made before navigate so that the first topic_changed is caught.
    QSignalSpy changed(view, &CQVXView::topic_changed);
    view->navigate(url);
    // The title reaches the document asynchronously after the load, hence the polling compare.
    QTRY_COMPARE_WITH_TIMEOUT(view->document()->title(), title, kTimeout);
    QCOMPARE(view->document()->url(), url);
    // topic_changed may fire more than once during a load, so only its presence is checked.
    QVERIFY(changed.size() >= 1); /* 1036 */
    // The frame maps each open view to its document URL.
    QCOMPARE(frame_->open_topics().value(view), url);
    QCOMPARE(frame_->mdi_area()->activeSubWindow()->windowTitle(), title);

    /* closing drops the window from the open-topic map */
    frame_->mdi_area()->activeSubWindow()->close();
    QVERIFY(!frame_->open_topics().contains(view));
}

void TopicWindowTest::historyKeepsPagesNotFramesOnceEach()
{
    CQVXView *view = fresh_view();
    QVERIFY(load(view, url_of("/A/bare.htm")));
    QVERIFY(load(view, url_of("/A/frames.htm")));
    // Polls the same-origin iframe's document until inner.htm has loaded inside it.
    QTRY_COMPARE_WITH_TIMEOUT(
        run_js(view->page(), QStringLiteral("document.getElementById('f').contentDocument.title")).toString(),
        QStringLiteral("inner"), kTimeout);
    // The history lists the most recent page first. A page shown inside an iframe is never added.
    QStringList history = frame_->mru_file().history();
    QCOMPARE(history.value(0), url_of("/A/frames.htm"));
    QCOMPARE(history.value(1), url_of("/A/bare.htm"));
    QVERIFY(!history.contains(url_of("/A/inner.htm")));

    /* a link followed inside the frame leaves the history alone */
    run_js(view->page(), QStringLiteral("document.getElementById('f').contentDocument.getElementById('l').click()"));
    QTRY_COMPARE_WITH_TIMEOUT(
        run_js(view->page(), QStringLiteral("document.getElementById('f').contentDocument.title")).toString(),
        QStringLiteral("inner2"), kTimeout);
    QCOMPARE(frame_->mru_file().history(), history);
    // The view's document URL stays that of the top page.
    QCOMPARE(view->document_url(), url_of("/A/frames.htm"));

    /* a URL visited again moves to the front: it is there once */
    QVERIFY(load(view, url_of("/A/bare.htm")));
    history = frame_->mru_file().history();
    QCOMPARE(history.value(0), url_of("/A/bare.htm"));
    QCOMPARE(history.value(1), url_of("/A/frames.htm"));
    QCOMPARE(history.count(url_of("/A/bare.htm")), 1);
    // The address box's drop-down list follows the same order.
    QCOMPARE(view->address_box()->itemText(0), url_of("/A/bare.htm"));

    /* back and forward follow the browser's own history */
    QTRY_VERIFY_WITH_TIMEOUT(view->back_enabled(), kTimeout);
    QVERIFY(!view->forward_enabled());
    // run_command returns whether the frame handled the command.
    QVERIFY(frame_->run_command(kCmdBack));
    QTRY_COMPARE_WITH_TIMEOUT(view->document_url(), url_of("/A/frames.htm"), kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(view->forward_enabled(), kTimeout);
    QVERIFY(frame_->run_command(kCmdForward));
    QTRY_COMPARE_WITH_TIMEOUT(view->document_url(), url_of("/A/bare.htm"), kTimeout);
}

/* ---------------------------------------------------------------- page documents */

void TopicWindowTest::pageDocumentRule_data()
{
    // viewer says whether PDF documents are available for the row, and accepted is the expected
    // answer of before_navigate.
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("viewer");
    QTest::addColumn<bool>("accepted");
    QTest::newRow(".pdf") << "/A/doc.pdf" << false << false;
    // Per this table, only a lowercase ".pdf" ending is refused when no viewer is available.
    QTest::newRow(".PDF") << "/A/X.PDF" << false << true;
    QTest::newRow("#p=2") << "/A/doc.pdf#p=2" << false << true;
    // Only the final extension counts: "x.pdf/y.pdf" ends in .pdf and is refused.
    QTest::newRow("the last extension counts") << "/A/x.pdf/y.pdf" << false << false;
    QTest::newRow(".pdf inside a name") << "/A/x.pdf.htm" << false << true;
    QTest::newRow("with the page viewer") << "/A/doc.pdf" << true << true;
}

void TopicWindowTest::pageDocumentRule()
{
    QFETCH(QString, path);
    QFETCH(bool, viewer);
    QFETCH(bool, accepted);
    // Reuses the active view when there is one, so the rows do not open a window each.
    // before_navigate does not load anything.
    CQVXView *view = frame_->active_view() ? frame_->active_view() : fresh_view();
    // Snapshot of the history, used to show that a refused navigation records nothing.
    const QStringList history = frame_->mru_file().history();
    // Switched on only around the call and off right after, so the rest of the run keeps the
    // setting made in initTestCase.
    CQVXView::set_page_documents_available(viewer);
    // The navigation check is called directly with the internal form of the qvfs address, as for a
    // clicked link.
    const bool got = view->before_navigate(QvfsAddressMap::instance().to_internal(url_of(path.toUtf8().constData())),
                                           true, QWebEnginePage::NavigationTypeLinkClicked);
    CQVXView::set_page_documents_available(false);
    QCOMPARE(got, accepted);
    if (!accepted)
        QCOMPARE(frame_->mru_file().history(), history);
}

/* ---------------------------------------------------------------- text size */

void TopicWindowTest::textSizeReachesEveryView()
{
    CQVXView *a = fresh_view();
    QVERIFY(load(a, url_of("/A/titled.htm")));
    CQVXView *b = fresh_view();
    QVERIFY(load(b, url_of("/A/bare.htm")));

    // The largest size is index 4, and it reaches every open view, not only the active one.
    QVERIFY(frame_->run_command(kCmdTextLargest));
    for (CQVXView *v : {a, b}) {
        QCOMPARE(v->text_size(), 4);
        QCOMPARE(v->page()->zoomFactor(), CQVXView::kZoom[4]);
    }
    // The menu command for the chosen size shows as checked.
    QVERIFY(frame_->command(kCmdTextLargest)->isChecked());

    /* a window opened later starts at the chosen size, and a page of
     * another package keeps it */
    CQVXView *c = fresh_view();
    // A window opened later reads the current size at creation.
    QCOMPARE(c->text_size(), 4);
    // After a move to another package, both the new view and the older one keep the chosen zoom.
    QVERIFY(load(c, url_of("/B/page.htm", other_)));
    QCOMPARE(c->page()->zoomFactor(), CQVXView::kZoom[4]);
    QVERIFY(load(a, url_of("/B/page.htm", other_)));
    QCOMPARE(a->page()->zoomFactor(), CQVXView::kZoom[4]);

    // The smallest size is index 0, applied to all three views.
    QVERIFY(frame_->run_command(kCmdTextSmallest));
    for (CQVXView *v : {a, b, c})
        QCOMPARE(v->page()->zoomFactor(), CQVXView::kZoom[0]);
    QVERIFY(frame_->run_command(kCmdTextMedium));
    // The medium size is a zoom factor of exactly 1.0.
    QCOMPARE(c->page()->zoomFactor(), 1.0);
}

/* ---------------------------------------------------------------- copying */

void TopicWindowTest::copyOnPageVersusAddressBox()
{
    CQVXView *view = fresh_view();
    QVERIFY(load(view, url_of("/A/find.htm")));
    QClipboard *clipboard = QGuiApplication::clipboard();
    /* the widget the engine renders into; it may make a new one */
    auto render = [view] { return view->browser()->focusProxy(); };
    QVERIFY(render());

    // A timer set for 300 ms reads the texts of any popup menu that is up, then closes it. The
    // context menu request is then emitted as if the widget had asked. An empty list means no menu
    // appeared. If the timer never fires within the limit, a marker item is added so the later
    // comparison fails visibly.
    auto menu_on_page = [&]() -> QStringList {
        QStringList items;
        bool looked = false;
        QTimer::singleShot(300, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *a : menu->actions())
                    items << a->text();
                menu->close();
            }
            looked = true;
        });
        emit view->browser()->customContextMenuRequested(QPoint(10, 10));
        /* a menu would be up by then */
        if (!QTest::qWaitFor([&] { return looked; }, kTimeout))
            items << QStringLiteral("(the look at the menu never came)");
        return items;
    };

    /* not allowed: Ctrl+C on the page copies nothing, no context menu */
    clipboard->setText(QStringLiteral("sentinel"));
    QStringList copied; /* every text the clipboard took from now on */
    // Records every text the clipboard takes while copying is refused. The view is the
    // connection's context.
    const QMetaObject::Connection watching = QObject::connect(clipboard, &QClipboard::dataChanged, view,
                                                              [&] { copied << clipboard->text(); });
    render()->setFocus();
    // Selects the whole body by script. hasSelection is updated asynchronously, hence the polling
    // check after it.
    run_js(view->page(), QStringLiteral("window.getSelection().selectAllChildren(document.body)"));
    QTRY_VERIFY_WITH_TIMEOUT(view->page()->hasSelection(), kTimeout);
    QSignalSpy refused(view, &CQVXView::copy_refused);
    // With copying refused, copy_refused must already have been emitted when keyClick returns, so
    // it is checked without waiting.
    QTest::keyClick(render(), Qt::Key_C, Qt::ControlModifier);
    QVERIFY(!refused.isEmpty());
    QCOMPARE(clipboard->text(), QStringLiteral("sentinel"));
    /* A copy the key had made would reach the clipboard before one made by
     * a later key on the same page: copy one paragraph with copying
     * allowed and wait for it; the whole page was never copied. */
    CQVXView::set_page_copy_allowed(true);
    run_js(view->page(), QStringLiteral("window.getSelection().selectAllChildren(document.querySelector('p'))"));
    QTest::keyClick(render(), Qt::Key_C, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(clipboard->text().contains(QStringLiteral("needle one")), kTimeout);
    CQVXView::set_page_copy_allowed(false);
    QObject::disconnect(watching);
    // Only a copy of the whole body would contain "needle two". The first paragraph holds only
    // "needle one".
    for (const QString &text : copied)
        QVERIFY2(!text.contains(QStringLiteral("needle two")), qPrintable(text));
    // Even with the whole body selected, the page offers no context menu while copying is refused.
    run_js(view->page(), QStringLiteral("window.getSelection().selectAllChildren(document.body)"));
    QVERIFY(menu_on_page().isEmpty());

    /* the address box copies as usual */
    QLineEdit *edit = view->address_box()->lineEdit();
    edit->setFocus();
    edit->setText(QStringLiteral("qvfs:copy.qpk:/me.htm"));
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("qvfs:copy.qpk:/me.htm"));

    /* allowed: Ctrl+C copies the page's selection, the menu has Copy and Select All */
    CQVXView::set_page_copy_allowed(true);
    clipboard->setText(QStringLiteral("sentinel"));
    render()->setFocus();
    QTest::keyClick(render(), Qt::Key_C, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(clipboard->text().contains(QStringLiteral("needle two")), kTimeout);
    const QStringList items = menu_on_page();
    // The page's context menu holds exactly Copy and then Select All, with texts from the
    // resources.
    QCOMPARE(items, QStringList({res_string(kStrPageCopy), res_string(kStrPageSelectAll)}));
}

/* ---------------------------------------------------------------- windows, links */

void TopicWindowTest::pageAsksForNewWindow()
{
    CQVXView *view = fresh_view();
    QVERIFY(load(view, url_of("/A/links.htm")));
    // Baseline window count. Earlier tests leave windows open.
    const int windows = frame_->mdi_area()->subWindowList().size();
    /* a script opens no window by itself: neither a link it clicks nor
     * window.open */
    QCOMPARE(run_js(view->page(),
                    QStringLiteral("document.getElementById('blank').click(); window.open('bare.htm') === null"))
                 .toBool(),
             true);
    /* the user's click opens one */
    QVERIFY(click_element(view, QStringLiteral("blank")));
    QTRY_COMPARE_WITH_TIMEOUT(frame_->mdi_area()->subWindowList().size(), windows + 1, kTimeout);
    // subWindowList lists subwindows in creation order by default, so the last one is the newest.
    auto *opened = qobject_cast<CChildFrame *>(frame_->mdi_area()->subWindowList().last());
    QVERIFY(opened); /* an ordinary topic window */
    QVERIFY(opened->view() != view);
    QTRY_COMPARE_WITH_TIMEOUT(opened->document()->title(), QStringLiteral("有标题"), kTimeout);
    QCOMPARE(opened->view()->document_url(), url_of("/A/titled.htm"));
    QCOMPARE(frame_->open_topics().value(opened->view()), url_of("/A/titled.htm"));

    /* window.open too, on the user's click (in the first window, in front again) */
    for (QMdiSubWindow *w : frame_->mdi_area()->subWindowList())
        if (auto *child = qobject_cast<CChildFrame *>(w); child && child->view() == view)
            frame_->mdi_area()->setActiveSubWindow(w);
    // click_element clicks by coordinates on the render widget, which must be visible again first.
    QTRY_VERIFY_WITH_TIMEOUT(view->browser()->isVisible(), kTimeout);
    // The handler cancels the link's own "#" navigation and calls window.open. The call now runs
    // inside the user's click, so it is allowed.
    run_js(view->page(),
           QStringLiteral("document.getElementById('opener').onclick = function(e) {"
                          " e.preventDefault(); window.open('bare.htm'); }"));
    QVERIFY(click_element(view, QStringLiteral("opener")));
    QTRY_COMPARE_WITH_TIMEOUT(frame_->mdi_area()->subWindowList().size(), windows + 2, kTimeout);
    auto *second = qobject_cast<CChildFrame *>(frame_->mdi_area()->subWindowList().last());
    QVERIFY(second);
    QTRY_COMPARE_WITH_TIMEOUT(second->view()->document_url(), url_of("/A/bare.htm"), kTimeout);
}

void TopicWindowTest::outsideLinksGoToTheDesktop()
{
    CQVXView *view = fresh_view();
    QVERIFY(load(view, url_of("/A/links.htm")));
    const QStringList history = frame_->mru_file().history();
    // Baseline window count, used to show that no topic window stays behind.
    const int windows = frame_->mdi_area()->subWindowList().size();

    /* links outside take the user's click: a script's click is refused */
    QSignalSpy refused(view, &CQVXView::navigation_refused);
    // A script's click on an outside link is refused and reported through navigation_refused,
    // carrying the URL as its first argument.
    run_js(view->page(), QStringLiteral("document.getElementById('ext').click()"));
    // Covers a signal emitted while run_js was still waiting, as well as one that comes later.
    QVERIFY(!refused.isEmpty() || refused.wait(kTimeout));
    QCOMPARE(refused.first().first().toUrl(), QUrl(QStringLiteral("http://example.invalid/page")));
    QVERIFY(fixture_.desktop.opened.isEmpty());
    // The same link clicked with the mouse is handed to the desktop, and the mailto link goes the
    // same way.
    QVERIFY(click_element(view, QStringLiteral("ext")));
    QTRY_COMPARE_WITH_TIMEOUT(fixture_.desktop.opened.size(), 1, kTimeout);
    QCOMPARE(fixture_.desktop.opened.first(), QUrl(QStringLiteral("http://example.invalid/page")));
    QVERIFY(click_element(view, QStringLiteral("mail")));
    QTRY_COMPARE_WITH_TIMEOUT(fixture_.desktop.opened.size(), 2, kTimeout);
    QCOMPARE(fixture_.desktop.opened.last().scheme(), QStringLiteral("mailto"));

    /* a link to the web in a new window: no topic window stays behind */
    QVERIFY(click_element(view, QStringLiteral("blankext")));
    QTRY_COMPARE_WITH_TIMEOUT(fixture_.desktop.opened.size(), 3, kTimeout);
    QCOMPARE(fixture_.desktop.opened.last(), QUrl(QStringLiteral("https://example.invalid/x")));
    QTRY_COMPARE_WITH_TIMEOUT(frame_->mdi_area()->subWindowList().size(), windows, kTimeout);

    /* Whatever those clicks did to this window comes before what a later
     * click on it does: click once more and wait for that, then the page
     * and the history are still the same. */
    QTRY_VERIFY_WITH_TIMEOUT(view->browser()->isVisible(), kTimeout);
    QVERIFY(click_element(view, QStringLiteral("ext")));
    // The fourth desktop URL proves that all earlier clicks have been handled. Only after that are
    // the page and history checked unchanged.
    QTRY_COMPARE_WITH_TIMEOUT(fixture_.desktop.opened.size(), 4, kTimeout);
    QCOMPARE(view->document_url(), url_of("/A/links.htm"));
    QCOMPARE(frame_->mru_file().history(), history);

    /* the status bar shows the address of the link under the pointer */
    emit view->page()->linkHovered(QvfsAddressMap::instance().to_internal(url_of("/A/bare.htm")).toString());
    QCOMPARE(frame_->statusBar()->currentMessage(), url_of("/A/bare.htm"));
    emit view->page()->linkHovered(QStringLiteral("http://example.invalid/page"));
    QCOMPARE(frame_->statusBar()->currentMessage(), QStringLiteral("http://example.invalid/page"));
    emit view->page()->linkHovered(QString());
    QCOMPARE(frame_->statusBar()->currentMessage(), QString());
}

/* ---------------------------------------------------------------- failures */

void TopicWindowTest::failedLoadsShowTheTipPage()
{
    // The tip page's address, named by its package's full path in program_dir_.
    const QString tip = QStringLiteral("qvfs:") + QString::fromStdString(program_dir_) +
        QStringLiteral("/vx.qpk:/Orkan-VX/nofiletip.htm");
    QCOMPARE(missing_topic_tip_url(QString::fromStdString(program_dir_), kLangSimplifiedChinese), tip);
    /* a catalogued manual is named as the catalogue names it, never by a folder */
    qvx::topics::set_catalogued_packages({{program_dir_ + "/vx.qpk", "vx.qpk"}});
    QCOMPARE(missing_topic_tip_url(QString::fromStdString(program_dir_), kLangSimplifiedChinese),
             QStringLiteral("qvfs:vx.qpk:/Orkan-VX/nofiletip.htm"));
    qvx::topics::set_catalogued_packages({});
    // Three failure cases: a page missing from an existing package, a package that does not exist,
    // and the damaged bad.qpk.
    const QString missing_file = url_of("/A/nothere.htm");
    const QString missing_package = QStringLiteral("qvfs:") + QString::fromStdString(env_->root()) +
        QStringLiteral("/gone.qpk:/a.htm");
    const QString damaged = QStringLiteral("qvfs:") + QString::fromStdString(env_->root()) +
        QStringLiteral("/bad.qpk:/a.htm");
    CQVXView *view = fresh_view();
    /* the manual's tip page (of another package: at its own address, so
     * that its style sheets and pictures load), under a notice in the
     * interface's language naming the package and the path looked for */
    const struct {
        // A path under QVX_SOURCE_LANGUAGE_DIR, or null to use the built-in texts.
        const char *language; /* its language file; null: the built-in texts */
        // url is the address to load. package and path are what the notice must name. said is a
        // piece of text proving which language the notice used.
        QString url, package, path, said;
    } rows[] = {
        {nullptr, missing_file, QString::fromStdString(package_), QStringLiteral("/A/nothere.htm"),
         QStringLiteral("找不到")},
        {nullptr, missing_package, QString::fromStdString(env_->root()) + QStringLiteral("/gone.qpk"),
         QStringLiteral("/a.htm"), QStringLiteral("找不到")},
        {nullptr, damaged, QString::fromStdString(env_->root()) + QStringLiteral("/bad.qpk"), QStringLiteral("/a.htm"),
         QStringLiteral("找不到")},
        {"/en/QVX.xml", missing_file, QString::fromStdString(package_), QStringLiteral("/A/nothere.htm"),
         QStringLiteral("was not found")},
        {"/ch/QVX.xml", missing_package, QString::fromStdString(env_->root()) + QStringLiteral("/gone.qpk"),
         QStringLiteral("/a.htm"), QStringLiteral("找不到")},
    };
    // Puts the built-in texts back on every way out of the test, including a failed check inside
    // the loop.
    const auto builtin = qScopeGuard([] { InstallResourceManager({}, false); });
    for (const auto &row : rows) {
        // A language file is installed for rows that name one, and the built-in texts for rows
        // that do not. Each install must succeed.
        QVERIFY(row.language ? InstallResourceManager(std::string(QVX_SOURCE_LANGUAGE_DIR) + row.language, true)
                             : InstallResourceManager({}, false));
        QVERIFY(load(view, row.url));
        // Each failed address ends on the tip page, titled "TIP", at the tip page's own address.
        QTRY_COMPARE_WITH_TIMEOUT(view->document()->title(), QStringLiteral("TIP"), kTimeout);
        QCOMPARE(view->document_url(), tip);
        const QString text = page_text(view->page());
        // The notice, in the current language with package and path filled in, comes before the
        // tip page's own body text and is separated from it by a newline.
        QCOMPARE(text, res_string(kStrMissingNotice).arg(row.package, row.path) + QStringLiteral("\ntip page"));
        // With the English file the notice must say "was not found". This shows the language
        // switch took effect.
        QVERIFY2(text.contains(row.said), qPrintable(text));
    }
    InstallResourceManager({}, false);

    /* a link to a missing page goes there too; style sheets and pictures
     * that are missing stay failures of their own */
    QVERIFY(load(view, url_of("/A/links.htm")));
    run_js(view->page(), QStringLiteral("document.getElementById('missing').click()"));
    QTRY_COMPARE_WITH_TIMEOUT(view->document()->title(), QStringLiteral("TIP"), kTimeout);
    QCOMPARE(view->document_url(), tip);
    QVERIFY(page_text(view->page()).contains(QStringLiteral("/A/nothere.htm")));
    // The missing style sheet and picture stay failures of their own: the page stays at its own
    // address, and the picture's onerror handler sets the title.
    QVERIFY(load(view, url_of("/A/parts.htm")));
    QTRY_COMPARE_WITH_TIMEOUT(view->document()->title(), QStringLiteral("picture failed"), kTimeout);
    QCOMPARE(view->document_url(), url_of("/A/parts.htm"));

    /* without the tip page: a page of our own naming the package and the path */
    install_missing_topic_pages(fixture_.bridge(), QString::fromStdString(empty_dir_),
                                [] { return unsigned(kLangSimplifiedChinese); });
    QVERIFY(load(view, missing_file));
    QTRY_COMPARE_WITH_TIMEOUT(view->document()->title(), res_plain_string(kStrMissingTitle), kTimeout);
    QCOMPARE(view->document_url(), missing_file);
    const QString text = page_text(view->page());
    QVERIFY2(text.contains(QString::fromStdString(package_)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("/A/nothere.htm")), qPrintable(text));
    // Installed again from program_dir_ so that later loads get the tip page once more.
    install_missing_topic_pages(fixture_.bridge(), QString::fromStdString(program_dir_),
                                [] { return unsigned(kLangSimplifiedChinese); });

    /* an address outside the packages that fails: the same page, naming it */
    QVERIFY(load(view, QStringLiteral("file:///nonexistent-qvx/x.htm")));
    QTRY_VERIFY_WITH_TIMEOUT(page_text(view->page()).contains(QStringLiteral("/nonexistent-qvx/x.htm")), kTimeout);

    /* the page made here escapes what it names */
    const QByteArray html = missing_topic_page(QStringLiteral("<b>.qpk"), QStringLiteral("/a&<i>.htm"));
    QVERIFY(html.contains("&lt;b&gt;.qpk"));
    QVERIFY(html.contains("/a&amp;&lt;i&gt;.htm"));

    /* the notice is ASCII and escapes what it names; the tip page gets it
     * after its <body> (not a <header>), with its base and no scripts */
    const QByteArray notice = missing_topic_notice(QStringLiteral("<b>包.qpk"), QStringLiteral("/a&<i>.htm"));
    QVERIFY(std::all_of(notice.begin(), notice.end(), [](char c) { return uchar(c) < 0x80; }));
    QVERIFY(notice.contains("&lt;b&gt;&#x5305;.qpk"));
    QVERIFY(notice.contains("/a&amp;&lt;i&gt;.htm"));
    // page_with_notice puts a script-src 'none' policy and a base element at the start of head,
    // with "&" and the quote escaped in its href. It inserts the notice right after the body's
    // opening tag, before the header element.
    const QByteArray served = page_with_notice(
        "<html><head><title>t</title></head><body class=x><header>h</header>tip</body></html>", "NOTE",
        "qvfh://h/x.htm?a=1&b=\"");
    QCOMPARE(served,
             QByteArray("<html><head><meta http-equiv=\"Content-Security-Policy\" content=\"script-src "
                        "'none'\"><base href=\"qvfh://h/x.htm?a=1&amp;b=&quot;\"><title>t</title></head>"
                        "<body class=x>NOTE<header>h</header>tip</body></html>"));
}

/* ---------------------------------------------------------------- find */

void TopicWindowTest::findInPage()
{
    CQVXView *view = fresh_view();
    QVERIFY(load(view, url_of("/A/find.htm")));
    // The frame must be the active window before the key shortcuts will work.
    frame_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame_));
    CFindBar *bar = view->find_bar();
    QVERIFY(!bar->isVisible());
    view->address_box()->lineEdit()->setFocus();
    // Ctrl+F shows the find bar, even from the address box, and moves focus into its edit field.
    QTest::keyClick(view->address_box()->lineEdit(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    QCOMPARE(QApplication::focusWidget(), bar->edit());

    QTest::keyClicks(bar->edit(), QStringLiteral("needle"));
    // Typing searches as it goes: three matches, the first current.
    QTRY_COMPARE_WITH_TIMEOUT(bar->result_text(), QStringLiteral("1/3"), kTimeout);
    // Return moves to the next match and Shift+Return to the previous one.
    QTest::keyClick(bar->edit(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(bar->result_text(), QStringLiteral("2/3"), kTimeout);
    QTest::keyClick(bar->edit(), Qt::Key_Return, Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(bar->result_text(), QStringLiteral("1/3"), kTimeout);
    bar->edit()->setText(QStringLiteral("haystack"));
    // Text with no match shows the resource's no-match text instead of a count.
    QTRY_COMPARE_WITH_TIMEOUT(bar->result_text(), res_plain_string(kStrFindNoMatch), kTimeout);

    QTest::keyClick(bar->edit(), Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    // Once the bar is hidden, the browser and address box take the view's whole height again.
    QCOMPARE(view->browser()->height() + view->address_box()->height(), view->height());
}

/* The words of an opened search result: the page opens at the first
 * mark, F3 and Shift+F3 go from mark to mark, and the marks are there
 * again when Back comes to the page. */
void TopicWindowTest::searchMarksLeadTheReader()
{
    /* marks, the current one, and whether it is on the screen */
    auto state = [](CQVXView *view) {
        // Returns "count index shown|away". For example, "2 0 shown" means two marks, the first
        // current and on screen. The index is -1 when no mark is current.
        return run_js(view->page(),
                      QStringLiteral("(function(){var ms=Array.from(document.querySelectorAll('mark.qvx-hit'));"
                                     "var i=ms.findIndex(function(m){return m.classList.contains('qvx-current');});"
                                     "var r=i>=0?ms[i].getBoundingClientRect():null;"
                                     "return ms.length+' '+i+' '+(r&&r.top>=0&&r.bottom<=innerHeight?'shown':'away');"
                                     "})()"))
            .toString();
    };
    CQVXView *view = fresh_view();
    frame_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame_));
    const QString url = url_of("/A/marks.htm");
    // The words are set before the load, together with the URL they belong to.
    view->highlight_words({QStringLiteral("pwm")}, url);
    QVERIFY(load(view, url));
    // After loading, the page stands at the first mark and shows it.
    QTRY_COMPARE_WITH_TIMEOUT(state(view), QStringLiteral("2 0 shown"), kTimeout);

    view->address_box()->lineEdit()->setFocus();
    // With two marks, F3 goes from 0 to 1 and then wraps to 0. Shift+F3 from 0 wraps back to 1.
    // Marks take F3 away from the find bar.
    QTest::keyClick(view->address_box()->lineEdit(), Qt::Key_F3);
    QTRY_COMPARE_WITH_TIMEOUT(state(view), QStringLiteral("2 1 shown"), kTimeout);
    QTest::keyClick(view->address_box()->lineEdit(), Qt::Key_F3); /* round to the first */
    QTRY_COMPARE_WITH_TIMEOUT(state(view), QStringLiteral("2 0 shown"), kTimeout);
    QTest::keyClick(view->address_box()->lineEdit(), Qt::Key_F3, Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(state(view), QStringLiteral("2 1 shown"), kTimeout);
    QVERIFY(!view->find_bar()->isVisible());

    /* away and back: the marks are there again */
    QVERIFY(load(view, url_of("/A/bare.htm")));
    QTRY_VERIFY_WITH_TIMEOUT(view->back_enabled(), kTimeout);
    QVERIFY(frame_->run_command(kCmdBack));
    QTRY_COMPARE_WITH_TIMEOUT(view->document_url(), url, kTimeout);
    // After Back only the mark count is checked, not which mark is current.
    QTRY_VERIFY_WITH_TIMEOUT(state(view).startsWith(QStringLiteral("2 ")), kTimeout);

    /* a page without marks: F3 opens the find bar, as before */
    QVERIFY(load(view, url_of("/A/find.htm")));
    view->address_box()->lineEdit()->setFocus();
    // With no marks on the page, F3 opens the find bar.
    QTest::keyClick(view->address_box()->lineEdit(), Qt::Key_F3);
    QVERIFY(view->find_bar()->isVisible());
}

/* ---------------------------------------------------------------- print, options */

void TopicWindowTest::printsThePage()
{
    CQVXView *view = fresh_view();
    QVERIFY(load(view, url_of("/A/find.htm")));
    // The page is printed to a PDF file in the scratch folder, so no real printer is needed.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString out = QString::fromStdString(env_->root()) + QStringLiteral("/printed.pdf");
    printer.setOutputFileName(out);
    std::optional<bool> first, second;
    view->print_document(&printer, [&](bool ok) { first = ok; });
    // A second print while the first is running is refused at once: its callback has already
    // reported false when the call returns.
    view->print_document(&printer, [&](bool ok) { second = ok; }); /* one at a time */
    QCOMPARE(second, std::optional<bool>(false));
    // The first print reports through its callback asynchronously.
    QTRY_VERIFY_WITH_TIMEOUT(first.has_value(), kTimeout);
    QVERIFY(*first);
    QFile pdf(out);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    // The file starts with the PDF signature.
    QVERIFY(pdf.read(5) == "%PDF-");
    // Command states are refreshed on request, so they are updated before the checks.
    frame_->update_commands();
    QVERIFY(frame_->command(kCmdPrint)->isEnabled());
    QVERIFY(frame_->command(kCmdPrintPreview)->isEnabled());
}

void TopicWindowTest::pageCopyOptionIsStored()
{
    CDlgOption dialog;
    dialog.set_values(true, 10);
    dialog.set_page_copy(false);
    // The check box is looked up by its resource id. Its label comes from the Chinese resources.
    auto *box = qobject_cast<QCheckBox *>(qvx::res::control_by_id(&dialog, kIdcPageCopy));
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("允许从页面选择和复制文本"));
    QVERIFY(!box->isChecked());
    box->setChecked(true);
    // Accepting the dialog after the box has been ticked makes page_copy report true.
    QVERIFY(dialog.try_accept());
    QVERIFY(dialog.page_copy());

    /* stored with the other options, off unless set */
    {
        // A fresh store reads page copy as off. The value saved here is read back by the next
        // store.
        qvx::CMruFile store;
        QVERIFY(!store.page_copy());
        store.set_page_copy(true);
        QVERIFY(store.save());
    }
    qvx::CMruFile again;
    QVERIFY(again.page_copy());
    again.set_page_copy(false);
}

/* ---------------------------------------------------------------- keys */

namespace {

/* The menu bar's action for command `id`, in any menu. */
QAction *menu_action(QMenuBar *bar, int id)
{
    // Searches breadth-first through every top-level menu and submenu. An action whose data equals
    // the id matches, unless it opens a submenu. Returns null when no action matches.
    QList<QMenu *> menus;
    for (QAction *top : bar->actions())
        if (top->menu())
            menus << top->menu();
    while (!menus.isEmpty()) {
        QMenu *menu = menus.takeFirst();
        for (QAction *a : menu->actions()) {
            if (a->menu())
                menus << a->menu();
            else if (a->data().toInt() == id)
                return a;
        }
    }
    return nullptr;
}

} // namespace

/* The keys a reader expects: back and forward, refresh, text size, the
 * address box, a closed topic again; each in the menus with its key and
 * in the Customize dialog. */
void TopicWindowTest::readingKeysAndTheirMenus()
{
    frame_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame_));
    CQVXView *view = fresh_view();
    QVERIFY(load(view, url_of("/A/titled.htm")));
    // Two loads give the view a page to go back to.
    QVERIFY(load(view, url_of("/A/bare.htm")));
    QTRY_VERIFY_WITH_TIMEOUT(view->back_enabled(), kTimeout);
    auto render = [view] { return view->browser()->focusProxy(); };
    // Sets focus and waits until the widget actually holds it, since focus changes are
    // asynchronous, before sending the key.
    auto press = [](QWidget *w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        w->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), w);
        QTest::keyClick(w, key, modifiers);
    };

    // Alt+Left goes back, Alt+Right goes forward, and Backspace on the page goes back.
    press(render(), Qt::Key_Left, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(view->document_url(), url_of("/A/titled.htm"), kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(view->forward_enabled(), kTimeout);
    press(render(), Qt::Key_Right, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(view->document_url(), url_of("/A/bare.htm"), kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(view->back_enabled(), kTimeout);
    press(render(), Qt::Key_Backspace);
    QTRY_COMPARE_WITH_TIMEOUT(view->document_url(), url_of("/A/titled.htm"), kTimeout);

    /* a text field of a page keeps Backspace */
    QVERIFY(load(view, url_of("/A/form.htm")));
    render()->setFocus();
    // Focuses the text field and puts the caret after "abc".
    run_js(view->page(), QStringLiteral("var q = document.getElementById('q'); q.focus(); q.setSelectionRange(3, 3)"));
    // Waits until the render widget reports input enabled, meaning an editable field has focus.
    QTRY_VERIFY_WITH_TIMEOUT(render()->inputMethodQuery(Qt::ImEnabled).toBool(), kTimeout);
    // Backspace then deletes one character, leaving "ab", and the page stays.
    press(render(), Qt::Key_Backspace);
    QTRY_COMPARE_WITH_TIMEOUT(run_js(view->page(), QStringLiteral("document.getElementById('q').value")).toString(),
                              QStringLiteral("ab"), kTimeout);
    QCOMPARE(view->document_url(), url_of("/A/form.htm"));
    QVERIFY(load(view, url_of("/A/titled.htm")));

    /* Backspace in the address box edits its text */
    QLineEdit *edit = view->address_box()->lineEdit();
    edit->setFocus();
    edit->setText(QStringLiteral("abc"));
    edit->end(false);
    // In the address box, Backspace edits the text and does not navigate.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QStringLiteral("ab"));
    QCOMPARE(view->document_url(), url_of("/A/titled.htm"));

    /* F5 and Ctrl+R load the page again */
    for (auto [key, modifiers] : {std::pair{Qt::Key_F5, Qt::KeyboardModifiers()}, {Qt::Key_R, Qt::ControlModifier}}) {
        // A new spy for each key, so each key must cause its own loadFinished.
        QSignalSpy loaded(view->page(), &QWebEnginePage::loadFinished);
        press(render(), key, modifiers);
        QVERIFY(loaded.wait(kTimeout));
    }

    /* text size: one level up, down, back to the default */
    QVERIFY(frame_->run_command(kCmdTextMedium));
    press(render(), Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(view->text_size(), 3);
    press(render(), Qt::Key_Minus, Qt::ControlModifier);
    press(render(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(view->text_size(), 1);
    QCOMPARE(view->page()->zoomFactor(), CQVXView::kZoom[1]);
    press(render(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(view->text_size(), CQVXView::kDefaultTextSize);

    /* Ctrl+L: the address box, its text selected */
    press(render(), Qt::Key_L, Qt::ControlModifier);
    QTRY_VERIFY(edit->hasFocus());
    QCOMPARE(edit->selectedText(), edit->text());

    /* Ctrl+Shift+T opens the last closed topic window again */
    const int windows = frame_->mdi_area()->subWindowList().size();
    const QString url = view->document_url();
    // The active subwindow is this view's window, so its page's URL is the one expected back.
    frame_->mdi_area()->activeSubWindow()->close();
    QTRY_COMPARE(frame_->mdi_area()->subWindowList().size(), windows - 1);
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : frame_;
    // The key goes to whatever widget has focus after the close, or to the frame when nothing
    // does.
    QTest::keyClick(focus, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    // Ctrl+Shift+T reopens a window, and it becomes the active one at the closed window's URL.
    QTRY_COMPARE(frame_->mdi_area()->subWindowList().size(), windows);
    QVERIFY(frame_->active_view());
    QTRY_COMPARE_WITH_TIMEOUT(frame_->active_view()->document_url(), url, kTimeout);

    /* each in the menus with its key, and in the Customize dialog */
    const struct {
        int id;
        const char *keys;
    } table[] = {
        {kCmdBack, "Alt+Left"},
        {kCmdForward, "Alt+Right"},
        {kCmdRefresh, "F5"},
        {CReadingCommands::kCmdTextIncrease, "Ctrl+="},
        {CReadingCommands::kCmdTextDecrease, "Ctrl+-"},
        {CReadingCommands::kCmdTextDefault, "Ctrl+0"},
        {CReadingCommands::kCmdReopenTopic, "Ctrl+Shift+T"},
        {CReadingCommands::kCmdFocusAddress, "Ctrl+L"},
    };
    QStringList rows;
    // The zero timer fires inside the event loop of the modal Customize dialog. It reads each
    // row's key editor, named "keys_<id>", and closes the dialog. With no modal dialog up it
    // records nothing, and the final comparison fails.
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        for (const auto &row : table)
            if (auto *keys = dialog->findChild<QKeySequenceEdit *>(QStringLiteral("keys_%1").arg(row.id)))
                rows << keys->keySequence().toString(QKeySequence::PortableText);
        qobject_cast<QDialog *>(dialog)->reject();
    });
    QVERIFY(frame_->run_command(kCmdCustomize));
    QStringList expected;
    // Each command must be found in some menu with exactly this shortcut.
    for (const auto &row : table) {
        const QKeySequence keys = QKeySequence::fromString(QString::fromLatin1(row.keys), QKeySequence::PortableText);
        QAction *item = menu_action(frame_->menuBar(), row.id);
        QVERIFY2(item, row.keys);
        QCOMPARE(item->shortcut(), keys);
        expected << keys.toString(QKeySequence::PortableText);
    }
    // rows must match expected in table order, so every command needs its editor in the dialog.
    QCOMPARE(rows, expected);
}

/* Copying off: a selection or Ctrl+C on a page says once in the status bar
 * how to turn it on. */
void TopicWindowTest::copyOffHintOncePerRun()
{
    // A frame of its own, shown and exposed before its status bar is read.
    CMainFrame frame;
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    CQVXView *view = frame.new_topic_window()->view();
    QVERIFY(load(view, url_of("/A/find.htm")));
    const QString hint = res_plain_string(CReadingCommands::kStrCopyOffHint);
    QVERIFY(hint.contains(QStringLiteral("工具")));
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    view->browser()->focusProxy()->setFocus();
    frame.statusBar()->clearMessage();
    // Selecting text on the page while copying is refused shows the hint in the status bar.
    run_js(view->page(), QStringLiteral("window.getSelection().selectAllChildren(document.body)"));
    QTRY_COMPARE_WITH_TIMEOUT(frame.statusBar()->currentMessage(), hint, kTimeout);

    frame.statusBar()->clearMessage();
    QWidget *render = view->browser()->focusProxy();
    render->setFocus();
    // Ctrl+C and a fresh selection come after the hint has already been shown once. The status bar
    // must then stay empty.
    QTest::keyClick(render, Qt::Key_C, Qt::ControlModifier);
    run_js(view->page(), QStringLiteral("window.getSelection().removeAllRanges()"));
    run_js(view->page(), QStringLiteral("window.getSelection().selectAllChildren(document.body)"));
    QTRY_VERIFY_WITH_TIMEOUT(view->page()->hasSelection(), kTimeout);
    QCOMPARE(frame.statusBar()->currentMessage(), QString()); /* once per run */

    /* allowed: nothing to say */
    CMainFrame other;
    CQVXView *allowed = other.new_topic_window()->view();
    // Copying is allowed before this page loads. Selecting on it then shows no hint, and init
    // turns copying off again for the next test.
    CQVXView::set_page_copy_allowed(true);
    QVERIFY(load(allowed, url_of("/A/find.htm")));
    other.statusBar()->clearMessage();
    run_js(allowed->page(), QStringLiteral("window.getSelection().selectAllChildren(document.body)"));
    QTRY_VERIFY_WITH_TIMEOUT(allowed->page()->hasSelection(), kTimeout);
    QCOMPARE(other.statusBar()->currentMessage(), QString());
}

/* Dark pages: the page turned round and its pictures turned back (a
 * picture inside a turned-back box is left alone), per window, kept across
 * navigations, on and off in the page shown; a new window starts as the
 * default says; the frame's command toggles the active window. */
void TopicWindowTest::darkPagesPerWindow()
{
    const QString turned = QStringLiteral("invert(1) hue-rotate(180deg)");
    // Computed filters for the page root, the plain picture, the box with a background picture,
    // and the picture inside that box, joined by "|".
    const auto filters = [](CQVXView *view) {
        return run_js(view->page(),
                      QStringLiteral("['html','#pic','#box','#inner'].map(function(s){"
                                     "return getComputedStyle(document.querySelector(s)).filter;}).join('|')"))
            .toString();
    };
    // Dark pages expected: the first three turned, the picture inside the box left alone.
    const QString dark = QStringList{turned, turned, turned, QStringLiteral("none")}.join(u'|');
    const QString light = QStringLiteral("none|none|none|none");

    // Each view reads the default when it is created, so changing it afterwards affects only views
    // made later.
    CQVXView::set_dark_pages_default(true);
    CQVXView *darkened = fresh_view();
    CQVXView::set_dark_pages_default(false);
    CQVXView *plain = fresh_view();
    QVERIFY(darkened->dark_pages());
    QVERIFY(!plain->dark_pages());
    QVERIFY(load(darkened, url_of("/A/picture.htm")));
    QVERIFY(load(plain, url_of("/A/picture.htm")));
    QCOMPARE(filters(darkened), dark);
    QCOMPARE(filters(plain), light);

    /* kept across a navigation */
    QVERIFY(load(darkened, url_of("/A/bare.htm")));
    QVERIFY(load(darkened, url_of("/A/picture.htm")));
    QCOMPARE(filters(darkened), dark);

    /* off and on in the page shown, without a reload */
    darkened->set_dark_pages(false);
    QTRY_COMPARE_WITH_TIMEOUT(filters(darkened), light, kTimeout);
    QVERIFY(load(darkened, url_of("/A/bare.htm")));
    QVERIFY(load(darkened, url_of("/A/picture.htm")));
    QCOMPARE(filters(darkened), light);

    /* the frame's command: the active window only */
    QWidget *window = plain;
    while (window && !qobject_cast<CChildFrame *>(window))
        window = window->parentWidget();
    QVERIFY(window);
    frame_->mdi_area()->setActiveSubWindow(qobject_cast<CChildFrame *>(window));
    // The active view follows the subwindow change asynchronously, so it is polled before the
    // command runs.
    QTRY_COMPARE(frame_->active_view(), plain);
    // The frame's command toggles only the active window's view. Its checked state follows that
    // window.
    QVERIFY(frame_->run_command(CReadingCommands::kCmdDarkPages));
    QVERIFY(plain->dark_pages());
    QVERIFY(!darkened->dark_pages());
    QTRY_COMPARE_WITH_TIMEOUT(filters(plain), dark, kTimeout);
    frame_->update_commands();
    QVERIFY(frame_->command(CReadingCommands::kCmdDarkPages)->isChecked());
}

// Creates the application, calls initMain first, and then runs every private slot of the test
// class.
QTEST_MAIN(TopicWindowTest)
#include "topic_window_test.moc"
