/*
 * Timing program of bench/render/run (not a test).
 *
 *   bench_first_page FILE   in one process with its Qt already up:
 *                           pgx_new_view, winopen in a shown 1000 x 800
 *                           window, until page 1 is drawn from its rendered
 *                           image; prints the seconds to open, the seconds
 *                           to the first page shown and the page count
 */
#include "pgxdll.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_first_page FILE\n");
        return 2;
    }
    QApplication app(argc, argv);
    QWidget parent;
    parent.resize(1000, 800);
    parent.show();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    void *view = pgx_new_view(argv[1]);
    if (!view) {
        std::fprintf(stderr, "bench_first_page: %s\n", pgx_last_error());
        return 1;
    }
    double opened = timer.nsecsElapsed() / 1e9;
    auto *window = static_cast<QWidget *>(winopen(&parent, view));
    window->setGeometry(parent.rect());
    while (window->property("pagesShown").toInt() == 0) {
        if (timer.elapsed() > 30000)
            return 1;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    double shown = timer.nsecsElapsed() / 1e9;
    std::printf("%.4f %.4f %d\n", opened, shown, get_page_count(view));
    pgx_del_view(view);
    return 0;
}
