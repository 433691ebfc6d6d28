// The viewer shell, headless: the command line and the stored placement,
// start-up in its modes, the frame's private messages (open-topic map and
// reuse, F1, close by title), the saved-layout rule, the companion close
// rules, the language switch, the options and windows dialogs, keyword
// hits handed to the results pane, and an index rebuild behind dialog 207
// (with the package in hand) and the search that waited for it.
#include "app_profile.h"
#include "protocol_bridge.h"
#include "child_frame.h"
#include "command_line.h"
#include "frame_ids.h"
#include "main_frame.h"
#include "dlg_index.h"
#include "mru_file.h"
#include "pane_result.h"
#include "qvx_app.h"
#include "builtin_resources.h"
#include "qvx_doc.h"
#include "qvx_page.h"
#include "progress_label.h"
#include "qvx_view.h"
#include "search_frame.h"
#include "settings_keys.h"
#include "dlg_option.h"
#include "dlg_tip.h"
#include "dlg_window.h"
#include "topic_session.h"
#include "dlg_start.h"
#include "window_placement.h"
#include "scratch_env.h"
#include "viewer_start.h"
#include "worker_pool.h"

#include <local_dgram.h>
#include <mailslot.h>
#include <trace.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

using namespace qvx::shell;

namespace {

/* Collects the debug trace while it lives. */
class TraceLog {
public:
    // Binds the listener under the trace channel's name. Only messages sent after binding can be
    // collected, which is why every test builds its TraceLog before calling start().
    TraceLog() { listener_.bind(qvx::platform::kTraceListener); }
    // Drains every datagram waiting on the listener and appends it to the lines already held, so
    // the list grows over the object's life. Each call returns the whole history, not just the new
    // lines.
    QStringList lines()
    {
        std::vector<char> message;
        // Called with a zero wait, so the loop ends at the first call that reports nothing pending
        // rather than blocking for more trace.
        while (listener_.receive(message, 0))
            lines_.append(QString::fromUtf8(message.data()));
        return lines_;
    }
    // Substring match against any collected line, draining new datagrams first. An exact match
    // against a whole line is done instead with lines().contains(), as in the start-up test's
    // check of the first token.
    bool contains(const QString &part)
    {
        for (const QString &line : lines())
            if (line.contains(part))
                return true;
        return false;
    }

private:
    // Must stay bound for as long as the test wants trace; destroying the TraceLog ends
    // collection.
    qvx::platform::DgramListener listener_;
    // Accumulated text of every datagram received so far, one entry per message.
    QStringList lines_;
};

/* Closes every message box that a modal call opens. */
void dismiss_message_boxes(QString *text)
{
    // A zero-delay single shot fires on the next turn of an event loop, which is the message box's
    // own modal loop. So it must be armed before the call that opens the box. It acts only on the
    // modal widget active at that moment, and only if that is a QMessageBox. It then writes
    // "title|text" into *text when a target was given, and accepts the box so the blocking call
    // returns.
    QTimer::singleShot(0, [text] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            if (text)
                *text = box->windowTitle() + u'|' + box->text();
            box->accept();
        }
    });
}

// Returns the menu bar's top-level action texts in their shown order, keeping the '&' accelerator
// markers. The language tests compare entry 0 against the localized "File" title.
QStringList menu_titles(QMainWindow *window)
{
    QStringList titles;
    for (QAction *a : window->menuBar()->actions())
        titles.append(a->text());
    return titles;
}

} // namespace

// QtTest runs each private slot as one test, calls init() before and cleanup() after each, and
// feeds every slot named X_data into slot X row by row.
class ShellTest : public QObject {
    Q_OBJECT

private slots:
    // A static initMain is run by QTEST_MAIN before the QApplication exists. This matches the
    // screenshot program, which also registers the URL schemes before constructing its
    // QApplication.
    static void initMain() { register_url_schemes(); }
    // Gives each test a fresh scratch environment and an open indexing gate.
    void init();
    // Destroys the scratch environment, which the next init() replaces.
    void cleanup();

    void commandLineForms_data();
    void commandLineForms();
    void placementRecord();
    void manualHomeFollowsTheLanguage();
    void splashGoesWithItsTimer();

    void startUpModes_data();
    void startUpModes();
    void embeddingMakesNoMainWindow();
    void damagedStoredValuesGiveDefaults();

    void openTopicMapAndReuse();
    void keywordHitsGoToTheResultsPane();
    void helpOpensTheManualOnce();
    void closeWindowsByTitle();
    void firstStartArrangementAndSavedLayoutRule();
    void commandBarsRecord();
    void companionCloseRules();
    void companionOpensNoTipOfTheDay();
    void secondStartHandsTheAddressOver();
    void languageSwitchAndBack();

    void optionsLimits_data();
    void optionsLimits();
    void windowsDialogEnabling();
    void rebuildBehindProgressDialogThenPendingSearch();
    void keywordPaneFilledAfterTheRebuild();
    void exitWaitsForEveryJob();
    void topicWindowsComeBackAtTheNextStart();
    void progressLineCutInTheMiddle();

private:
    // Starts a viewer with the given command-line tokens in quiet mode against this test's
    // catalogue directory and gated engine. A null result means the start failed.
    std::unique_ptr<CQVXApp> start(const QStringList &args);
    // Creates a topic window whose document carries the given title and address without loading
    // anything, and registers it in the frame's open-topic map.
    CChildFrame *topic(CMainFrame *frame, const QString &title, const QString &url);

    // Owned per test. Resetting it in cleanup() tears the scratch settings down before the next
    // test builds its own.
    std::unique_ptr<ScratchEnv> env_;
    // Package directory handed to each viewer start, created empty in init(). Tests drop .qpk
    // files here to make the catalogue list them.
    QString catalogue_dir_;
    qvx::test::GatedEngine stub_; /* indexing waits until the test opens the gate */
};

void ShellTest::init()
{
    // A new scratch environment for every test, so stored layout, language, placement and topic
    // records written by one test never reach the next.
    env_ = std::make_unique<ScratchEnv>();
    catalogue_dir_ = QString::fromStdString(env_->root()) + QStringLiteral("/packages");
    QDir().mkpath(catalogue_dir_);
    // Reopened here because some tests close the gate to hold a rebuild. Without this, a closed
    // gate would stall indexing in every later test.
    stub_.set_open(true);
}

void ShellTest::cleanup() { env_.reset(); }

std::unique_ptr<CQVXApp> ShellTest::start(const QStringList &args)
{
    // The options come from quiet_start with this test's catalogue directory and the stub's
    // engine. Only the command-line tokens vary between tests.
    return qvx::test::start_viewer(args, qvx::test::quiet_start(catalogue_dir_, stub_.engine()));
}

CChildFrame *ShellTest::topic(CMainFrame *frame, const QString &title, const QString &url)
{
    // The title and address are set directly on the document. No page is loaded, so the map and
    // title lookups can be tested without waiting for the web engine. topic_map_update then
    // records the view's address in the frame's open-topic map.
    CChildFrame *child = frame->new_topic_window();
    child->document()->set_title(title);
    child->document()->set_url(url);
    frame->topic_map_update(child->view(), false);
    return child;
}

/* ---------------------------------------------------------------- command line */

/* English opens the English manual when it is there; every other language,
 * or a missing English package, the Chinese one. */
void ShellTest::manualHomeFollowsTheLanguage()
{
    // An empty directory holds no English package, so the English request must fall back to the
    // Chinese home page.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString chinese = QString::fromUtf8(kHomeUrl);
    const QString english = QString::fromUtf8(kEnglishHomeUrl);
    QCOMPARE(manual_home_url(kLangEnglish, dir.path()), chinese);
    // An empty file with the English package's name is enough. The test expects the presence of
    // the name alone to switch the English home page.
    QFile package(dir.filePath(QStringLiteral("vx-en.qpk")));
    QVERIFY(package.open(QIODevice::WriteOnly));
    package.close();
    QCOMPARE(manual_home_url(kLangEnglish, dir.path()), english);
    // Both Chinese languages keep the Chinese home page even with the English package present.
    QCOMPARE(manual_home_url(kLangSimplifiedChinese, dir.path()), chinese);
    QCOMPARE(manual_home_url(kLangTraditionalChinese, dir.path()), chinese);
}

