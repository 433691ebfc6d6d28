// Pictures of the viewer for its README, headless: the first start, each
// pane, each dialog, the topic window with its find bar and with the page
// of a topic not found, the English UI and the dark skin (the frame with a
// darkened page, the favorites, the search window, a page document).
//
//   shell_screenshots OUTDIR
//
// Run by `make screenshots` (scripts/screenshots) with its own settings and
// runtime directories, so nothing the user stored is read or changed. The
// index rebuild behind dialog 207 runs the search engine, slowed down, over
// links to the program directory's packages, into a scratch index store;
// the keyword pane then lists the manuals' keywords and one lookup fills
// the index results pane.
#include "protocol_bridge.h"
#include "contents_model.h"
#include "customize_dialog.h"
#include "dlg_content.h"
#include "dlg_index.h"
#include "dlg_start.h"
#include "find_bar.h"
#include "frame_ids.h"
#include "main_frame.h"
#include "pane_favor.h"
#include "page_document_host.h"
#include "qvx_app.h"
#include "qvx_view.h"
#include "pane_result.h"
#include "dlg_about.h"

#include <qvx_se.h>

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QEventLoop>
#include <QTreeView>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

using namespace qvx::shell;

namespace {

QString out_dir;

void wait_ms(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void save(QWidget *w, const char *name)
{
    const QString path = out_dir + u'/' + QLatin1String(name) + QStringLiteral(".png");
    if (!w || !w->grab().save(path))
        std::fprintf(stderr, "screenshots: %s not saved\n", name);
    else
        std::printf("%s\n", path.toLocal8Bit().constData());
}

/* Runs command `id` of `frame`, which opens a modal dialog, and saves it. */
void save_modal(CMainFrame *frame, int id, const char *name)
{
    QTimer::singleShot(400, [name] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            save(modal, name);
            modal->close();
        }
    });
    frame->run_command(id);
}

} // namespace

