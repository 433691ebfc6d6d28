// The main frame with its companion channel and its favorites pane,
// headless: requests through a real mailslot shown as panes, lookups and
// searches, one per tick (timer 1035 included), ticks skipped while the
// index is rebuilt, "CLOSE" while hidden and after an oversize message, a
// failed read that ends the channel; adding topics (32808) and searches
// (32807) to the favorites, at once on the disk, clicks that open them,
// a restart, and the pane's texts after a language change.
#include "child_frame.h"
#include "favor_tree_ctrl.h"
#include "frame_ids.h"
#include "main_frame.h"
#include "mru_file.h"
#include "pane_favor.h"
#include "qvx_app.h"
#include "qvx_doc.h"
#include "qvx_view.h"
#include "search_frame.h"
#include "scratch_env.h"
#include "viewer_start.h"

#include <local_dgram.h>
#include <mailslot.h>
#include <trace.h>

#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QtTest>

#include <condition_variable>
#include <fstream>
#include <mutex>

using namespace qvx::shell;

namespace {

const QString kSlot = QStringLiteral("\\\\.\\mailslot\\ide");

bool send(const std::string &bytes)
{
    return qvx::platform::mailslot_send(kSlot.toStdString(), bytes.data(), bytes.size());
}

/* A mailslot whose reads fail; counts them. */
class FailingReads : public qvx::platform::MailslotServer {
public:
    std::optional<std::vector<char>> read(int) override
    {
        ++reads;
        return std::nullopt;
    }
    int reads = 0;
};

CPaneFavor *favor(CMainFrame *frame) { return qobject_cast<CPaneFavor *>(frame->pane_window(kPaneFavorites)); }

QStringList labels(QTreeWidgetItem *root)
{
    QStringList out;
    for (int i = 0; i < root->childCount(); ++i)
        out << root->child(i)->text(0);
    return out;
}

} // namespace

class CompanionFrameTest : public QObject {
    Q_OBJECT

private slots:
    static void initMain() { register_url_schemes(); }
    void init();
    void cleanup();

    void requestsShowPanesLookUpAndSearch();
    void oneRequestPerTickOfTimer1035();
    void ticksWaitWhileTheIndexIsRebuilt();
    void closeWhileHiddenAfterAnOversizeMessage();
    void failedReadEndsTheChannel();
    void favoritesFromTheFrame();

private:
    std::unique_ptr<CQVXApp> start(const QStringList &args);

    std::unique_ptr<ScratchEnv> env_;
    QString catalogue_dir_;
    qvx::test::GatedEngine engine_;
};

void CompanionFrameTest::init()
{
    env_ = std::make_unique<ScratchEnv>();
    catalogue_dir_ = QString::fromStdString(env_->root()) + QStringLiteral("/packages");
    QDir().mkpath(catalogue_dir_);
    engine_.set_open(true);
}

void CompanionFrameTest::cleanup() { env_.reset(); }

std::unique_ptr<CQVXApp> CompanionFrameTest::start(const QStringList &args)
{
    return qvx::test::start_viewer(args, qvx::test::quiet_start(catalogue_dir_, engine_.engine()));
}

void CompanionFrameTest::requestsShowPanesLookUpAndSearch()
{
    auto app = start({kSlot});
    QVERIFY(app && app->companion());
    CMainFrame *frame = app->main_frame();
    QTRY_VERIFY(frame->catalogue_ready());

    struct Case {
        const char *message;
        int pane; /* shown */
    } cases[] = {{"1 ", kPaneContents},
                 {"2   ", kPaneIndex},
                 {"3 ", kPaneFavorites},
                 {"4 ", kPaneResults},
                 {"2 pwm", kPaneIndex}};
    for (const Case &c : cases) {
        for (int id : kPaneIds)
            frame->pane(id)->hide();
        QVERIFY(send(std::string(c.message) + '\0'));
        frame->poll_mailslot();
        for (int id : kPaneIds)
            QVERIFY2(frame->pane(id)->isVisible() == (id == c.pane), c.message);
        QTRY_VERIFY(frame->isEnabled()); /* a keyword rebuild, if any, is over */
    }

    frame->new_topic_window();
    QVERIFY(send(std::string("5 \t hello world \r\n", 19)));
    frame->poll_mailslot();
    CQVXViewSearch *search = frame->active_search_view();
    QVERIFY(search);
    QCOMPARE(search->search_text(), QStringLiteral("hello world"));
    frame->new_topic_window();
    QVERIFY(send(std::string("5 ", 3)));
    frame->poll_mailslot();
    QVERIFY(frame->active_search_view());

    /* ignored: lower case, no space, an argument where none is taken */
    for (const char *m : {"close", "1", "3 x", "9 "}) {
        QVERIFY(send(std::string(m) + '\0'));
        frame->poll_mailslot();
    }
    QVERIFY(app->companion());
}

