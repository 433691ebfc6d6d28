// Pictures of the viewer for its README, headless: the first start, each
// pane, each dialog, the topic window with its find bar and with the page
// of a topic not found, the English UI and the dark skin.
//
//   shell_screenshots OUTDIR
//
// Run by `make screenshots` (scripts/screenshots) with its own settings and
// runtime directories, so nothing the user stored is read or changed. The
// index rebuild behind dialog 207 runs on stand-ins of the search engine
// over links to the program directory's packages.
#include "bridge/protocol_bridge.h"
#include "customize_dialog.h"
#include "dlg_start.h"
#include "find_bar.h"
#include "frame_ids.h"
#include "main_frame.h"
#include "qvx_app.h"
#include "qvx_view.h"
#include "small_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QEventLoop>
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
    for (const QString &name : QDir(QCoreApplication::applicationDirPath()).entryList({QStringLiteral("*.qpk")}))
        QFile::link(QCoreApplication::applicationDirPath() + u'/' + name, scratch + u'/' + name);

    IndexEngine engine;
    engine.init_se = [](int) { return 0; };
    engine.create_indexs = [](const char *, int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return 0;
    };
    engine.delete_indexs = [](const char *) { return 0; };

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

    frame->show_pane(kPaneFavorites);
    wait_ms(200);
    save(frame->pane(kPaneFavorites), "pane-favorites");
    save(frame->pane(kPaneResults), "pane-results");
    frame->show_pane(kPaneContents);
    wait_ms(200);
    save(frame->pane(kPaneContents), "pane-contents");

    /* The keyword pane needs the index: dialog 207 while it is rebuilt. */
    frame->show_pane(kPaneIndex);
    wait_ms(400);
    if (frame->progress_dialog())
        save(frame->progress_dialog(), "dialog-207-rebuild");
    save(frame, "main-window-rebuilding");
    for (int i = 0; i < 100 && frame->rebuild_running(); ++i)
        wait_ms(100);
    wait_ms(300);
    save(frame->pane(kPaneIndex), "pane-index");

    save_modal(frame, kCmdOptions, "dialog-210-options");
    save_modal(frame, kCmdWindowsDialog, "dialog-153-windows");
    save_modal(frame, kCmdTipOfTheDay, "dialog-tip-of-the-day");
    save_modal(frame, kCmdCustomize, "dialog-customize");
    frame->run_command(kCmdAbout);
    wait_ms(300);
    save(frame->findChild<CAboutDlg *>(), "dialog-100-about");
    if (auto *about = frame->findChild<CAboutDlg *>())
        about->close();

    frame->set_language(kLangEnglish, false);
    wait_ms(300);
    save(frame, "main-window-english");
    save_modal(frame, kCmdOptions, "dialog-210-options-english");

    frame->set_skin(Skin::Dark);
    wait_ms(500);
    save(frame, "main-window-dark");
    frame->set_language(kLangSimplifiedChinese, false);
    frame->set_skin(Skin::Light);

    QDir(scratch).removeRecursively();
    frame->request_close(kCloseMarker);
    app.exit_instance();
    return 0;
}