void ShellTest::commandLineForms_data()
{
    // Each row gives the tokens and the expected mailslot, address to open, embedding flag, help
    // flag and count of ignored tokens.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("mailslot");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("embedding");
    QTest::addColumn<bool>("help");
    QTest::addColumn<int>("ignored");

    // The first token becomes the mailslot name whether it is a path or a mailslot address. A
    // "--mailslot" followed by a name replaces it, but a bare "--mailslot" at the end keeps the
    // first token.
    QTest::newRow("shell start") << QStringList{"/opt/qvx/Orkan-VX"} << "/opt/qvx/Orkan-VX"
                                 << "" << false << false << 0;
    QTest::newRow("launcher") << QStringList{"\\\\.\\mailslot\\klt"} << "\\\\.\\mailslot\\klt"
                              << "" << false << false << 0;
    QTest::newRow("--mailslot") << QStringList{"Orkan-VX", "--mailslot", "\\\\.\\mailslot\\ide"}
                                << "\\\\.\\mailslot\\ide"
                                << "" << false << false << 0;
    QTest::newRow("--mailslot without name") << QStringList{"Orkan-VX", "--mailslot"} << "Orkan-VX"
                                             << "" << false << false << 0;
    QTest::newRow("topic URL") << QStringList{"Orkan-VX", "qvfs:vx.qpk:/a.htm"} << "Orkan-VX"
                               << "qvfs:vx.qpk:/a.htm" << false << false << 0;
    QTest::newRow("Embedding") << QStringList{"x", "/Embedding"} << "x"
                               << "" << true << false << 0;
    QTest::newRow("-automation") << QStringList{"x", "-automation"} << "x"
                                 << "" << true << false << 0;
    QTest::newRow("--help") << QStringList{"x", "--help"} << "x"
                            << "" << false << true << 0;
    // Both the unknown option and the stray file name land in the ignored list, which gives two
    // entries.
    QTest::newRow("unknown") << QStringList{"x", "--frobnicate", "file.txt"} << "x"
                             << "" << false << false << 2;
}

void ShellTest::commandLineForms()
{
    QFETCH(QStringList, args);
    const CommandLine line = CommandLine::parse(args);
    // argc counts every token, the ignored ones included.
    QCOMPARE(line.argc, args.size());
    QTEST(line.mailslot, "mailslot");
    QTEST(line.open_url, "url");
    QTEST(line.embedding, "embedding");
    // Checked for every row: the splash is planned exactly when the start is not an embedding one.
    QCOMPARE(line.show_splash, !line.embedding);
    QTEST(line.help, "help");
    QTEST(static_cast<int>(line.ignored.size()), "ignored");
    // Only checked to be non-empty for a given program name; its wording is not compared.
    QVERIFY(!command_line_help(QStringLiteral("Orkan-VX")).isEmpty());
}

void ShellTest::placementRecord()
{
    // A maximized placement whose normal rectangle has a negative left edge, to show signed
    // coordinates survive the round trip.
    WindowPlacement p;
    p.show = kShowMaximized;
    p.normal = QRect(-20, 30, 800, 600);
    const QByteArray bytes = p.encode();
    // The encoded record has a fixed size of 44 bytes, and decode refuses anything else.
    QCOMPARE(bytes.size(), 44);
    const auto back = WindowPlacement::decode(bytes);
    QVERIFY(back);
    QCOMPARE(back->show, kShowMaximized);
    QCOMPARE(back->normal, p.normal);

    // One byte short and one byte long are both refused, so decode checks the exact length.
    QVERIFY(!WindowPlacement::decode(bytes.left(43)));
    QVERIFY(!WindowPlacement::decode(bytes + '\0'));
    // The first byte is read as a length field. Setting it to 40 makes decode fail even though the
    // record still really holds 44 bytes.
    QByteArray wrong_length = bytes;
    wrong_length[0] = 40;
    QVERIFY(!WindowPlacement::decode(wrong_length));
    QByteArray empty_rect = bytes;
    // Copies the 8 bytes at offset 28 over those at offset 36. Per the inline note, this puts
    // right,bottom equal to left,top, giving a zero-size rectangle that decode refuses.
    std::memcpy(empty_rect.data() + 36, empty_rect.constData() + 28, 8); /* right,bottom = left,top */
    QVERIFY(!WindowPlacement::decode(empty_rect));

    /* a placement saved minimised is ORed into the start-up command */
    QCOMPARE(combine_show(kShowNormal, kShowMinimized), 3);
}

void ShellTest::splashGoesWithItsTimer()
{
    // A QPointer goes null when the object is deleted, which lets the test see the splash destroy
    // itself.
    QPointer<CDlgStart> splash = new CDlgStart();
    QVERIFY(!splash->picture().isNull());
    // The window is sized to its picture exactly. The picture carries alpha, and the window is
    // frameless and stays on top.
    QCOMPARE(splash->size(), splash->picture().size());
    QVERIFY(splash->picture().hasAlphaChannel());
    QVERIFY(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
    // Shows the splash with a 50 ms timer. The test then waits up to 2 s for the splash to delete
    // itself, so hiding alone would not pass.
    splash->start(50);
    QVERIFY(splash->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), 2000);
}

/* ---------------------------------------------------------------- start-up */

void ShellTest::startUpModes_data()
{
    // token0 is the first command-line token. The other columns give whether the mailslot name is
    // already held, whether the start should be a companion, and which home page it should pick.
    QTest::addColumn<QString>("token0");
    QTest::addColumn<bool>("taken"); /* another reader holds the name */
    QTest::addColumn<bool>("companion");
    QTest::addColumn<QString>("home");

    // Rows: a program path is no companion. The lower-case companion mailslot is a companion with
    // that companion's home page. The upper-case "KLT" name is a companion with the other home
    // page, so the choice depends on case. A name already held falls back to a stand-alone start.
    QTest::newRow("from the shell") << QCoreApplication::applicationFilePath() << false << false
                                    << QString::fromUtf8(kDefaultHomeUrl);
    QTest::newRow("klt") << QString::fromUtf8(kKltMailslot) << false << true << QString::fromUtf8(kKltHomeUrl);
    QTest::newRow("KLT") << QStringLiteral("\\\\.\\mailslot\\KLT") << false << true
                         << QString::fromUtf8(kOtherCompanionHomeUrl);
    QTest::newRow("name in use") << QString::fromUtf8(kKltMailslot) << true << false
                                 << QString::fromUtf8(kDefaultHomeUrl);
}