void CompanionFrameTest::oneRequestPerTickOfTimer1035()
{
    auto app = start({kSlot});
    CMainFrame *frame = app->main_frame();
    QTRY_VERIFY(frame->catalogue_ready());
    frame->show();
    for (int id : kPaneIds)
        frame->pane(id)->hide();
    QVERIFY(send(std::string("4 ", 3)));
    QVERIFY(send(std::string("3 ", 3)));
    QVERIFY(send(std::string("1 ", 3)));
    /* by hand: one message a poll, in order */
    frame->poll_mailslot();
    QVERIFY(frame->pane(kPaneResults)->isVisible());
    QCOMPARE(app->mailslot().info().count, std::size_t(2));
    /* the timer takes the rest, one a second */
    QTRY_VERIFY_WITH_TIMEOUT(frame->pane(kPaneFavorites)->isVisible(), 3000);
    QCOMPARE(app->mailslot().info().count, std::size_t(1));
    QTRY_VERIFY_WITH_TIMEOUT(frame->pane(kPaneContents)->isVisible(), 3000);
    QCOMPARE(app->mailslot().info().count, std::size_t(0));
}

void CompanionFrameTest::ticksWaitWhileTheIndexIsRebuilt()
{
    {
        std::ofstream pkg((catalogue_dir_ + QStringLiteral("/a.qpk")).toStdString(), std::ios::binary);
        pkg << "a file the catalogue lists";
    }
    engine_.set_open(false);
    auto app = start({kSlot});
    CMainFrame *frame = app->main_frame();
    QTRY_VERIFY(frame->catalogue_ready());
    QSignalSpy finished(frame, &CMainFrame::rebuild_finished);
    QVERIFY(send(std::string("5 first", 8)));
    frame->poll_mailslot();
    QVERIFY(frame->rebuild_running()); /* the search waits for the index */
    QVERIFY(send(std::string("5 second", 9)));
    frame->poll_mailslot();
    frame->poll_mailslot();
    QCOMPARE(app->mailslot().info().count, std::size_t(1)); /* skipped, not lost */
    /* the texts the search window shows, in the order shown (the viewer's
     * own one-second tick may read the second message before this test
     * polls again on a busy machine) */
    QStringList searched;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        CQVXViewSearch *view = frame->active_search_view();
        if (view && !view->search_text().isEmpty() && (searched.isEmpty() || searched.last() != view->search_text()))
            searched.append(view->search_text());
    });
    watch.start(1);
    engine_.set_open(true);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
    /* the search window comes to the front through the window system,
     * which may take a moment on a busy machine */
    QTRY_VERIFY(!searched.isEmpty());
    QCOMPARE(searched.first(), QStringLiteral("first"));
    frame->poll_mailslot();
    QTRY_COMPARE(searched, QStringList({QStringLiteral("first"), QStringLiteral("second")}));
    QCOMPARE(app->mailslot().info().count, std::size_t(0));
}

void CompanionFrameTest::closeWhileHiddenAfterAnOversizeMessage()
{
    auto app = start({kSlot});
    CMainFrame *frame = app->main_frame();
    QSignalSpy closed(frame, &CMainFrame::closed);
    frame->show();
    frame->close(); /* the close box only hides a companion */
    QVERIFY(!frame->isVisible());
    QCOMPARE(closed.count(), 0);
    QVERIFY(send("5 " + std::string(10000, 'x') + '\0'));
    QVERIFY(send(std::string("CLOSE", 6)));
    frame->poll_mailslot();
    QVERIFY(app->companion()); /* the long message went alone */
    QCOMPARE(closed.count(), 0);
    frame->poll_mailslot();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!app->companion());
    QVERIFY(!send(std::string("1 ", 3))); /* nobody reads the name any more */
}

void CompanionFrameTest::failedReadEndsTheChannel()
{
    qvx::platform::DgramListener listwin;
    QVERIFY(listwin.bind(qvx::platform::kTraceListener));
    FailingReads mailslot;
    QVERIFY(mailslot.create(kSlot.toStdString(), 0));
    CMainFrame::Options options;
    options.mailslot = &mailslot;
    CMainFrame frame(nullptr, options);
    QVERIFY(frame.companion());
    QVERIFY(send(std::string("1 ", 3)));
    frame.poll_mailslot();
    QVERIFY(!frame.companion());
    QVERIFY(!mailslot.is_open());
    frame.poll_mailslot();
    /* The poll timer, were it still running, would tick before this
     * precise timer, due a tenth of a period after its next tick. */
    QTimer after;
    after.setTimerType(Qt::PreciseTimer);
    after.setSingleShot(true);
    QSignalSpy passed(&after, &QTimer::timeout);
    after.start(kMailslotPollMs + kMailslotPollMs / 10);
    QVERIFY(passed.wait(kMailslotPollMs * 30));
    QCOMPARE(mailslot.reads, 1); /* the closed mailslot is not used again */
    std::vector<char> m;
    bool traced = false;
    while (listwin.receive(m, 0))
        traced = traced || std::string(m.data()) == "read fail";
    QVERIFY(traced);
    /* with its channel gone the viewer closes as a stand-alone one does */
    QSignalSpy closed(&frame, &CMainFrame::closed);
    frame.show();
    frame.close();
    QCOMPARE(closed.count(), 1);
}

