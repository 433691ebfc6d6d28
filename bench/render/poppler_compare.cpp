/*
 * Timing program of bench/render/run (not a test), built when poppler's C++
 * library is there: the renderer's page drawing against poppler's (the
 * library under pdftoppm, same Splash rasteriser and anti-aliasing as
 * pdftoppm's defaults), in one process, on the same bytes.
 *
 *   bench_render_poppler FILE ROUNDS PAGE...
 *
 * Both documents are opened once from memory; then, round by round and
 * taking turns, each draws the page at 100 dpi on white (page objects made
 * anew each time on both sides). Prints one line per page: the page, then
 * ours and poppler's median, fastest and slowest milliseconds.
 */
#include "render_page.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPdfDocument>

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct Spread {
    double median, low, high;
};

Spread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_render_poppler FILE ROUNDS PAGE...\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    QByteArray bytes = in.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument ours;
    ours.load(&buffer);
    std::unique_ptr<poppler::document> theirs(
        poppler::document::load_from_raw_data(bytes.constData(), static_cast<int>(bytes.size())));
    if (ours.status() != QPdfDocument::Status::Ready || !theirs)
        return 1;
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    int rounds = std::max(1, std::atoi(argv[2]));

    for (int a = 3; a < argc; ++a) {
        int page = std::atoi(argv[a]);
        if (page < 1 || page > ours.pageCount())
            continue;
        QSizeF points = ours.pagePointSize(page - 1);
        QSize size(qRound(points.width() * 100 / 72), qRound(points.height() * 100 / 72));
        std::vector<double> mine, reference;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            QImage image = pgx_render_page(ours, page - 1, size, 0);
            mine.push_back(timer.nsecsElapsed() / 1e6);
            if (image.isNull())
                return 1;

            timer.restart();
            std::unique_ptr<poppler::page> p(theirs->create_page(page - 1));
            poppler::image drawn = p ? renderer.render_page(p.get(), 100, 100) : poppler::image();
            reference.push_back(timer.nsecsElapsed() / 1e6);
            if (!drawn.is_valid())
                return 1;
        }
        Spread m = spread(mine), t = spread(reference);
        std::printf("%d %.2f %.2f %.2f %.2f %.2f %.2f\n", page, m.median, m.low, m.high, t.median, t.low, t.high);
    }
    return 0;
}
