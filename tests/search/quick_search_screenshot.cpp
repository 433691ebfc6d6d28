// A picture of the quick search for the README, headless: the viewer with
// the packages given catalogued beside the program directory's own, indexed
// by the real engine into a private store, QUERY searched in the search
// window and then typed into the quick search after Ctrl+K.
//
//   quick_search_screenshot [--english] OUTFILE QUERY PKG...
#include "frame_ids.h"
#include "main_frame.h"
#include "protocol_bridge.h"
#include "quick_search_popup.h"
#include "qvx_app.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstring>

using namespace qvx::shell;

namespace {

void wait_ms(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    register_url_schemes();
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication qapp(argc, argv);
    const bool english = argc > 1 && std::strcmp(argv[1], "--english") == 0;
    if (english) {
        --argc;
        ++argv;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: quick_search_screenshot [--english] OUTFILE QUERY PKG...\n");
        return 2;
    }
    const QString out = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString query = QString::fromLocal8Bit(argv[2]);
    const QString scratch = QFileInfo(out).absolutePath() + QStringLiteral("/.quick-catalogue");
    QDir(scratch).removeRecursively();
    QDir().mkpath(scratch);
    QFile::link(QCoreApplication::applicationDirPath() + QStringLiteral("/vx.qpk"),
                scratch + QStringLiteral("/vx.qpk"));
    for (int i = 3; i < argc; ++i) {
        const QFileInfo pkg(QString::fromLocal8Bit(argv[i]));
        QFile::link(pkg.absoluteFilePath(), scratch + u'/' + pkg.fileName());
    }
    qputenv("QVX_INDEX_STORE", (scratch + QStringLiteral("/store")).toLocal8Bit());

    CQVXApp app;
    CQVXApp::StartOptions options;
    options.splash = false;
    options.tip_of_the_day = false;
    options.engine = IndexEngine::search_engine();
    options.catalogue_dir = scratch;
    if (!app.init_instance({QCoreApplication::applicationFilePath()}, options))
        return 1;
    CMainFrame *frame = app.main_frame();
    frame->resize(1180, 780);
    if (english)
        frame->set_language(kLangEnglish);
    /* a full-text search first: it has the packages indexed, and its
     * results fill the window behind the quick search */
    QSignalSpy rebuilt(frame, &CMainFrame::rebuild_finished);
    QSignalSpy catalogued(frame, &CMainFrame::catalogue_loaded);
    catalogued.wait(30000);
    if (!frame->full_text_search(query))
        rebuilt.wait(180000);
    wait_ms(1500);

    auto *quick = frame->findChild<CQuickSearch *>();
    if (!quick) {
        std::fprintf(stderr, "quick_search_screenshot: no quick search in the frame\n");
        return 1;
    }
    QSignalSpy shown(quick, &CQuickSearch::results_shown);
    frame->activateWindow();
    if (!QTest::qWaitForWindowActive(frame))
        std::fprintf(stderr, "quick_search_screenshot: the window is not active\n");
    QTest::keyClick(frame, Qt::Key_K, Qt::ControlModifier);
    for (const QChar c : query) /* typed one by one; also characters no key stands for */
        QTest::sendKeyEvent(QTest::Click, quick->box(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    for (int i = 0; i < 50 && shown.count() < 3; ++i)
        shown.wait(100);
    std::fprintf(stderr, "quick_search_screenshot: %d answers, %d rows\n", int(shown.count()), quick->list()->count());
    QTest::keyClick(quick->box(), Qt::Key_Down);
    wait_ms(300);
    const bool saved = frame->grab().save(out);
    QDir(scratch).removeRecursively();
    if (!saved) {
        std::fprintf(stderr, "quick_search_screenshot: %s not saved\n", qPrintable(out));
        return 1;
    }
    std::printf("%s\n", qPrintable(out));
    return 0;
}
