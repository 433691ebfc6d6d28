/* Topic windows of the viewer: titles from pages and from topic metadata,
 * the address box, reuse of a window that shows a URL, page documents
 * refused while their viewer is missing, and the URL history kept in the
 * settings store across frames. */
#include "child_frame.h"
#include "main_frame.h"
#include "mru_file.h"
#include "protocol_bridge.h"
#include "qvx_page.h"
#include "qvfs_address.h"
#include "qvx_doc.h"
#include "qvx_view.h"
#include "scratch_env.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <filesystem>

namespace {
constexpr int kTimeout = 30000;

/* A topic view that notes what it is asked to filter: events of objects
 * outside it, and what became of Ctrl+C on its widgets. */
class WatchingView : public CQVXView {
public:
    using CQVXView::CQVXView;
    int foreign = 0;
    QHash<QObject *, bool> copy_swallowed;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || (widget != this && !isAncestorOf(widget)))
            ++foreign;
        const bool swallowed = CQVXView::eventFilter(watched, event);
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy))
            copy_swallowed[watched] = swallowed;
        return swallowed;
    }
};

} // namespace

class ViewTest : public QObject {
    Q_OBJECT
public:
    static void initMain() { register_url_schemes(); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void titlesComeFromPagesOrMetadata();
    void openTopicReusesTheWindowShowingIt();
    void pageDocumentsAreRefusedWithoutTheirViewer();
    void urlHistoryOutlivesTheFrame();
    void viewFiltersOnlyItsOwnWidgets();

private:
    QString url_of(const char *path) const
    {
        return QStringLiteral("qvfs:") + QString::fromStdString(package_) + QLatin1Char(':') + QString::fromUtf8(path);
    }
    static QString address_text(CQVXView *view) { return view->findChild<QComboBox *>()->currentText(); }

    std::unique_ptr<ScratchEnv> env_;
    std::string package_;
    ProtocolBridge bridge_;
    std::unique_ptr<CMainFrame> frame_;
};

void ViewTest::initTestCase()
{
    env_ = std::make_unique<ScratchEnv>();
    package_ = env_->root() + "/view.qpk";
    QVERIFY(make_package(
        package_,
        {
            {"/A/titled.htm", "<html><head><meta charset=utf-8><title>有标题</title></head><body>t</body></html>"},
            {"/A/untitled.htm", "<html><body>u</body></html>"},
            {"/A/untitled.htm.meta", "Brief:b\r\nTitle:元数据标题\r\nLevel:2\r\n"},
            {"/A/bare.htm", "<html><body>b</body></html>"},
            {"/A/doc.pdf", "%PDF-1.4"},
        }));
    QVERIFY(bridge_.start(QCoreApplication::applicationDirPath()));
    QVERIFY(bridge_.install(QWebEngineProfile::defaultProfile()));
    CQVXView::set_page_documents_available(false);
    frame_ = std::make_unique<CMainFrame>();
    frame_->show();
}

void ViewTest::cleanupTestCase()
{
    frame_.reset();
    bridge_.stop();
    env_.reset();
}

void ViewTest::titlesComeFromPagesOrMetadata()
{
    QVERIFY(frame_->open_topic(url_of("/A/titled.htm")));
    CQVXView *view = frame_->active_view();
    QVERIFY(view);
    QTRY_COMPARE_WITH_TIMEOUT(view->document()->title(), QStringLiteral("有标题"), kTimeout);
    QCOMPARE(frame_->windowTitle(), QStringLiteral("Orkan-VX - 有标题"));
    QCOMPARE(address_text(view), url_of("/A/titled.htm"));
    QCOMPARE(view->document_url(), url_of("/A/titled.htm"));

    /* the same window is reused; a page without a title takes its metadata title */
    QVERIFY(frame_->open_topic(url_of("/A/untitled.htm")));
    QCOMPARE(frame_->active_view(), view);
    QTRY_COMPARE_WITH_TIMEOUT(view->document()->title(), QStringLiteral("元数据标题"), kTimeout);
    QCOMPARE(frame_->mdi_area()->activeSubWindow()->windowTitle(), QStringLiteral("元数据标题"));
    QCOMPARE(view->document()->url(), url_of("/A/untitled.htm"));

    /* without title and metadata: the address */
    QVERIFY(frame_->open_topic(url_of("/A/bare.htm")));
    QTRY_COMPARE_WITH_TIMEOUT(view->document()->title(), url_of("/A/bare.htm"), kTimeout);

    /* the address box lists the history, most recent first */
    auto *box = view->findChild<QComboBox *>();
    QVERIFY(box->count() >= 3);
    QCOMPARE(box->itemText(0), url_of("/A/bare.htm"));
    QCOMPARE(box->itemText(1), url_of("/A/untitled.htm"));
    QCOMPARE(box->itemText(2), url_of("/A/titled.htm"));

    /* typing an address and pressing Enter navigates to it */
    box->lineEdit()->setFocus();
    box->lineEdit()->setText(url_of("/A/titled.htm"));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(view->document()->title(), QStringLiteral("有标题"), kTimeout);
    QCOMPARE(box->itemText(0), url_of("/A/titled.htm"));
    QCOMPARE(box->count(), 3); /* an equal entry moves to the front */
}

void ViewTest::openTopicReusesTheWindowShowingIt()
{
    const int windows = frame_->mdi_area()->subWindowList().size();
    CQVXView *first = frame_->active_view();
    QVERIFY(first);
    const QString shown = first->document()->url();

    QVERIFY(frame_->open_topic(url_of("/A/untitled.htm"), true)); /* a new window */
    QCOMPARE(frame_->mdi_area()->subWindowList().size(), windows + 1);
    CQVXView *second = frame_->active_view();
    QVERIFY(second != first);
    QTRY_COMPARE_WITH_TIMEOUT(second->document()->title(), QStringLiteral("元数据标题"), kTimeout);

    /* asking for what the first window shows activates it, even for a new window */
    QVERIFY(frame_->open_topic(shown, true));
    QCOMPARE(frame_->active_view(), first);
    QCOMPARE(frame_->mdi_area()->subWindowList().size(), windows + 1);
    QVERIFY(!frame_->open_topic(QString()));
}

void ViewTest::pageDocumentsAreRefusedWithoutTheirViewer()
{
    CQVXView *view = frame_->active_view();
    QVERIFY(view);
    const QString before = view->document_url();
    const QString title = view->document()->title();
    QSignalSpy finished(view->page(), &QWebEnginePage::loadFinished);
    view->navigate(url_of("/A/doc.pdf"));
    QVERIFY(finished.wait(kTimeout));
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(view->document_url(), before);
    QCOMPARE(view->document()->title(), title);
    /* the handler never saw the request: it would have left a copy (in
     * the folder of the package's copies) */
    auto copy_made = [&] {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(env_->copies(), ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->path().filename() == "qvfs_temp0020E400doc.pdf")
                return true;
        return false;
    };
    QVERIFY(!copy_made());
    /* with the viewer there, the request goes through */
    CQVXView::set_page_documents_available(true);
    finished.clear();
    view->navigate(url_of("/A/doc.pdf"));
    QTRY_VERIFY_WITH_TIMEOUT(copy_made(), kTimeout);
    CQVXView::set_page_documents_available(false);
    /* ".PDF" in upper case is not taken for a page document */
    QVERIFY(view->before_navigate(QvfsAddressMap::instance().to_internal(url_of("/A/X.PDF")), true));
    QVERIFY(view->before_navigate(QvfsAddressMap::instance().to_internal(url_of("/A/doc.pdf#p=2")), true));
    QVERIFY(!view->before_navigate(QvfsAddressMap::instance().to_internal(url_of("/A/doc.pdf")), true));
}

/* The history lives in the settings store: a frame saves it when it is
 * destroyed, and the views of the next frame start from it. */
void ViewTest::urlHistoryOutlivesTheFrame()
{
    CQVXView *view = frame_->new_topic_window()->view();
    view->navigate(url_of("/A/untitled.htm"));
    QTRY_COMPARE_WITH_TIMEOUT(view->document()->url(), url_of("/A/untitled.htm"), kTimeout);
    view->navigate(url_of("/A/titled.htm"));
    QTRY_COMPARE_WITH_TIMEOUT(view->document()->url(), url_of("/A/titled.htm"), kTimeout);
    const QStringList saved = frame_->mru_file().history();
    QVERIFY(saved.size() >= 2);
    QCOMPARE(saved[0], url_of("/A/titled.htm"));
    QCOMPARE(saved[1], url_of("/A/untitled.htm"));
    QCOMPARE(saved.count(url_of("/A/titled.htm")), 1);

    /* destroying the frame writes the history to the disk, entry i as "i" */
    frame_.reset();
    QFile ini(QString::fromStdString(env_->root()) + QStringLiteral("/config/Orkan-VX/Software/Orkan-VX.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    QVERIFY(text.contains("[WebBrowser]"));
    QVERIFY(text.contains("\n0=" + url_of("/A/titled.htm").toUtf8() + "\n"));
    QVERIFY(text.contains("\n1=" + url_of("/A/untitled.htm").toUtf8() + "\n"));

    /* a new frame's window lists it, most recent first, entry 0 selected */
    frame_ = std::make_unique<CMainFrame>();
    frame_->show();
    view = frame_->new_topic_window()->view();
    auto *box = view->findChild<QComboBox *>();
    QStringList listed;
    for (int i = 0; i < box->count(); ++i)
        listed << box->itemText(i);
    QCOMPARE(listed, saved.mid(0, qvx::CMruFile::kHistoryReadBack));
    QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(box->currentText(), url_of("/A/titled.htm"));

    /* navigating inside a frame of a page leaves the history alone */
    QVERIFY(view->before_navigate(QvfsAddressMap::instance().to_internal(url_of("/A/bare.htm")), false));
    QCOMPARE(box->count(), listed.size());
    QCOMPARE(frame_->mru_file().history(), listed);

    /* a visit moves its URL to the front, and a later window sees it */
    QVERIFY(frame_->open_topic(url_of("/A/untitled.htm")));
    QTRY_COMPARE_WITH_TIMEOUT(view->document()->url(), url_of("/A/untitled.htm"), kTimeout);
    QCOMPARE(box->itemText(0), url_of("/A/untitled.htm"));
    QCOMPARE(box->count(), listed.size());
    auto *later = frame_->new_topic_window()->view()->findChild<QComboBox *>();
    QCOMPARE(later->itemText(0), url_of("/A/untitled.htm"));
    QCOMPARE(later->itemText(1), url_of("/A/titled.htm"));
}

/* A topic view watches its own widgets, not every event of the program;
 * Ctrl+C is still swallowed on the page and still copies in the address
 * box. */
void ViewTest::viewFiltersOnlyItsOwnWidgets()
{
    CQVXDoc doc;
    WatchingView view(&doc, nullptr);
    view.resize(400, 300);
    view.show();
    QSignalSpy finished(view.page(), &QWebEnginePage::loadFinished);
    view.navigate(url_of("/A/titled.htm"));
    QVERIFY(finished.wait(kTimeout));

    QWidget other;
    other.show();
    view.foreign = 0;
    QEvent poke(QEvent::User);
    QCoreApplication::sendEvent(&other, &poke);
    QKeyEvent copy_key(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QCoreApplication::sendEvent(&other, &copy_key);
    QCOMPARE(view.foreign, 0);

    /* the widget the engine renders into, made after the view */
    QWidget *render = view.browser()->focusProxy();
    QVERIFY(render);
    QVERIFY(render != view.browser());
    QKeyEvent on_page(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QCoreApplication::sendEvent(render, &on_page);
    QVERIFY(view.copy_swallowed.contains(render));
    QCOMPARE(view.copy_swallowed.value(render), true);

    QLineEdit *edit = view.findChild<QComboBox *>()->lineEdit();
    QKeyEvent in_box(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QCoreApplication::sendEvent(edit, &in_box);
    QVERIFY(view.copy_swallowed.contains(edit));
    QCOMPARE(view.copy_swallowed.value(edit), false);
}

QTEST_MAIN(ViewTest)
#include "view_test.moc"
