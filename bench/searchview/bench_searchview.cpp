// Timing program of bench/searchview/run: the search window against the
// engine call it makes, in one process, round by round.
//
//   bench_searchview ROUNDS QUERIES_FILE BIG_QUERY
//
// The index store is the one QVX_INDEX_STORE names. For each query of the
// file, in turn within each round:
//   - engine: full_text_search + sort (1) + release_result_info, as the
//     view's worker makes them;
//   - engine+meta: the same plus reading the ".meta" of every hit, which
//     the worker does as well;
//   - view: from the search request to the first page of results drawn
//     (offscreen) in a shown CQVXViewSearch.
// Then BIG_QUERY (thousands of hits) is shown once and its pages are turned,
// sorted and reversed, each step timed until its page is drawn.
// Prints "engine|meta|view P50 P99 MEDIAN_HITS", "ratio-engine ...",
// "ratio-meta ...", "hits N", "page P50 MAX", "sort P50 MAX".
#include "dlg_search.h"
#include "main_list_box.h"
#include "qvx_se.h"
#include "qvx_view_search.h"
#include "topic_meta_file.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5));
    return v[i];
}

double ms_since(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

double engine_call(const QByteArray &q, bool meta, int *hits)
{
    QElapsedTimer t;
    t.start();
    result_info *array = nullptr;
    const int n = full_text_search(q.constData(), &array, 0);
    if (array) {
        sort(1, array);
        if (meta)
            for (int i = 0; i < n; ++i) {
                topic_meta m;
                m.package = array[i].package_path;
                m.topic_path = array[i].topic_path;
                read_topic_meta(m);
            }
        release_result_info(array);
    }
    *hits = std::max(n, 0);
    return ms_since(t);
}

/* Waits for `spy` to reach `count` signals. */
bool wait_for(QSignalSpy &spy, int count)
{
    for (int i = 0; i < 200 && spy.count() < count; ++i)
        spy.wait(25);
    return spy.count() >= count;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_searchview ROUNDS QUERIES_FILE BIG_QUERY\n");
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    QList<QByteArray> queries;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            queries.append(line.trimmed());
    const QByteArray big = argv[3];
    init_se(0);

    CQVXViewSearch view;
    view.resize(1000, 700);
    view.show();
    CMainListBox *list = view.result_list(0);
    QSignalSpy shown(&view, &CQVXViewSearch::results_shown);

    /* warm up: the first search opens the store and its topic tables */
    int hits = 0;
    engine_call(queries.value(0), false, &hits);

    std::vector<double> engine, meta, ours, ratio_engine, ratio_meta;
    std::vector<int> hit_counts;
    for (int r = 0; r < rounds; ++r)
        for (const QByteArray &q : queries) {
            const double e = engine_call(q, false, &hits);
            const double m = engine_call(q, true, &hits);
            QElapsedTimer t;
            t.start();
            const int before = shown.count();
            view.search(QString::fromUtf8(q));
            if (!wait_for(shown, before + 1)) {
                std::fprintf(stderr, "bench_searchview: no result for %s\n", q.constData());
                return 1;
            }
            list->viewport()->repaint(); /* the first page drawn */
            const double o = ms_since(t);
            engine.push_back(e);
            meta.push_back(m);
            ours.push_back(o);
            ratio_engine.push_back(o / std::max(e, 1e-3));
            ratio_meta.push_back(o / std::max(m, 1e-3));
            hit_counts.push_back(hits);
        }
    std::vector<double> h(hit_counts.begin(), hit_counts.end());
    std::printf("engine %.3f %.3f %.0f\n", percentile(engine, 0.5), percentile(engine, 0.99), percentile(h, 0.5));
    std::printf("meta %.3f %.3f\n", percentile(meta, 0.5), percentile(meta, 0.99));
    std::printf("view %.3f %.3f\n", percentile(ours, 0.5), percentile(ours, 0.99));
    std::printf("ratio-engine %.2f %.2f %.2f\n", percentile(ratio_engine, 0.5), percentile(ratio_engine, 0),
                percentile(ratio_engine, 1));
    std::printf("ratio-meta %.2f %.2f %.2f\n", percentile(ratio_meta, 0.5), percentile(ratio_meta, 0),
                percentile(ratio_meta, 1));

    /* thousands of hits: page turns, sorts, reversals */
    QElapsedTimer t;
    t.start();
    const int before = shown.count();
    view.search(QString::fromUtf8(big));
    if (!wait_for(shown, before + 1))
        return 1;
    list->viewport()->repaint();
    const double big_first = ms_since(t);
    std::printf("hits %d %.1f\n", view.item_count(0), big_first);
    std::vector<double> pages, sorts;
    CDlgSearch *pane = view.pane();
    for (int r = 0; r < rounds * 4; ++r) {
        for (int k = 0; k < 5; ++k) {
            t.restart();
            if (r % 2 == 0)
                pane->go_next();
            else
                pane->go_previous();
            list->viewport()->repaint();
            pages.push_back(ms_since(t));
        }
        t.restart();
        pane->choose_sort(r % 2 == 0 ? 1 : 0);
        list->viewport()->repaint();
        sorts.push_back(ms_since(t));
        t.restart();
        pane->toggle_order();
        list->viewport()->repaint();
        sorts.push_back(ms_since(t));
    }
    std::printf("page %.3f %.3f\n", percentile(pages, 0.5), percentile(pages, 1));
    std::printf("sort %.3f %.3f\n", percentile(sorts, 0.5), percentile(sorts, 1));
    release_se();
    return 0;
}