int main(int argc, char **argv)
{
    register_url_schemes();
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication qapp(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: shell_screenshots OUTDIR\n");
        return 2;
    }
    out_dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out_dir);

    /* The packages of the program directory, linked into a scratch
     * catalogue directory. */
    const QString scratch = out_dir + QStringLiteral("/.catalogue");
    QDir(scratch).removeRecursively();
    QDir().mkpath(scratch);
    for (const QString &name : QDir(QCoreApplication::applicationDirPath())
                                   .entryList({QStringLiteral("*.qpk"), QStringLiteral("*.qpk.mounts")}))
        QFile::link(QCoreApplication::applicationDirPath() + u'/' + name, scratch + u'/' + name);
    qputenv("QVX_INDEX_STORE", (scratch + QStringLiteral("/store")).toLocal8Bit());

    IndexEngine engine;
    engine.init_se = [](int) { return 0; };
    engine.create_indexs = [](const char *package, int reserved) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return create_indexs(package, reserved);
    };
    engine.delete_indexs = [](const char *package) { return delete_indexs(package); };

    CQVXApp app;
    CQVXApp::StartOptions options;
    options.splash = false;
    options.tip_of_the_day = false;
    options.engine = engine;
    options.catalogue_dir = scratch;
    if (!app.init_instance({QCoreApplication::applicationFilePath()}, options))
        return 1;
    CMainFrame *frame = app.main_frame();
    frame->resize(1180, 780);
    QEventLoop loaded;
    QObject::connect(frame->active_view()->browser(), &QWebEngineView::loadFinished, &loaded, &QEventLoop::quit);
    QTimer::singleShot(15000, &loaded, &QEventLoop::quit);
    loaded.exec();
    wait_ms(1200);
    save(frame, "main-window");

    /* The topic window: the find bar over the manual's home page, then the
     * page shown for a topic that is not there. */
    if (CQVXView *view = frame->active_view()) {
        view->show_find_bar();
        view->find_bar()->edit()->setText(QStringLiteral("文档包"));
        wait_ms(800);
        save(frame, "topic-window-find");
        QTest::keyClick(view->find_bar()->edit(), Qt::Key_Escape);
        /* the catalogue known first (the contents built), so the address
         * shows the package by its name */
        if (auto *contents = qobject_cast<CDlgContent *>(frame->pane_window(kPaneContents)))
            for (int i = 0; i < 100 && (contents->model()->rowCount() == 0 || contents->building()); ++i)
                wait_ms(100);
        QEventLoop failed;
        QObject::connect(view->browser(), &QWebEngineView::loadFinished, &failed, &QEventLoop::quit);
        QTimer::singleShot(15000, &failed, &QEventLoop::quit);
        view->navigate(QStringLiteral("qvfs:vx.qpk:/Orkan-VX/no-such-topic.htm"));
        failed.exec();
        wait_ms(800);
        save(frame, "topic-window-not-found");
        view->go_back();
        wait_ms(1200);
    }

    CDlgStart splash;
    save(&splash, "splash");

    /* A few favorites, as a user saves them. */
    if (auto *favor = qobject_cast<CPaneFavor *>(frame->pane_window(kPaneFavorites))) {
        favor->add_topic(QStringLiteral("Orkan-VX 用户手册"), QString::fromUtf8(kHomeUrl));
        favor->add_topic(QStringLiteral("KLT 帮助"), QStringLiteral("qvfs:klt.qpk:/KLT/index.htm"));
        favor->add_topic(QStringLiteral("Qbench 教程"), QStringLiteral("qvfs:Qbench.qpk:/Qbench/Qbench教程.pdf"));
        favor->add_search(QStringLiteral("定时器 中断"), QStringLiteral("定时器 中断(全部;全部;全部)"));
        favor->tree()->setCurrentItem(favor->tree()->topics_root()->child(1));
    }
    frame->show_pane(kPaneFavorites);
    wait_ms(200);
    save(frame->pane(kPaneFavorites), "pane-favorites");
    frame->show_pane(kPaneContents);
    if (auto *contents = qobject_cast<CDlgContent *>(frame->pane_window(kPaneContents))) {
        for (int i = 0; i < 100 && (contents->model()->rowCount() == 0 || contents->building()); ++i)
            wait_ms(100);
        /* the manual open at its home page, its first chapter too */
        contents->locate(QStringLiteral("qvfs:vx.qpk:/Orkan-VX/Orkan-VX_um/index.htm"));
        const QModelIndex home = contents->tree_view()->currentIndex();
        contents->tree_view()->expand(home);
        contents->tree_view()->expand(contents->model()->index(0, 0, home));
        contents->tree_view()->scrollTo(home, QAbstractItemView::PositionAtTop);
    }
    wait_ms(300);
    save(frame->pane(kPaneContents), "pane-contents");

    /* The keyword pane needs the index: dialog 207 while it is rebuilt. */
    frame->show_pane(kPaneIndex);
    wait_ms(2600); /* past the first tick of timer 1034: the package in hand */
    if (frame->progress_dialog())
        save(frame->progress_dialog(), "dialog-207-rebuild");
    save(frame, "main-window-rebuilding");
    for (int i = 0; i < 300 && frame->rebuild_running(); ++i)
        wait_ms(100);
    wait_ms(1500);
    /* a lookup of a keyword with two topics fills the results pane */
    if (auto *index = qobject_cast<CDlgIndex *>(frame->pane_window(kPaneIndex))) {
        QEventLoop finished;
        QObject::connect(index, &CDlgIndex::lookup_finished, &finished, &QEventLoop::quit);
        QTimer::singleShot(10000, &finished, &QEventLoop::quit);
        frame->keyword_lookup(QStringLiteral("筛选"));
        finished.exec();
    }
    wait_ms(1500);
    save(frame->pane(kPaneIndex), "pane-index");
    save(frame->pane(kPaneResults), "pane-results");

    save_modal(frame, kCmdOptions, "dialog-210-options");
    save_modal(frame, kCmdWindowsDialog, "dialog-153-windows");
    save_modal(frame, kCmdTipOfTheDay, "dialog-tip-of-the-day");
    save_modal(frame, kCmdCustomize, "dialog-customize");
    save_modal(frame, kCmdImportDocumentation, "dialog-import");
    frame->run_command(kCmdAbout);
    wait_ms(300);
    save(frame->findChild<CAboutDlg *>(), "dialog-100-about");
    if (auto *about = frame->findChild<CAboutDlg *>())
        about->close();

    frame->set_language(kLangEnglish, false);
    wait_ms(300);
    save(frame, "main-window-english");
    save_modal(frame, kCmdOptions, "dialog-210-options-english");

    /* The dark skin: the frame with its page darkened, the favorites and
     * the search window with results. */
    frame->set_language(kLangSimplifiedChinese, false);
    frame->set_skin(Skin::Dark);
    wait_ms(1500);
    save(frame, "main-window-dark");
    frame->show_pane(kPaneFavorites);
    wait_ms(300);
    save(frame->pane(kPaneFavorites), "pane-favorites-dark");
    if (frame->full_text_search(QStringLiteral("筛选"))) {
        wait_ms(4000);
        save(frame, "search-window-dark");
    }
    frame->set_skin(Skin::Light);

    /* A page document in a topic window, with the page viewer's tool bar
     * (when the page viewer and its renderer lie beside the program). */
    if (app.page_documents() && frame->open_topic(QString::fromUtf8(kOtherCompanionHomeUrl))) {
        auto *host = frame->active_view()->findChild<CPageDocumentHost *>();
        for (int i = 0; i < 150 && host && !host->has_document(); ++i)
            wait_ms(100);
        wait_ms(2500);
        save(frame, "main-window-pdf-topic");
        /* and in the dark skin: the pages inverted */
        frame->set_skin(Skin::Dark);
        wait_ms(1500);
        save(frame, "main-window-pdf-topic-dark");
        frame->set_skin(Skin::Light);
    }

    QDir(scratch).removeRecursively();
    frame->request_close(kCloseMarker);
    app.exit_instance();
    return 0;
}
