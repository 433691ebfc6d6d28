/*
 * protocol_bench PACKAGE DIR ROUNDS PAGE...: loads each PAGE of PACKAGE
 * through "qvfs:" (the linkbridge component behind the viewer's bridge) and
 * the same page from DIR (the package unpacked) as file://, alternately, in
 * one browser page, ROUNDS times after one warm-up round. Prints the total
 * time of each way and their ratio.
 */
#include "protocol_bridge.h"
#include "qvfs_address.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <cstdio>

namespace {

/* Milliseconds to load `url` completely (style sheets and images
 * included); -1 when it failed. */
double load(QWebEnginePage &page, const QUrl &url)
{
    QSignalSpy spy(&page, &QWebEnginePage::loadFinished);
    QElapsedTimer timer;
    timer.start();
    page.setUrl(url);
    if (!spy.wait(30000) || !spy.first().first().toBool())
        return -1;
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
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
    if (!bridge.start(QCoreApplication::applicationDirPath()) ||
        !bridge.install(QWebEngineProfile::defaultProfile())) {
        std::fprintf(stderr, "protocol_bench: linkbridge not available\n");
        return 2;
    }
    QWebEnginePage page(QWebEngineProfile::defaultProfile());
    double qvfs_ms = 0, file_ms = 0;
    for (int round = 0; round <= rounds; ++round) {
        for (const QString &p : pages) {
            QUrl qvfs = QvfsAddressMap::instance().to_internal(QStringLiteral("qvfs:") + package + ':' + p);
            QUrl file = QUrl::fromLocalFile(dir + p);
            double a = load(page, qvfs), b = load(page, file);
            if (a < 0 || b < 0) {
                std::fprintf(stderr, "protocol_bench: %s did not load (%s)\n", qPrintable(p),
                             a < 0 ? "qvfs" : "file");
                return 1;
            }
            if (round > 0) { /* round 0 warms up */
                qvfs_ms += a;
                file_ms += b;
            }
        }
    }
    const int loads = rounds * static_cast<int>(pages.size());
    std::printf("pages: %d, rounds: %d, loads each way: %d\n", static_cast<int>(pages.size()), rounds, loads);
    std::printf("qvfs:    %8.1f ms total, %6.2f ms per page\n", qvfs_ms, qvfs_ms / loads);
    std::printf("file://: %8.1f ms total, %6.2f ms per page\n", file_ms, file_ms / loads);
    std::printf("ratio qvfs/file: %.2f (target <= 1.3)\n", qvfs_ms / file_ms);
    bridge.stop();
    return 0;
}