void ShellTest::startUpModes()
{
    QFETCH(QString, token0);
    QFETCH(bool, taken);
    // When the row marks the name as taken, this server creates the mailslot first, so the
    // viewer's own creation fails. It lives until the test ends.
    qvx::platform::MailslotServer other;
    if (taken)
        QVERIFY(other.create(token0.toStdString()));
    // Built before start() so the start-up trace is caught.
    TraceLog trace;
    auto app = start({token0});
    QVERIFY(app);
    QTEST(app->companion(), "companion");
    QTEST(app->home_url(), "home");
    /* the page viewer registers and identifies itself when it and its
     * renderer lie beside the program */
    const QString program_dir = QCoreApplication::applicationDirPath();
    // Both libraries must lie beside the test program for the page viewer to count as present.
    const bool page_viewer = QFileInfo::exists(program_dir + QStringLiteral("/libpgxview.so")) &&
        QFileInfo::exists(program_dir + QStringLiteral("/libpgxdll.so"));
    QCOMPARE(app->page_documents(), page_viewer);

    // The trace must hold the argument count, the first token as a line of its own, and the
    // mailslot failure message exactly when the start is no companion. A start from the shell,
    // whose token is a file path, logs that failure too.
    QVERIFY(trace.contains(QStringLiteral("argc:1")));
    QVERIFY(trace.lines().contains(token0));
    QCOMPARE(trace.contains(QStringLiteral("CreateMailslot failed with")), !app->companion());
    QCOMPARE(trace.contains(QStringLiteral("Reg pgxview ok!")), page_viewer);

    /* templates in order, found by document name */
    QCOMPARE(app->templates().templates().size(), std::size_t(2));
    // Exactly two templates, the search one first. FindDocTemplate matches the name
    // case-sensitively, so "qvx" finds nothing.
    QCOMPARE(app->templates().templates()[0]->document_name(), QStringLiteral("Search"));
    QCOMPARE(app->templates().templates()[1]->document_name(), QStringLiteral("QVX"));
    QCOMPARE(app->templates().FindDocTemplate(QStringLiteral("QVX")), app->templates().templates()[1].get());
    QVERIFY(!app->templates().FindDocTemplate(QStringLiteral("qvx")));

    /* the search window first, then the topic window at home, active */
    CMainFrame *frame = app->main_frame();
    // In creation order the search window comes first and then the topic window, and the topic
    // window is the active one.
    const auto children = frame->mdi_area()->subWindowList(QMdiArea::CreationOrder);
    QCOMPARE(children.size(), 2);
    QVERIFY(qobject_cast<CSearchFrame *>(children[0]));
    QCOMPARE(frame->mdi_area()->activeSubWindow(), children[1]);
    QVERIFY(frame->active_view());
    // Loading may not have begun yet. An empty address is taken as the home page, so this passes
    // both before and after navigation starts.
    QCOMPARE(frame->active_view()->document()->url().isEmpty() ? app->home_url()
                                                               : frame->active_view()->document()->url(),
             app->home_url());
    // The start sets the working directory to the program directory.
    QVERIFY(QDir::current() == QDir(QCoreApplication::applicationDirPath()));
    // The catalogue loads asynchronously. QTRY_VERIFY polls until it is ready or QtTest's default
    // timeout passes.
    QTRY_VERIFY(frame->catalogue_ready());
}

void ShellTest::embeddingMakesNoMainWindow()
{
    // An embedding start still yields an application object, but one with no main window.
    auto app = start({QStringLiteral("Orkan-VX"), QStringLiteral("/Embedding")});
    QVERIFY(app);
    QVERIFY(!app->main_frame());
}

void ShellTest::damagedStoredValuesGiveDefaults()
{
    using namespace qvx;
    /* what the user stored elsewhere must survive */
    {
        // A history entry saved beforehand through the normal store. It must still be there after
        // all the damaged values are read.
        CMruFile store;
        store.add_to_history(QStringLiteral("qvfs:vx.qpk:/kept.htm"));
        store.save();
    }
    // Damaged values: a placement one byte short of the 44 the record needs, a 3-byte language
    // value, text in place of a layout, five 0xff bytes as command bars, and an unknown skin name.
    profile::write_binary(settings::state_section(), settings::position_value(), QByteArray(43, '\1'));
    profile::write_binary(settings::state_section(), settings::language_value(), QByteArray(3, '\1'));
    profile::write_binary(settings::standard_layout_section(), QStringLiteral("Layout"), QByteArray("garbage"));
    profile::write_binary(settings::command_bars_section(), QStringLiteral("Bars"), QByteArray(5, '\xff'));
    {
        auto key = profile::section(settings::state_section());
        key.set_value(QStringLiteral("Skin"), QStringLiteral("Chartreuse"));
        key.sync();
    }
    // Built before the start so the messages naming each refused value are caught.
    TraceLog trace;
    auto app = start({QStringLiteral("Orkan-VX")});
    QVERIFY(app);
    CMainFrame *frame = app->main_frame();
    // The trace names every damaged value it refused, the command bars under "CommandBars2".
    QVERIFY(trace.contains(QStringLiteral("State/Position")));
    QVERIFY(trace.contains(QStringLiteral("State/Language")));
    QVERIFY(trace.contains(QStringLiteral("StandardLayout")));
    QVERIFY(trace.contains(QStringLiteral("CommandBars2")));
    QVERIFY(trace.contains(QStringLiteral("State/Skin")));
    // Each refused value falls back to the first-start default: results pane at the bottom, Back
    // first on the tool bar, light skin. The unrelated history survives.
    QCOMPARE(frame->dockWidgetArea(frame->pane(kPaneResults)), Qt::BottomDockWidgetArea);
    QCOMPARE(frame->tool_bar_buttons().first(), int(kCmdBack));
    QCOMPARE(frame->skin(), Skin::Light);
    QCOMPARE(frame->mru_file().history().value(0), QStringLiteral("qvfs:vx.qpk:/kept.htm"));
}

/* ---------------------------------------------------------------- messages */

void ShellTest::openTopicMapAndReuse()
{
    // Starts with a search window and one topic window already open.
    auto app = start({QStringLiteral("Orkan-VX")});
    CMainFrame *frame = app->main_frame();
    QMdiArea *mdi = frame->mdi_area();
    const QString a = QStringLiteral("qvfs:vx.qpk:/a.htm");
    const QString b = QStringLiteral("qvfs:vx.qpk:/b.htm");
    CChildFrame *shows_a = topic(frame, QStringLiteral("A"), a);
    CChildFrame *other = topic(frame, QStringLiteral("other"), b);
    // The map is keyed by view pointer and holds the address that view shows.
    QCOMPARE(frame->open_topics().value(shows_a->view()), a);

    /* an empty URL is ignored */
    QVERIFY(!frame->open_topic(QString()));

    /* a URL already shown activates its window, even with reuse off */
    frame->mru_file().set_reuse_window(false);
    // Counts the search window and the start-up topic window as well as the two made here.
    const auto before = mdi->subWindowList().size();
    QVERIFY(frame->open_topic(a));
    QCOMPARE(mdi->activeSubWindow(), shows_a);
    QCOMPARE(mdi->subWindowList().size(), before);

    /* reuse off: a new window; reuse on: the first topic window in z-order */
    QVERIFY(frame->open_topic(QStringLiteral("qvfs:vx.qpk:/c.htm")));
    // With reuse off, a new address adds a window.
    QCOMPARE(mdi->subWindowList().size(), before + 1);
    frame->mru_file().set_reuse_window(true);
    // Activating "other" and then the search window leaves "other" as the most recently active
    // topic window. That is the one reuse is expected to pick.
    mdi->setActiveSubWindow(other);
    mdi->setActiveSubWindow(mdi->subWindowList(QMdiArea::CreationOrder).first()); /* the search window */
    QVERIFY(frame->open_topic(QStringLiteral("qvfs:vx.qpk:/d.htm")));
    QCOMPARE(mdi->subWindowList().size(), before + 1);
    // The reused window becomes active, and no window is added.
    QCOMPARE(mdi->activeSubWindow(), other);
    /* new_window forces a new one */
    QVERIFY(frame->open_topic(QStringLiteral("qvfs:vx.qpk:/e.htm"), true));
    // Passing true forces a new window even with reuse on.
    QCOMPARE(mdi->subWindowList().size(), before + 2);

    /* text size reaches every topic window; the active one's level is checked */
    QVERIFY(frame->run_command(kCmdTextLargest));
    for (QMdiSubWindow *w : mdi->subWindowList())
        if (auto *child = qobject_cast<CChildFrame *>(w))
            QCOMPARE(child->view()->text_size(), 4);
    QVERIFY(frame->command(kCmdTextLargest)->isChecked());
    QVERIFY(!frame->command(kCmdTextMedium)->isChecked());
    QVERIFY(frame->run_command(kCmdTextSmallest));
    QCOMPARE(frame->active_view()->text_size(), 0);

    /* full screen and back */
    const QRect normal = frame->geometry();
    QVERIFY(frame->run_command(kCmdFullScreen));
    QVERIFY(frame->full_screen());
    QVERIFY(frame->command(kCmdFullScreen)->isChecked());
    QVERIFY(frame->run_command(kCmdFullScreen));
    QVERIFY(!frame->full_screen());
    QCOMPARE(frame->geometry(), normal);

    /* a closing topic document leaves the map */
    shows_a->close();
    // Checked right after close() with no wait, so the map entry must go during the close itself.
    // The view pointer is used only as a lookup key here.
    QVERIFY(!frame->open_topics().contains(shows_a->view()));
}

/* Message 1026: one hit is opened without bringing the results pane into
 * view; more hits show the pane; each time the first hit opens. */
