// The quick search of the real main window, by keyboard only: the viewer
// started over the program directory's manual, indexed by the real engine
// into a scratch store; Ctrl+K puts the keyboard into the box, a keyword of
// the manual typed there is the first row, Down and Up move, Enter opens
// the chosen row in a topic window and Escape closes the list. The search
// window's empty state offers the same box.
#include "scratch_env.h"
#include "viewer_start.h"

#include "dlg_search.h"
#include "frame_ids.h"
#include "main_frame.h"
#include "quick_search_popup.h"
#include "qvx_app.h"
#include "qvx_view.h"
#include "qvx_view_search.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace qvx::shell;

namespace {

constexpr int kTimeout = 30000;
constexpr int kRebuildTimeout = 120000;

/* A keyword of the manual and the topic it leads to. */
const QString kKeyword = QStringLiteral("Sphinx");
const QString kTopic = QStringLiteral("qvfs:vx.qpk:/Orkan-VX/Orkan-VX_um/import.htm");

} // namespace

class QuickSearchFrameTest : public QObject {
    Q_OBJECT
public:
    static void initMain() { register_url_schemes(); }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void keyboardFindsOpensAndCloses();
    void emptySearchWindowOffersTheQuickSearch();

private:
    CMainFrame *frame() const { return app_ ? app_->main_frame() : nullptr; }
    CQuickSearch *quick() const { return frame() ? frame()->findChild<CQuickSearch *>() : nullptr; }

    std::unique_ptr<qvx::test::ScratchEnv> env_;
    std::unique_ptr<CQVXApp> app_;
};

void QuickSearchFrameTest::initTestCase()
{
    const QString bin = QCoreApplication::applicationDirPath();
    QVERIFY(QFileInfo::exists(bin + QStringLiteral("/vx.qpk")));
    env_ = std::make_unique<qvx::test::ScratchEnv>();
    env_->set("XDG_DATA_HOME", env_->root() + "/data");
    env_->set("XDG_CACHE_HOME", env_->root() + "/cache");
    /* the manual, its list and the index store side by side */
    const QString catalogue_dir = QString::fromStdString(env_->root()) + QStringLiteral("/packages");
    env_->set("QVX_INDEX_STORE", catalogue_dir.toStdString());
    QVERIFY(QDir().mkpath(catalogue_dir));
    QVERIFY(QFile::link(bin + QStringLiteral("/vx.qpk"), catalogue_dir + QStringLiteral("/vx.qpk")));

    app_ = qvx::test::start_viewer({QCoreApplication::applicationFilePath()}, qvx::test::quiet_start(catalogue_dir));
    QVERIFY(app_);
    QVERIFY(frame());
    QVERIFY(quick());
    frame()->resize(1180, 780);
    frame()->show();
    QTRY_VERIFY_WITH_TIMEOUT(frame()->catalogue_ready(), kTimeout);
    /* the keyword pane asks for the index: the first start builds it */
    QSignalSpy finished(frame(), &CMainFrame::rebuild_finished);
    QVERIFY(frame()->run_command(kCmdIndexPane));
    QVERIFY(finished.count() > 0 || finished.wait(kRebuildTimeout));
    QVERIFY(frame()->catalogue()->index_ready());
    frame()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame()));
}

void QuickSearchFrameTest::cleanupTestCase()
{
    if (frame())
        frame()->request_close(kCloseMarker);
    app_.reset();
    env_.reset();
}

void QuickSearchFrameTest::keyboardFindsOpensAndCloses()
{
    CQuickSearch *q = quick();
    QVERIFY(q);
    QVERIFY(!q->box()->hasFocus());
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : frame(), Qt::Key_K,
                    Qt::ControlModifier);
    QTRY_VERIFY(q->box()->hasFocus());

    QTest::keyClicks(q->box(), kKeyword);
    QTRY_VERIFY_WITH_TIMEOUT(q->list()->count() >= 2, kTimeout);
    QVERIFY(q->popup()->isVisible());
    QCOMPARE(q->list()->item(0)->text(), kKeyword);
    QCOMPARE(q->list()->item(0)->data(CQuickSearch::kRoleUrl).toString(), kTopic);
    QCOMPARE(q->list()->currentRow(), 0);

    /* the arrows move in the list while the keyboard stays in the box */
    QTest::keyClick(q->box(), Qt::Key_Down);
    QCOMPARE(q->list()->currentRow(), 1);
    QTest::keyClick(q->box(), Qt::Key_Up);
    QCOMPARE(q->list()->currentRow(), 0);
    QVERIFY(q->box()->hasFocus());

    /* Escape closes the list; Ctrl+K shows it again */
    QTest::keyClick(q->box(), Qt::Key_Escape);
    QVERIFY(!q->popup()->isVisible());
    QTest::keyClick(q->box(), Qt::Key_K, Qt::ControlModifier);
    QTRY_VERIFY(q->popup()->isVisible());

    /* Enter opens the chosen row in the topic window */
    QTest::keyClick(q->box(), Qt::Key_Return);
    QVERIFY(!q->popup()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(frame()->active_view() && frame()->active_view()->document_url() == kTopic, kTimeout);
}

/* No search yet: the search window offers the quick search; pressing its
 * button puts the keyboard into the main window's box. */
void QuickSearchFrameTest::emptySearchWindowOffersTheQuickSearch()
{
    CQuickSearch *q = quick();
    QVERIFY(q);
    QVERIFY(frame()->run_command(kCmdSearchWindow));
    CQVXViewSearch *search = frame()->active_search_view();
    QVERIFY(search);
    QCOMPARE(search->state(), CQVXViewSearch::kNoSearch);
    QPushButton *offer = search->quick_search_offer();
    QVERIFY(offer);
    QTRY_VERIFY(offer->isVisible());
    QVERIFY(!offer->text().isEmpty());
    search->pane()->setFocus();
    QTRY_VERIFY(!q->box()->hasFocus());
    offer->setFocus();
    QTest::keyClick(offer, Qt::Key_Space);
    QTRY_VERIFY(q->box()->hasFocus());

    /* once there is a search the offer goes */
    search->search(kKeyword);
    QVERIFY(!offer->isVisible());
}

QTEST_MAIN(QuickSearchFrameTest)
#include "quick_search_frame_test.moc"
