// The start-up benchmark's reference: a QWebEngineView that loads one page
// from file:// and prints "ready" when it has loaded; then it waits to be
// ended (its memory is measured meanwhile).
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_reference FILE\n");
        return 2;
    }
    QWebEngineView view;
    view.resize(1180, 800);
    QObject::connect(&view, &QWebEngineView::loadFinished, [](bool) {
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
    });
    view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    view.show();
    return app.exec();
}