void ShellTest::keywordHitsGoToTheResultsPane()
{
    // Starts with the results pane docked, ready to be hidden for the one-hit case.
    auto app = start({QStringLiteral("Orkan-VX")});
    CMainFrame *frame = app->main_frame();
    // Hidden first, so the test can show that a single hit leaves the pane out of view.
    frame->pane(kPaneResults)->hide();
    // Each hit holds three strings. The test reads the third back as .url when checking the opened
    // page.
    const QList<IndexHit> one{
        {QStringLiteral("One"), QStringLiteral("vx.qpk"), QStringLiteral("qvfs:vx.qpk:/one.htm")}};
    QVERIFY(frame->keyword_hits(one));
    QVERIFY(!frame->pane(kPaneResults)->isVisible());
    auto *results = qobject_cast<CPaneResult *>(frame->pane_window(kPaneResults));
    QVERIFY(results);
    QCOMPARE(results->list()->topLevelItemCount(), 1);
    QVERIFY(frame->active_view());
    // Navigation is asynchronous, so the address is polled until the first hit's page is the
    // active document.
    QTRY_COMPARE(frame->active_view()->document_url(), one[0].url);

    QList<IndexHit> three;
    for (const char *name : {"a", "b", "c"})
        three.append({QString::fromLatin1(name), QStringLiteral("vx.qpk"),
                      QStringLiteral("qvfs:vx.qpk:/%1.htm").arg(QLatin1String(name))});
    // Three hits replace the single earlier item rather than adding to it, and they bring the pane
    // into view. The first hit opens again.
    QVERIFY(frame->keyword_hits(three));
    QVERIFY(frame->pane(kPaneResults)->isVisible());
    QCOMPARE(results->list()->topLevelItemCount(), 3);
    QTRY_COMPARE(frame->active_view()->document_url(), three[0].url);
}

void ShellTest::helpOpensTheManualOnce()
{
    // Starts a viewer whose windows are about to be cleared.
    auto app = start({QStringLiteral("Orkan-VX")});
    CMainFrame *frame = app->main_frame();
    QMdiArea *mdi = frame->mdi_area();
    // Starts from no windows at all, with reuse on.
    mdi->closeAllSubWindows();
    frame->mru_file().set_reuse_window(true);
    const auto before = mdi->subWindowList().size();
    // Help is bound to F1.
    QVERIFY(frame->command(kCmdHelp)->shortcut() == QKeySequence(Qt::Key_F1));
    QVERIFY(frame->run_command(kCmdHelp));
    QCOMPARE(mdi->subWindowList().size(), before + 1); /* new window despite reuse */

    // A window already shows the manual's home page. Help must then add no window, and must either
    // activate that window or leave the active view at home. It also shows the contents pane.
    CChildFrame *manual = topic(frame, QStringLiteral("manual"), QString::fromUtf8(kDefaultHomeUrl));
    topic(frame, QStringLiteral("elsewhere"), QStringLiteral("qvfs:vx.qpk:/x.htm"));
    const auto now = mdi->subWindowList().size();
    QVERIFY(frame->run_command(kCmdHelp));
    QCOMPARE(mdi->subWindowList().size(), now);
    QVERIFY(mdi->activeSubWindow() == manual ||
            frame->active_view()->document()->url() == QString::fromUtf8(kDefaultHomeUrl));
    QVERIFY(frame->pane(kPaneContents)->isVisible());
}

void ShellTest::closeWindowsByTitle()
{
    // Starts a viewer whose windows are about to be cleared.
    auto app = start({QStringLiteral("Orkan-VX")});
    CMainFrame *frame = app->main_frame();
    QMdiArea *mdi = frame->mdi_area();
    mdi->closeAllSubWindows();
    // closeAllSubWindows may finish after returning, so the count is polled down to zero before
    // new windows are made.
    QTRY_COMPARE(mdi->subWindowList().size(), 0);
    // Two windows share the title "A". activate_by_title picks a1, the one made first, and an
    // unknown title leaves the active window as it was.
    CChildFrame *a1 = topic(frame, QStringLiteral("A"), QStringLiteral("qvfs:p:/1"));
    CChildFrame *a2 = topic(frame, QStringLiteral("A"), QStringLiteral("qvfs:p:/2"));
    CChildFrame *b = topic(frame, QStringLiteral("B"), QStringLiteral("qvfs:p:/3"));
    Q_UNUSED(a2);

    frame->activate_by_title(QStringLiteral("A"));
    QCOMPARE(mdi->activeSubWindow(), a1);
    frame->activate_by_title(QStringLiteral("nobody")); /* nothing happens */
    QCOMPARE(mdi->activeSubWindow(), a1);

    // Watched through a QPointer because closing deletes the window later. QTRY_VERIFY waits for
    // that deletion.
    QPointer<CChildFrame> watch_b(b);
    // Each title in the list closes one window with that title. B and one "A" go, and "nobody" is
    // skipped. The test checks only that one window titled "A" is left.
    frame->close_by_titles({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("nobody")});
    QTRY_VERIFY(watch_b.isNull());
    const auto left = mdi->subWindowList();
    QCOMPARE(left.size(), 1);
    // document_title reads the title from a sub-window itself, so it works on the generic list
    // entry.
    QCOMPARE(CMainFrame::document_title(left[0]), QStringLiteral("A"));
}

