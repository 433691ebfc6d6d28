/*
 * Orkan-VX: the documentation viewer.
 *
 * QVX_SCREENSHOT=FILE makes the viewer save a picture of its main window
 * to FILE once the home page has loaded, and quit: with status 0 when the
 * picture was written, else with a message and status 1. A relative FILE
 * is taken from the directory the viewer was started in (the viewer then
 * makes its program directory the current one); scripts/screenshots takes
 * the other pictures. QVX_BENCH_READY=1 makes it print "ready" on its
 * standard output once the home page has loaded (bench/startup), and skips
 * the tip of the day.
 */
#include "protocol_bridge.h"
#include "command_line.h"
#include "main_frame.h"
#include "qvx_app.h"
#include "qvx_view.h"

#include <QApplication>
#include <QByteArray>
#include <QFileInfo>
#include <QPixmap>
#include <QSaveFile>
#include <QTimer>
#include <QWebEngineView>

#include <cstdio>

namespace {

/* Writes `picture` to `path` under a temporary name and renames it at the
 * end, so a failed write leaves what was there; the suffix picks the image
 * format (PNG without one). Prints why on failure. */
bool save_picture(const QPixmap &picture, const QString &path)
{
    QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    QSaveFile file(path);
    bool saved = file.open(QIODevice::WriteOnly) &&
        picture.save(&file, format.isEmpty() ? "png" : format.constData()) && file.commit();
    if (!saved)
        std::fprintf(stderr, "Orkan-VX: cannot write the picture to %s: %s\n", qUtf8Printable(path),
                     file.error() != QFileDevice::NoError ? qUtf8Printable(file.errorString())
                                                          : "no image writer for this file type");
    return saved;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::fputs(qvx::shell::command_line_help(QStringLiteral("Orkan-VX")).toLocal8Bit().constData(), stdout);
        return 0;
    }

    register_url_schemes();
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orkan-VX"));
    QApplication::setOrganizationName(QStringLiteral("Orkan-VX"));
    /* The main frame says when the program ends: in companion mode its
     * close box only hides it. */
    QApplication::setQuitOnLastWindowClosed(false);

    // Before the application object changes the current directory.
    QString shot = qEnvironmentVariable("QVX_SCREENSHOT");
    if (!shot.isEmpty())
        shot = QFileInfo(shot).absoluteFilePath();

    CQVXApp app;
    CQVXApp::StartOptions options;
    const bool bench = !qEnvironmentVariableIsEmpty("QVX_BENCH_READY");
    if (!shot.isEmpty()) {
        options.splash = false;
        options.tip_of_the_day = false;
    }
    if (bench)
        options.tip_of_the_day = false;
    if (!app.init_instance(arguments, options))
        return 1;
    CMainFrame *frame = app.main_frame();
    if (!frame)
        return app.exit_instance(); /* "Embedding" or "Automation": no main window */
    QObject::connect(frame, &CMainFrame::closed, &qapp, &QApplication::quit, Qt::QueuedConnection);

    if (bench) {
        QObject::connect(frame->active_view()->browser(), &QWebEngineView::loadFinished, &qapp, [](bool) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        });
    }
    if (!shot.isEmpty()) {
        CQVXView *view = frame->active_view();
        QObject::connect(
            view->browser(), &QWebEngineView::loadFinished, &qapp,
            [frame, shot](bool) {
                QTimer::singleShot(1500, frame,
                                   [frame, shot] { QApplication::exit(save_picture(frame->grab(), shot) ? 0 : 1); });
            },
            Qt::SingleShotConnection);
    }
    int code = qapp.exec();
    app.exit_instance();
    return code;
}
