/*
 * protocol_bench PACKAGE DIR ROUNDS PAGE...: loads the PAGEs of PACKAGE
 * through "qvfs:" (the linkbridge component behind the viewer's bridge)
 * and the same pages from DIR (the package unpacked) as file://, in a
 * shown browser view, and prints how the two compare.
 *
 * Each round loads every page once per scheme, in one block per scheme;
 * the block that goes first alternates from round to round. Switching the
 * view from one scheme to the other costs the engine far more than a page
 * (a new renderer process), so each block starts with one untimed load of
 * its scheme and only the loads after it are timed: what is compared is
 * the cost of pages, not of the switch. Prints the median time of a page
 * each way, and the ratio qvfs/file of each round as median and spread.
 */
#include "protocol_bridge.h"
#include "qvfs_address.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

/* Milliseconds to load `url` completely (style sheets and images
 * included); -1 when it failed. */
double load(QWebEngineView &view, const QUrl &url)
{
    QSignalSpy spy(view.page(), &QWebEnginePage::loadFinished);
    QElapsedTimer timer;
    timer.start();
    view.setUrl(url);
    if (!spy.wait(30000) || !spy.first().first().toBool())
        return -1;
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

/* The value below which a share `q` (0..1) of `values` lies. */
double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    const double at = q * static_cast<double>(values.size() - 1);
    const std::size_t low = static_cast<std::size_t>(at);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

} // namespace

int main(int argc, char **argv)
{
    register_url_schemes();
    QApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: protocol_bench PACKAGE DIR ROUNDS PAGE...\n");
        return 2;
    }
    const QString package = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString dir = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    const int rounds = std::max(1, atoi(argv[3]));
    QStringList pages;
    for (int i = 4; i < argc; ++i)
        pages << QString::fromLocal8Bit(argv[i]);

    ProtocolBridge bridge;
    if (!bridge.start(QCoreApplication::applicationDirPath()) || !bridge.install(QWebEngineProfile::defaultProfile())) {
        std::fprintf(stderr, "protocol_bench: linkbridge not available\n");
        return 2;
    }
    QWebEngineView view;
    view.resize(1024, 768);
    view.show();

    enum Scheme { kQvfs, kFile };
    auto url_of = [&](Scheme scheme, const QString &page) {
        return scheme == kQvfs ? QvfsAddressMap::instance().to_internal(QStringLiteral("qvfs:") + package + ':' + page)
                               : QUrl::fromLocalFile(dir + page);
    };
    /* One block: an untimed load to switch to the scheme, then every page
     * timed. The summed milliseconds, or -1. */
    auto block = [&](Scheme scheme) {
        if (load(view, url_of(scheme, pages.last())) < 0)
            return -1.0;
        double total = 0;
        for (const QString &p : pages) {
            const double ms = load(view, url_of(scheme, p));
            if (ms < 0) {
                std::fprintf(stderr, "protocol_bench: %s did not load (%s)\n", qPrintable(p),
                             scheme == kQvfs ? "qvfs" : "file");
                return -1.0;
            }
            total += ms;
        }
        return total;
    };

    if (block(kQvfs) < 0 || block(kFile) < 0) /* warm-up */
        return 1;
    std::vector<double> qvfs_ms, file_ms, ratios;
    for (int round = 0; round < rounds; ++round) {
        double q, f;
        if (round % 2 == 0) {
            q = block(kQvfs);
            f = block(kFile);
        } else {
            f = block(kFile);
            q = block(kQvfs);
        }
        if (q < 0 || f < 0)
            return 1;
        const double n = static_cast<double>(pages.size());
        qvfs_ms.push_back(q / n);
        file_ms.push_back(f / n);
        ratios.push_back(q / f);
    }
    std::printf("pages: %d, rounds: %d, one block per scheme and round, first block alternating\n",
                static_cast<int>(pages.size()), rounds);
    std::printf("qvfs:    median %6.2f ms per page (rounds %.2f-%.2f)\n", quantile(qvfs_ms, 0.5), quantile(qvfs_ms, 0),
                quantile(qvfs_ms, 1));
    std::printf("file://: median %6.2f ms per page (rounds %.2f-%.2f)\n", quantile(file_ms, 0.5), quantile(file_ms, 0),
                quantile(file_ms, 1));
    std::printf("ratio qvfs/file: median %.2f, middle half %.2f-%.2f, all %.2f-%.2f (target <= 1.3)\n",
                quantile(ratios, 0.5), quantile(ratios, 0.25), quantile(ratios, 0.75), quantile(ratios, 0),
                quantile(ratios, 1));
    bridge.stop();
    return 0;
}
