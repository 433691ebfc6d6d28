/*
 * Orkan-VX: the documentation viewer.
 *
 * QVX_SCREENSHOT=FILE makes the viewer save a picture of its main window
 * to FILE once the home page has loaded, and quit.
 */
#include "bridge/protocol_bridge.h"
#include "main_frame.h"
#include "qvx_app.h"
#include "qvx_view.h"

#include <QApplication>
#include <QTimer>
#include <QWebEngineView>

int main(int argc, char **argv)
{
    register_url_schemes();
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orkan-VX"));
    QApplication::setOrganizationName(QStringLiteral("Orkan-VX"));

    CQVXApp app;
    if (!app.init_instance())
        return 1;

    const QString shot = qEnvironmentVariable("QVX_SCREENSHOT");
    if (!shot.isEmpty()) {
        CQVXView *view = app.main_frame()->active_view();
        QObject::connect(view->browser(), &QWebEngineView::loadFinished, &qapp, [&app, shot](bool) {
            QTimer::singleShot(1500, [&app, shot] {
                app.main_frame()->grab().save(shot);
                QApplication::quit();
            });
        });
    }
    int code = qapp.exec();
    app.exit_instance();
    return code;
}