void ShellTest::firstStartArrangementAndSavedLayoutRule()
{
    // Holds the layout record taken after the user's move, reused in the second start.
    QByteArray moved;
    {
        auto app = start({QStringLiteral("Orkan-VX")});
        CMainFrame *frame = app->main_frame();
        /* first start: 1000, 1001, 136 tabbed on the left, 1000 in front; 1003 at the bottom */
        QCOMPARE(frame->dockWidgetArea(frame->pane(kPaneContents)), Qt::LeftDockWidgetArea);
        const auto tabbed = frame->tabifiedDockWidgets(frame->pane(kPaneContents));
        QVERIFY(tabbed.contains(frame->pane(kPaneIndex)));
        QVERIFY(tabbed.contains(frame->pane(kPaneFavorites)));
        QCOMPARE(frame->dockWidgetArea(frame->pane(kPaneResults)), Qt::BottomDockWidgetArea);
        // Panes are made lazily. The one in front and the favorites pane exist at creation, while
        // the index pane, behind its tab, has no window until it is shown.
        QVERIFY(frame->pane_window(kPaneContents));  /* shown in front: made */
        QVERIFY(!frame->pane_window(kPaneIndex));    /* behind its tab: not yet */
        QVERIFY(frame->pane_window(kPaneFavorites)); /* made at creation */
        // The first start uses Simplified Chinese titles.
        QCOMPARE(frame->pane(kPaneContents)->windowTitle(), QStringLiteral("目录"));
        QCOMPARE(frame->pane(kPaneResults)->windowTitle(), QStringLiteral("索引结果"));

        /* the user moves the results pane; the layout is saved at close */
        frame->addDockWidget(Qt::RightDockWidgetArea, frame->pane(kPaneResults));
        moved = frame->layout_record();
        frame->request_close();
    }
    {
        auto app = start({QStringLiteral("Orkan-VX")});
        CMainFrame *frame = app->main_frame();
        // The second start restores the stored layout with results on the right.
        QCOMPARE(frame->dockWidgetArea(frame->pane(kPaneResults)), Qt::RightDockWidgetArea);
        /* reset layout: the arrangement of the first start */
        QVERIFY(frame->run_command(kCmdResetLayout));
        QCOMPARE(frame->dockWidgetArea(frame->pane(kPaneResults)), Qt::BottomDockWidgetArea);
        QVERIFY(frame->apply_layout(moved));
        QCOMPARE(frame->dockWidgetArea(frame->pane(kPaneResults)), Qt::RightDockWidgetArea);

        /* a record naming a fifth pane (another version) is refused whole */
        QByteArray fifth;
        // A hand-built record with a header word, a pane count of 5, five pane ids and the frame's
        // state, all in Qt 6.0 stream format. It is refused whole, and so is a valid record cut
        // short by three bytes.
        QDataStream out(&fifth, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << quint32(0x514c5931) << quint32(5) << qint32(1000) << qint32(1001) << qint32(136) << qint32(1003)
            << qint32(1004) << frame->saveState();
        QVERIFY(!frame->apply_layout(fifth));
        QVERIFY(!frame->apply_layout(moved.left(moved.size() - 3)));
        // Stores the refused record as the saved layout, so the third start must fall back to the
        // default.
        QVERIFY(qvx::profile::write_binary(qvx::settings::standard_layout_section(), QStringLiteral("Layout"), fifth));
    }
    {
        auto app = start({QStringLiteral("Orkan-VX")});
        // The stored five-pane record is refused at start, so results sit at the bottom again.
        QCOMPARE(app->main_frame()->dockWidgetArea(app->main_frame()->pane(kPaneResults)), Qt::BottomDockWidgetArea);
    }

    /* auto-hide: all four hidden behind a bar of their titles, and back */
    auto app = start({QStringLiteral("Orkan-VX")});
    // A fresh start with the default layout, used for the auto-hide toggle.
    CMainFrame *frame = app->main_frame();
    // The first run hides every pane in kPaneIds and sets auto_hide(). The second run brings back
    // at least the contents and results panes.
    QVERIFY(frame->run_command(kCmdAutoHideAll));
    QVERIFY(frame->auto_hide());
    for (int id : kPaneIds)
        QVERIFY(!frame->pane(id)->isVisible());
    QVERIFY(frame->run_command(kCmdAutoHideAll));
    QVERIFY(frame->pane(kPaneContents)->isVisible());
    QVERIFY(frame->pane(kPaneResults)->isVisible());
}

void ShellTest::commandBarsRecord()
{
    QByteArray record;
    {
        auto app = start({QStringLiteral("Orkan-VX")});
        CMainFrame *frame = app->main_frame();
        // The default first four buttons, given as raw command ids. Every non-zero button entry
        // must have an icon; zero entries are skipped by the check.
        QCOMPARE(frame->tool_bar_buttons().mid(0, 4), (QList<int>{32794, 32795, 32812, 32806}));
        for (int id : frame->tool_bar_buttons())
            if (id)
                QVERIFY2(!frame->command(id)->icon().isNull(), qPrintable(QString::number(id)));
        // A custom bar of Help, a zero entry and Back, plus a changed Home shortcut, which the
        // record is to carry.
        frame->set_tool_bar_buttons({kCmdHelp, 0, kCmdBack});
        frame->command(kCmdHome)->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+H")));
        // The frame's own current record applies back without changing anything.
        QVERIFY(frame->apply_command_bars(frame->command_bars_record())); /* keeps what it holds */
        record = frame->command_bars_record();
        // A record one byte short is refused. So is one whose byte 9 names a command this version
        // lacks. Neither refusal changes the buttons already set.
        QVERIFY(!frame->apply_command_bars(record.left(record.size() - 1)));
        QByteArray foreign = record;
        foreign[9] = char(0x7f); /* a command this version does not know */
        QVERIFY(!frame->apply_command_bars(foreign));
        QCOMPARE(frame->tool_bar_buttons(), (QList<int>{int(kCmdHelp), 0, int(kCmdBack)}));
        // Closing stores the command bars, and the next start comes up with the custom buttons.
        frame->request_close();
    }
    auto app = start({QStringLiteral("Orkan-VX")});
    QCOMPARE(app->main_frame()->tool_bar_buttons(), (QList<int>{int(kCmdHelp), 0, int(kCmdBack)}));
}

void ShellTest::companionCloseRules()
{
    // A start under the companion mailslot name makes a companion.
    auto app = start({QString::fromUtf8(kKltMailslot)});
    QVERIFY(app->companion());
    CMainFrame *frame = app->main_frame();
    // Counts emissions of closed, the frame's signal that it really ended.
    QSignalSpy closed(frame, &CMainFrame::closed);
    frame->show();
    // For a companion the close box only hides the frame. closed is not emitted until
    // request_close with the close marker.
    frame->close(); /* the close box */
    QVERIFY(!frame->isVisible());
    QCOMPARE(closed.count(), 0);
    frame->show();
    frame->request_close(kCloseMarker);
    QCOMPARE(closed.count(), 1);

    /* the channel's CLOSE ends it even while hidden */
    auto app2 = start({QStringLiteral("\\\\.\\mailslot\\ide2")});
    // Any mailslot token the viewer can create makes a companion, not only the known names.
    QVERIFY(app2->companion());
    CMainFrame *frame2 = app2->main_frame();
    QSignalSpy closed2(frame2, &CMainFrame::closed);
    frame2->close();
    QVERIFY(!frame2->isVisible());
    // Sends the five letters and the terminating zero byte. The lower-case word does not end the
    // frame, so the command is matched case-sensitively.
    QVERIFY(qvx::platform::mailslot_send("\\\\.\\mailslot\\ide2", "close", 6)); /* lower case: ignored */
    // Reads the mailslot on demand rather than waiting for the frame's own polling.
    frame2->poll_mailslot();
    QCOMPARE(closed2.count(), 0);
    QVERIFY(qvx::platform::mailslot_send("\\\\.\\mailslot\\ide2", "CLOSE", 6));
    frame2->poll_mailslot();
    // The upper-case CLOSE ends the hidden frame once, and the application then no longer counts
    // as a companion.
    QCOMPARE(closed2.count(), 1);
    QVERIFY(!app2->companion());
}

/* The tip of the day opens at a stand-alone start; a companion start opens
 * none (the program that asked for help owns the moment). */
void ShellTest::companionOpensNoTipOfTheDay()
{
    // Runs once stand-alone and once as a companion, each with its own application.
    for (const bool companion : {false, true}) {
        auto app = std::make_unique<CQVXApp>();
        // The quiet options switch the tip off, so it is turned back on for this test.
        CQVXApp::StartOptions options = qvx::test::quiet_start(catalogue_dir_, stub_.engine());
        options.tip_of_the_day = true;
        // The tip, when it opens, is modal inside init_instance's queued work. The timer below is
        // what ends it, so this call does not block the test.
        QVERIFY(app->init_instance(companion ? QStringList{QStringLiteral("\\\\.\\mailslot\\tipless")}
                                             : QStringList{QStringLiteral("Orkan-VX")},
                                   options));
        QCOMPARE(app->companion(), companion);
        /* runs after the start's own queued work: inside the tip's loop when it opened */
        bool looked = false, tip = false;
        // Runs on a later turn of whichever event loop is active. If the tip opened, that is the
        // tip's modal loop and the tip is the active modal widget. "looked" is set in both modes
        // so the wait below ends either way.
        QTimer::singleShot(0, [&] {
            if (auto *dialog = qobject_cast<CTipDialog *>(QApplication::activeModalWidget())) {
                tip = true;
                dialog->accept();
            }
            looked = true;
        });
        QTRY_VERIFY(looked);
        // The tip appears exactly when the start is not a companion.
        QCOMPARE(tip, !companion);
    }
}

/* A start with an address while a viewer of this user runs (a link clicked
 * elsewhere) hands the address to it and makes no window; --new-instance
 * and companion starts make their own viewer as before. */
void ShellTest::secondStartHandsTheAddressOver()
{
    // A first stand-alone viewer that later starts hand their address to.
    auto first = start({QStringLiteral("Orkan-VX")});
    QVERIFY(first && first->main_frame());
    const QString url = QStringLiteral("qvfs:vx.qpk:/Orkan-VX/nofiletip.htm");
    // With a viewer already running, a start with an address hands it over and makes no window.
    // The first viewer navigates to it within 10 s.
    auto second = start({QStringLiteral("Orkan-VX"), url});
    QVERIFY(second);
    QVERIFY(second->handed_over());
    QVERIFY(!second->main_frame());
    QTRY_COMPARE_WITH_TIMEOUT(first->main_frame()->active_view()->document()->url(), url, 10000);

    // "--new-instance" makes a viewer of its own, and so does a companion start with its own
    // mailslot.
    auto own = start({QStringLiteral("Orkan-VX"), QStringLiteral("--new-instance"), url});
    QVERIFY(own && own->main_frame());
    QVERIFY(!own->handed_over());
    auto companion = start({QStringLiteral("\\\\.\\mailslot\\handover"), QStringLiteral("--mailslot"),
                            QStringLiteral("\\\\.\\mailslot\\handover"), url});
    QVERIFY(companion && companion->main_frame());
    QVERIFY(companion->companion());

    /* the running viewer gone: the next start is a viewer of its own */
    own.reset();
    companion.reset();
    first.reset();
    auto alone = start({QStringLiteral("Orkan-VX"), url});
    QVERIFY(alone && alone->main_frame());
}

void ShellTest::languageSwitchAndBack()
{
    // Starts a viewer whose language the test switches back and forth.
    auto app = start({QStringLiteral("Orkan-VX")});
    CMainFrame *frame = app->main_frame();
    // Switches explicitly to Simplified Chinese, so the menu and pane titles below are the Chinese
    // ones.
    frame->run_command(kCmdLanguageSimplified);
    QCOMPARE(menu_titles(frame).value(0), QStringLiteral("文件(&F)"));
    QCOMPARE(frame->pane(kPaneIndex)->windowTitle(), QStringLiteral("索引"));
    /* the tip of the day comes from tips.txt beside the program, headed by string 152 */
    QString heading;
    // Armed before the command, it runs inside the tip's modal loop. It joins every label's text
    // with '|', so the heading comes first, then accepts the tip.
    QTimer::singleShot(0, [&heading] {
        if (auto *tip = qobject_cast<CTipDialog *>(QApplication::activeModalWidget())) {
            for (QLabel *label : tip->findChildren<QLabel *>())
                heading += label->text() + u'|';
            tip->accept();
        }
    });
    QVERIFY(frame->run_command(kCmdTipOfTheDay));
    // The heading label leads the joined text. "F1" comes from the tip text read from the file
    // beside the program.
    QVERIFY(heading.startsWith(QStringLiteral("您知道吗？|")));
    QVERIFY(heading.contains(QStringLiteral("F1")));

    // English changes the stored language, the menu and pane titles and the checked command, but
    // keeps the F1 shortcut.
    QVERIFY(frame->run_command(kCmdLanguageEnglish));
    QCOMPARE(frame->language(), unsigned(kLangEnglish));
    QCOMPARE(menu_titles(frame).value(0), QStringLiteral("&File"));
    QVERIFY(frame->pane(kPaneIndex)->windowTitle() != QStringLiteral("索引"));
    QVERIFY(frame->command(kCmdLanguageEnglish)->isChecked());
    QCOMPARE(frame->command(kCmdHelp)->shortcut(), QKeySequence(Qt::Key_F1));
    /* the page viewer follows through the default locale */
    QCOMPARE(QLocale().language(), QLocale::English);
    QCOMPARE(qvx::res::page_viewer_module(), qvx::res::ResourceModule::kPageViewerEnglish);
    const QString english_index = frame->pane(kPaneIndex)->windowTitle();

    /* an open dialog is retitled with the rest */
    CDlgOption open_dialog; /* no parent: the frame goes before it */
    // Registers the dialog with the frame so a language switch retitles it along with the menus
    // and panes.
    frame->track_dialog(&open_dialog, kDlgOptions);
    QVERIFY(frame->run_command(kCmdLanguageSimplified));
    QCOMPARE(open_dialog.windowTitle(), QStringLiteral("选项"));
    QVERIFY(frame->run_command(kCmdLanguageEnglish));
    QCOMPARE(open_dialog.windowTitle(), QStringLiteral("Options"));

    /* the current language again: nothing changes */
    QVERIFY(frame->run_command(kCmdLanguageEnglish));
    QCOMPARE(frame->pane(kPaneIndex)->windowTitle(), english_index);

    // Traditional Chinese is stored as its own language. Going back to Simplified restores the
    // Chinese titles and the default page viewer module.
    QVERIFY(frame->run_command(kCmdLanguageTraditional));
    QCOMPARE(frame->language(), unsigned(kLangTraditionalChinese));
    QVERIFY(frame->run_command(kCmdLanguageSimplified));
    QCOMPARE(menu_titles(frame).value(0), QStringLiteral("文件(&F)"));
    QCOMPARE(qvx::res::page_viewer_module(), qvx::res::ResourceModule::kPageViewer);
    QCOMPARE(frame->pane(kPaneIndex)->windowTitle(), QStringLiteral("索引"));

    /* stored at close, and the next start comes up in it */
    QVERIFY(frame->run_command(kCmdLanguageEnglish));
    frame->request_close();
    QCOMPARE(qvx::profile::language().value_or(0), std::uint32_t(kLangEnglish));
    app.reset();
    app = start({QStringLiteral("Orkan-VX")});
    QCOMPARE(menu_titles(app->main_frame()).value(0), QStringLiteral("&File"));
}

/* ---------------------------------------------------------------- dialogs */

void ShellTest::optionsLimits_data()
{
    // The per-page count is accepted from 5 to 50 inclusive. Anything outside, text that is not a
    // number, or an empty field is refused.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("5") << "5" << true;
    QTest::newRow("50") << "50" << true;
    QTest::newRow("4") << "4" << false;
    QTest::newRow("51") << "51" << false;
    QTest::newRow("not a number") << "12a" << false;
    QTest::newRow("empty") << "" << false;
}

void ShellTest::optionsLimits()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    // A new dialog is titled in the default language.
    CDlgOption dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("选项"));
    // Starts from reuse off and 10 per page. The edit field shows the count, and the check box
    // sets reuse.
    dialog.set_values(false, 10);
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("ctl_1055"));
    auto *check = dialog.findChild<QCheckBox *>(QStringLiteral("ctl_1053"));
    QVERIFY(edit && check);
    QCOMPARE(edit->text(), QStringLiteral("10"));
    edit->setText(text);
    check->setChecked(true);
    QString shown;
    // Armed only when a refusal is expected, because a refused try_accept opens a message box that
    // would otherwise block.
    if (!accepted)
        dismiss_message_boxes(&shown);
    // Accepted input is taken into per_page and reuse_window. Refused input leaves the earlier 10,
    // and the box's title is the program name.
    QCOMPARE(dialog.try_accept(), accepted);
    if (accepted) {
        QCOMPARE(dialog.per_page(), text.toInt());
        QVERIFY(dialog.reuse_window());
    } else {
        QCOMPARE(dialog.per_page(), 10);
        QVERIFY(shown.startsWith(QStringLiteral("Orkan-VX|")));
        // For out-of-range numbers the exact warning text is compared as well.
        if (text == QLatin1String("4") || text == QLatin1String("51"))
            QCOMPARE(shown, QStringLiteral("Orkan-VX|每页显示的搜索结果数必须大于5且小于50!"));
    }
}