void CompanionFrameTest::favoritesFromTheFrame()
{
    const QString urlA = QStringLiteral("qvfs:vx.qpk:/Orkan-VX/a.htm");
    const QString urlB = QStringLiteral("qvfs:vx.qpk:/Orkan-VX/b.htm");
    {
        auto app = start({QStringLiteral("Orkan-VX")});
        CMainFrame *frame = app->main_frame();
        QTRY_VERIFY(frame->catalogue_ready());
        CPaneFavor *pane = favor(frame);
        QVERIFY(pane); /* made with the frame */
        CFavorTreeCtrl *tree = pane->tree();

        auto topic = [frame](const QString &title, const QString &url) {
            CChildFrame *child = frame->new_topic_window();
            child->document()->set_title(title);
            child->document()->set_url(url);
            frame->topic_map_update(child->view(), false);
            return child;
        };
        CChildFrame *a = topic(QStringLiteral("Topic A"), urlA);
        QVERIFY(frame->run_command(kCmdAddTopicToFavorites));
        QVERIFY(frame->run_command(kCmdAddTopicToFavorites)); /* the same URL again: kept once */
        topic(QStringLiteral("Topic B"), urlB);
        QVERIFY(frame->run_command(kCmdAddTopicToFavorites));
        QCOMPARE(labels(tree->topics_root()), (QStringList{"Topic A", "Topic B"}));
        /* a favorite added is on the disk at once (written on a worker) */
        const QString ini_path = QString::fromStdString(env_->root()) +
            QStringLiteral("/config/Orkan-VX/Software/Orkan-VX.ini");
        const auto on_disk = [&ini_path] {
            QFile ini(ini_path);
            return ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray();
        };
        QTRY_VERIFY_WITH_TIMEOUT(on_disk().contains("Topic B=" + urlB.toUtf8()), 10000);
        QVERIFY(on_disk().contains("Topic A=" + urlA.toUtf8()));

        /* searches: the query and its filters; an empty query is named "搜索" */
        CSearchFrame *window = frame->new_search_window();
        /* titled by its document title (text 32803), not by the favorites' root */
        QCOMPARE(window->windowTitle(), QStringLiteral("搜索"));
        QVERIFY(frame->run_command(kCmdAddSearchToFavorites));
        window->view()->search(QStringLiteral("timer"));
        QVERIFY(frame->run_command(kCmdAddSearchToFavorites));
        QCOMPARE(labels(tree->searches_root()), (QStringList{"搜索", "timer"}));
        QCOMPARE(tree->value_of(tree->searches_root()->child(1)), QStringLiteral("timer(全部;全部;全部)"));
        /* 1038 without a selected result adds nothing */
        QVERIFY(frame->add_result_to_favorites());
        QCOMPARE(tree->topics_root()->childCount(), 2);

        /* a click on a topic opens it: here the window that shows it comes
         * to the front; a click on a search runs its saved form */
        frame->show();
        frame->show_pane(kPaneFavorites);
        QTRY_VERIFY(tree->isVisible());
        const QRect row = tree->visualItemRect(tree->topics_root()->child(0));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 4, row.center().y()));
        QCOMPARE(frame->mdi_area()->activeSubWindow(), a);
        const QRect srow = tree->visualItemRect(tree->searches_root()->child(1));
        QSignalSpy ran(pane, &CPaneFavor::full_text_search);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(srow.left() + 4, srow.center().y()));
        QCOMPARE(ran.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(frame->isEnabled(), 5000); /* after the index rebuild it waited for */
        QVERIFY(frame->active_search_view());
        QCOMPARE(frame->active_search_view()->search_text(), QStringLiteral("timer"));

        frame->set_language(kLangEnglish);
        QCOMPARE(tree->topics_root()->text(0), QStringLiteral("Help Topics"));
        QCOMPARE(pane->command(CPaneFavor::kCmdRename)->text(), QStringLiteral("&Rename"));
        frame->set_language(kLangSimplifiedChinese);
        frame->request_close(kCloseMarker);
    }
    /* the next run shows them again */
    auto app = start({QStringLiteral("Orkan-VX")});
    CFavorTreeCtrl *tree = favor(app->main_frame())->tree();
    QCOMPARE(labels(tree->topics_root()), (QStringList{"Topic A", "Topic B"}));
    QCOMPARE(labels(tree->searches_root()), (QStringList{"搜索", "timer"}));
    QCOMPARE(tree->value_of(tree->topics_root()->child(1)), urlB);
}

QTEST_MAIN(CompanionFrameTest)
#include "companion_frame_test.moc"
