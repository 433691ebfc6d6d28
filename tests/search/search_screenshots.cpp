// Pictures of the full-text search window for the README, headless: the
// manual (vx.qpk) searched in Chinese, and its English edition (vx-en.qpk)
// searched with the English texts; each also with a filter list open. The packages of the program directory
// are indexed by the real engine into a private index store.
//
//   search_screenshots OUTDIR
//
// Run by `make screenshots` (scripts/screenshots).
#include "dlg_search.h"
#include "qvx_se.h"
#include "qvx_view_search.h"
#include "resource_manager.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

void wait_ms(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

/* The view with its technique row's list open, once the values of what
 * is installed have come. */
bool shoot_filters(CQVXViewSearch &view, const QString &path)
{
    CDlgSearch *pane = view.pane();
    for (int i = 0; i < 100 && pane->values(1).isEmpty(); ++i)
        wait_ms(50);
    pane->toggle_filter_list(1);
    wait_ms(200);
    const bool saved = view.grab().save(path);
    pane->toggle_filter_list(1);
    if (!saved)
        std::fprintf(stderr, "search_screenshots: %s not saved\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
    return saved;
}

bool shoot(const QString &package, const QString &query, const QString &path, const QString &filters_path)
{
    if (create_indexs(package.toUtf8().constData(), 1) != 0) {
        std::fprintf(stderr, "search_screenshots: cannot index %s\n", qPrintable(package));
        return false;
    }
    CQVXViewSearch view;
    view.resize(1100, 700);
    view.show();
    QSignalSpy shown(&view, &CQVXViewSearch::results_shown);
    view.search(query);
    for (int i = 0; i < 100 && shown.isEmpty(); ++i)
        shown.wait(100);
    QSignalSpy snippets(&view, &CQVXViewSearch::snippets_shown);
    snippets.wait(3000);
    wait_ms(200);
    if (!view.grab().save(path)) {
        std::fprintf(stderr, "search_screenshots: %s not saved\n", qPrintable(path));
        delete_indexs(package.toUtf8().constData());
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    const bool filters = shoot_filters(view, filters_path);
    delete_indexs(package.toUtf8().constData());
    return filters;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: search_screenshots OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir store;
    if (!store.isValid())
        return 1;
    qputenv("QVX_INDEX_STORE", QFile::encodeName(store.path()));
    init_se(0);
    const QString bin = QCoreApplication::applicationDirPath();
    bool ok = shoot(bin + QStringLiteral("/vx.qpk"), QStringLiteral("搜索 结果"),
                    out + QStringLiteral("/search-window.png"), out + QStringLiteral("/search-filters.png"));
    InstallResourceManager(qvx::res::language_file_path(bin.toStdString(), "en"), true);
    ok = shoot(bin + QStringLiteral("/vx-en.qpk"), QStringLiteral("search results"),
               out + QStringLiteral("/search-window-english.png"),
               out + QStringLiteral("/search-filters-english.png")) &&
        ok;
    release_se();
    return ok ? 0 : 1;
}