void ShellTest::windowsDialogEnabling()
{
    // Records each activated title and each batch of titles sent for closing.
    QStringList activated;
    QList<QStringList> closed;
    // The dialog gets two callbacks: one for the title to activate and one for the list of titles
    // to close.
    CDlgWindow dialog([&](const QString &t) { activated << t; }, [&](const QStringList &t) { closed << t; });
    // With no titles both buttons are disabled.
    dialog.set_titles({});
    QVERIFY(!dialog.activate_button()->isEnabled());
    QVERIFY(!dialog.close_button()->isEnabled());

    // Duplicate titles are listed as separate rows, and the first row starts current, which
    // enables Activate.
    dialog.set_titles({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")});
    QCOMPARE(dialog.list()->currentRow(), 0);
    QVERIFY(dialog.activate_button()->isEnabled());
    // Selecting more than one row disables Activate.
    dialog.list()->item(1)->setSelected(true);
    dialog.list()->item(2)->setSelected(true);
    QVERIFY(!dialog.activate_button()->isEnabled()); /* more than one selected */
    // With rows 1 and 2 selected, Close hands over their titles in row order and removes those
    // rows. The first "A" stays, and both buttons stay enabled.
    dialog.list()->item(0)->setSelected(false);
    dialog.on_close();
    QCOMPARE(closed, (QList<QStringList>{{QStringLiteral("B"), QStringLiteral("A")}}));
    QCOMPARE(dialog.list()->count(), 1); /* the first "A" went with the one selected */
    QVERIFY(dialog.activate_button()->isEnabled());
    QVERIFY(dialog.close_button()->isEnabled());
    // Closing the last row empties the list and disables both buttons.
    dialog.on_close();
    QCOMPARE(dialog.list()->count(), 0);
    QVERIFY(!dialog.activate_button()->isEnabled());
    QVERIFY(!dialog.close_button()->isEnabled());

    // With a single title, Activate hands it to the callback and accepts the dialog.
    dialog.set_titles({QStringLiteral("X")});
    dialog.on_activate();
    QCOMPARE(activated, QStringList{QStringLiteral("X")});
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

/* ---------------------------------------------------------------- index maintenance */

void ShellTest::rebuildBehindProgressDialogThenPendingSearch()
{
    {
        // Two files the catalogue lists by their .qpk names. Their contents are not a real
        // package; the stub engine counts the index creations.
        for (const char *name : {"/a.qpk", "/b.qpk"}) {
            std::ofstream pkg((catalogue_dir_ + QLatin1String(name)).toStdString(), std::ios::binary);
            pkg << "not really a package, but a file the catalogue lists";
        }
    }
    // Closed before the start, so any rebuild stays running until the test opens it.
    stub_.set_open(false);
    auto app = start({QStringLiteral("Orkan-VX")});
    CMainFrame *frame = app->main_frame();
    QTRY_VERIFY(frame->catalogue_ready());
    // The catalogue is loaded but the index is not, so a search has to wait for a rebuild.
    QVERIFY(!frame->catalogue()->index_ready());

    QSignalSpy finished(frame, &CMainFrame::rebuild_finished);
    // The search returns false because it waits for the rebuild it starts. Meanwhile the frame is
    // disabled behind the visible progress dialog.
    QVERIFY(!frame->full_text_search(QStringLiteral("hello world")));
    QVERIFY(frame->rebuild_running());
    QVERIFY(!frame->isEnabled());
    QWidget *dialog = frame->progress_dialog();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->objectName(), QStringLiteral("dlg_207"));
    bool has_text = false;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        has_text = has_text || label->text() == QStringLiteral("正在更新索引，请稍候...");
    QVERIFY(has_text);
    // Before the first tick the package line lists both package names.
    QLabel *package = dialog->findChild<QLabel *>(QStringLiteral("progress_package"));
    QVERIFY(package->text().contains(QStringLiteral("a.qpk")) && package->text().contains(QStringLiteral("b.qpk")));
    /* the timer's tick shows the package in hand and how far the rebuild is */
    auto *bar = dialog->findChild<QProgressBar *>(QStringLiteral("progress_bar"));
    // A maximum of 0 makes QProgressBar show a busy indicator until the first tick sets real
    // bounds.
    QCOMPARE(bar->maximum(), 0);
    // The comma operator runs poll_rebuild on each retry, so the tick happens inside the wait. The
    // maximum becomes the package count, 2, and the value stays 0 while the first package is in
    // hand.
    QTRY_VERIFY((frame->poll_rebuild(), bar->maximum() == 2));
    QCOMPARE(bar->value(), 0);
    // The first catalogue entry is the package in hand, shown as number 1 of 2.
    const QString first = QString::fromStdString(frame->catalogue()->entries().front()->name);
    QCOMPARE(package->text(), QStringLiteral("正在索引：%1（1/2）").arg(first));
    /* a second search while it runs waits as well */
    QVERIFY(!frame->full_text_search(QStringLiteral("second")));

    // Opening the gate lets both packages index. rebuild_finished fires once within 5 s, the frame
    // is enabled again and the dialog hidden.
    stub_.set_open(true);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
    QVERIFY(frame->isEnabled());
    QVERIFY(!dialog->isVisible());
    CQVXViewSearch *search = frame->active_search_view();
    QVERIFY(search);
    QCOMPARE(search->search_text(), QStringLiteral("second"));
    // One index creation per listed package.
    QCOMPARE(stub_.created.load(), 2);
    // The rebuild writes a list file into the catalogue directory naming each package in the
    // quoted form checked below.
    QFile list(catalogue_dir_ + QStringLiteral("/qpk.list"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    const QByteArray lines = list.readAll();
    QVERIFY(lines.contains("\"a.qpk\"\"") && lines.contains("\"b.qpk\"\""));
}

/* Showing the keyword pane while the index is not ready rebuilds it; the
 * pane's list is filled once the rebuild has ended. */
void ShellTest::keywordPaneFilledAfterTheRebuild()
{
    // Points the index store into the scratch root so the rebuild writes nothing outside this
    // test's environment.
    env_->set("QVX_INDEX_STORE", env_->root() + "/store");
    std::ofstream((catalogue_dir_ + QStringLiteral("/a.qpk")).toStdString(), std::ios::binary) << "a package";
    // Closed before the start so the rebuild that showing the pane triggers stays running.
    stub_.set_open(false);
    auto app = start({QStringLiteral("Orkan-VX")});
    CMainFrame *frame = app->main_frame();
    QTRY_VERIFY(frame->catalogue_ready());
    // Showing the pane makes its window and, with the index not ready, starts the rebuild.
    frame->show_pane(kPaneIndex);
    auto *index = qobject_cast<CDlgIndex *>(frame->pane_window(kPaneIndex));
    QVERIFY(index);
    QVERIFY(frame->rebuild_running());
    // The spy waits for the first fill. The lambda notes, at each fill, whether the rebuild was
    // still running.
    QSignalSpy filled(index, &CDlgIndex::keywords_filled);
    /* each fill notes whether the rebuild still ran when it came */
    QList<bool> during_rebuild;
    connect(index, &CDlgIndex::keywords_filled, [&] { during_rebuild << frame->rebuild_running(); });
    stub_.set_open(true);
    // After the gate opens, the pane must be filled within 10 s. No fill may come while the
    // rebuild still ran.
    QVERIFY(filled.wait(10000));
    QVERIFY(!frame->rebuild_running());
    QVERIFY(!during_rebuild.contains(true));
    // The filter box's first entry is the "all collections" item.
    QCOMPARE(index->filter_box()->itemText(0), QStringLiteral("(全部集合)"));
}

/* The application's worker pool is the one the windows reach; the exit
 * waits for a job still running (held until the drain has begun) and then
 * takes no job any more. */
void ShellTest::exitWaitsForEveryJob()
{
    // Starts a viewer whose worker pool the test then drains.
    auto app = start({QStringLiteral("Orkan-VX")});
    QVERIFY(app);
    // The global accessor returns the same pool object the application owns.
    QCOMPARE(&qvx::workers::WorkerPool::application(), &app->workers());
    // The job spins until gate is set and then marks done. The opener thread sets gate only once
    // the pool reports draining, so the job is still running when exit_instance begins to drain.
    std::atomic<bool> gate{false}, done{false};
    QVERIFY(app->workers().start([&] {
        while (!gate.load())
            std::this_thread::yield();
        done = true;
    }));
    // Opens the gate from outside the main thread, since exit_instance blocks the main thread
    // while it drains.
    std::thread opener([&] {
        while (!app->workers().draining())
            std::this_thread::yield();
        gate = true;
    });
    // Returns only after the held job ends, which is why done must be true here. The pool then
    // refuses any new job.
    app->exit_instance();
    opener.join();
    QVERIFY(done.load());
    QVERIFY(!app->workers().start([] {}));
}

/* ---------------------------------------------------------------- restart */

/* The topic windows open at the close come back at the next start, each
 * at its address and scroll position, the active one active; not when the
 * option is off, not for a companion, not from a damaged record. */
void ShellTest::topicWindowsComeBackAtTheNextStart()
{
    // A package built for this test in the catalogue directory.
    const std::string package = catalogue_dir_.toStdString() + "/pages.qpk";
    const std::string head = "<html><head><meta charset=utf-8>";
    // Two pages. The long one is 6000 px tall so it can scroll to 1500 and keep that position.
    QVERIFY(make_package(package,
                         {
                             {"/A/long.htm",
                              head +
                                  "<title>long</title></head><body><div style='height:6000px'>"
                                  "top</div><p>bottom</p></body></html>"},
                             {"/A/short.htm", head + "<title>short</title></head><body>short</body></html>"},
                         }));
    // Addresses here are "qvfs:", the package path, ":", and the page path inside the package.
    const QString at = QStringLiteral("qvfs:") + QString::fromStdString(package) + u':';
    const QString long_url = at + QStringLiteral("/A/long.htm"), short_url = at + QStringLiteral("/A/short.htm");
    // Waits up to 30 s for the view to stop loading and carry a non-empty address.
    auto loaded = [](CQVXView *view) {
        return QTest::qWaitFor([view] { return !view->page()->isLoading() && view->document()->url() != QString(); },
                               30000);
    };
    // Collects the addresses of topic windows in creation order. The qobject_cast skips the search
    // window.
    auto topic_urls = [](CMainFrame *frame) {
        QStringList urls;
        for (QMdiSubWindow *w : frame->mdi_area()->subWindowList(QMdiArea::CreationOrder))
            if (auto *topic = qobject_cast<CChildFrame *>(w))
                urls << topic->view()->document_url();
        return urls;
    };

    /* the record reads back whole, and a damaged one is refused */
    TopicSession record;
    record.topics = {{long_url, QPointF(0, 1500)}, {short_url, QPointF()}};
    record.active = 0;
    const auto back = TopicSession::decode(record.encode());
    QVERIFY(back);
    QCOMPARE(back->topics, record.topics);
    QCOMPARE(back->active, 0);
    // One byte short, one byte extra, or a bare header followed by junk are all refused.
    QVERIFY(!TopicSession::decode(record.encode().chopped(1)));
    QVERIFY(!TopicSession::decode(record.encode() + '\0'));
    QVERIFY(!TopicSession::decode(QByteArray("QTS1garbage")));

    {
        // The first start of three, ending with two topic windows to restore.
        auto app = start({QStringLiteral("Orkan-VX")});
        QVERIFY(app);
        CMainFrame *frame = app->main_frame();
        // Restoring topics is on unless the options turn it off.
        QVERIFY(frame->mru_file().restore_topics()); /* on unless turned off */
        frame->mdi_area()->closeAllSubWindows();
        // Opens short first and long second, each in a new window. Long is active at the close,
        // scrolled past 1000.
        QVERIFY(frame->open_topic(short_url, true));
        QVERIFY(loaded(frame->active_view()));
        QVERIFY(frame->open_topic(long_url, true));
        CQVXView *view = frame->active_view();
        QVERIFY(loaded(view));
        view->page()->runJavaScript(QStringLiteral("window.scrollTo(0, 1500)"));
        QTRY_VERIFY_WITH_TIMEOUT(view->page()->scrollPosition().y() > 1000, 30000);
        frame->request_close();
    }
    {
        // The second start restores both windows in the same order. The long page is active, and
        // its scroll is polled because it comes back after the page loads.
        auto app = start({QStringLiteral("Orkan-VX")});
        QVERIFY(app);
        CMainFrame *frame = app->main_frame();
        QCOMPARE(topic_urls(frame), (QStringList{short_url, long_url}));
        CQVXView *view = frame->active_view();
        QVERIFY(view);
        QCOMPARE(view->document_url(), long_url);
        QTRY_VERIFY_WITH_TIMEOUT(view->page()->scrollPosition().y() > 1000, 30000);

        /* turned off in the options: the next start shows the home page */
        QString refusal;
        // Runs inside the options dialog's modal loop. It clears the restore box and accepts. If
        // the box is missing or not checked, it records why and rejects so run_command returns.
        QTimer::singleShot(0, [&refusal] {
            if (auto *dialog = qobject_cast<CDlgOption *>(QApplication::activeModalWidget())) {
                auto *box = dialog->findChild<QCheckBox *>(QStringLiteral("ctl_1058"));
                if (!box || !box->isChecked()) {
                    refusal = QStringLiteral("no box, or not checked");
                    dialog->reject();
                    return;
                }
                box->setChecked(false);
                dialog->try_accept();
            }
        });
        QVERIFY(frame->run_command(kCmdOptions));
        QCOMPARE(refusal, QString());
        // Accepting the dialog turned the option off for the next start.
        QVERIFY(!frame->mru_file().restore_topics());
        frame->request_close();
    }
    {
        // With the option off, the start shows one topic window at the home page. The option is
        // then turned back on and saved for the companion part.
        auto app = start({QStringLiteral("Orkan-VX")});
        CMainFrame *frame = app->main_frame();
        QCOMPARE(topic_urls(frame).size(), 1);
        QCOMPARE(frame->active_view()->document_url().isEmpty() ? app->home_url()
                                                                : frame->active_view()->document_url(),
                 app->home_url());
        frame->mru_file().set_restore_topics(true);
        QVERIFY(frame->mru_file().save());
    }

    /* a companion starts as it always did, and leaves the record alone */
    QVERIFY(record.save());
    {
        // A companion ignores the saved record and starts with one topic window. Closing it with
        // the marker leaves the record as saved.
        auto app = start({QString::fromUtf8(kKltMailslot)});
        QVERIFY(app->companion());
        CMainFrame *frame = app->main_frame();
        QCOMPARE(topic_urls(frame).size(), 1);
        frame->request_close(kCloseMarker);
    }
    QCOMPARE(TopicSession::load()->topics, record.topics);

    /* a damaged record: the home page */
    QVERIFY(qvx::profile::write_binary(qvx::settings::state_section(), qvx::settings::topics_value(),
                                      QByteArray("QTS1garbage")));
    // A damaged record gives one topic window, the home page.
    auto app = start({QStringLiteral("Orkan-VX")});
    QCOMPARE(topic_urls(app->main_frame()).size(), 1);
}

/* Dialog 207: a long package name is cut in the middle and the dialog
 * widens for it, up to its largest width; a short one shows whole. */
void ShellTest::progressLineCutInTheMiddle()
{
    // A plain 300×80 widget with a label and a bar, each placed 10 px in from the sides.
    QWidget dialog;
    dialog.setFixedSize(300, 80);
    auto *label = new QLabel(&dialog);
    label->setGeometry(10, 30, 280, 20);
    auto *bar = new QProgressBar(&dialog);
    bar->setGeometry(10, 55, 280, 16);

    // A short name shows whole, and the dialog keeps its width.
    show_progress_text(&dialog, label, bar, QStringLiteral("a.qpk"));
    QCOMPARE(label->text(), QStringLiteral("a.qpk"));
    QCOMPARE(dialog.width(), 300);

    // A name of 102 characters. The dialog widens past 300 but never past kProgressMaxWidth. The
    // label fills the width less two margins, and the bar follows the label.
    const QString name = QStringLiteral("begin-") + QString(40, u'x') + QStringLiteral("-middle-") + QString(40, u'y') +
        QStringLiteral("-end.qpk");
    show_progress_text(&dialog, label, bar, name);
    QVERIFY(dialog.width() > 300);
    QVERIFY(dialog.width() <= kProgressMaxWidth);
    QCOMPARE(label->width(), dialog.width() - 2 * kProgressMargin);
    QCOMPARE(bar->width(), label->width());

    // A name of 414 characters, too long for the largest width. It is cut in the middle with an
    // ellipsis, keeping its beginning and end, and the whole name goes into the tool tip.
    const QString huge = QStringLiteral("begin-") + QString(400, u'x') + QStringLiteral("-end.qpk");
    show_progress_text(&dialog, label, bar, huge);
    QVERIFY(dialog.width() <= kProgressMaxWidth);
    QVERIFY(label->text().startsWith(QStringLiteral("begin-")));
    QVERIFY(label->text().endsWith(QStringLiteral("-end.qpk")));
    QVERIFY(label->text().contains(QChar(0x2026)));
    QCOMPARE(label->toolTip(), huge);

    /* back to a short name: no narrower than it was made */
    show_progress_text(&dialog, label, bar, QStringLiteral("b.qpk"));
    QCOMPARE(dialog.width(), 300);
    QCOMPARE(label->toolTip(), QString());
}

QTEST_MAIN(ShellTest)
#include "shell_test.moc"
