// Timing program of bench/keywords/run (not a test): the keyword index
// pane on 50,000 keywords, against a plain reference doing the same work in
// the same process, round by round.
//
//   bench_keywords SCRATCH_DIR ROUNDS
//
// SCRATCH_DIR receives the package and (through QVX_INDEX_STORE, which the
// run script points there) its index. The package holds 1,000 topics whose
// ".meta" files carry 49 keywords each: Latin, CJK and mixed words;
// with the topics' titles the index holds 50,000 keywords.
//
//  - fill: from get_all_index to the list shown (the view painted). Ours:
//    CDlgIndex's refill (engine call and keyword list on its worker, one
//    model reset on the window's thread). Reference: the same engine call,
//    the strings sorted with std::sort without regard to case, set into a
//    QStringListModel of a QListView and painted. Once, for scale: the
//    strings inserted one at a time at the top of a QListWidget.
//  - find as you type: 100 prefixes of keywords, each typed into the pane's
//    find box (selection moved, item scrolled to the top). Reference: the
//    QStringListModel's own match (starts with, case ignored), selection
//    and scroll on its view.
// Prints lines of "name value..." for the run script.
#include "dlg_index.h"
#include "package_builder.h"

#include <qvx_se.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringListModel>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kTopics = 1000;
constexpr int kKeywordsPerTopic = 49; /* with the 1,000 titles: 50,000 keywords */
constexpr int kPrefixes = 100;

/* The n-th keyword: distinct, mixing Latin words, CJK and digits. */
std::string keyword(int n)
{
    static const char *latin[] = {"PWM", "timer",    "UART", "Interrupt", "dma",
                                  "ADC", "watchdog", "GPIO", "clock",     "SPI"};
    static const char *cjk[] = {"定时器",   "中断",   "串口", "时钟", "看门狗",
                                "模数转换", "寄存器", "引脚", "总线", "低功耗"};
    const int a = n % 10, b = (n / 10) % 10, c = n / 100;
    switch (n % 4) {
    case 0:
        return std::string(latin[a]) + "_" + cjk[b] + std::to_string(c);
    case 1:
        return std::string(cjk[a]) + latin[b] + " " + std::to_string(c);
    case 2:
        return std::string(latin[a]) + " " + latin[b] + " " + std::to_string(c);
    default:
        return std::string(cjk[a]) + cjk[b] + std::to_string(c);
    }
}

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

/* The keywords of the index as get_all_index gives them (with the copy
 * and release every caller makes). */
std::vector<std::string> engine_keywords() { return qvx::search::KeywordEngine::search_engine().all_keywords(); }

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_keywords SCRATCH_DIR ROUNDS\n");
        return 2;
    }
    const std::string scratch = argv[1];
    const int rounds = std::max(1, std::atoi(argv[2]));

    /* the package and its index */
    qvx::test::PackageFiles files;
    for (int t = 0; t < kTopics; ++t) {
        const std::string page = "/topics/t" + std::to_string(t) + ".htm";
        files.emplace_back(page,
                           "<html><head><title>t</title></head><body>topic " + std::to_string(t) + "</body></html>");
        std::string meta = "Title:Topic " + std::to_string(t) + "\r\nKeywords:";
        for (int k = 0; k < kKeywordsPerTopic; ++k)
            meta += keyword(t * kKeywordsPerTopic + k) + ";";
        files.emplace_back(page + ".meta", meta + "\r\n");
    }
    const std::string package = scratch + "/keywords.qpk";
    if (!qvx::test::make_package(package, files) || init_se(0) != 0 || create_indexs(package.c_str(), 1) != 0) {
        std::fprintf(stderr, "bench_keywords: cannot make or index %s\n", package.c_str());
        return 1;
    }
    const std::size_t count = engine_keywords().size();
    std::printf("keywords %zu\n", count);

    CDlgIndex pane(qvx::search::KeywordEngine::search_engine(), QString());
    pane.resize(250, 600);
    pane.show();
    QListView ref_view;
    QStringListModel ref_model;
    ref_view.setModel(&ref_model);
    ref_view.setUniformItemSizes(true);
    ref_view.resize(250, 600);
    ref_view.show();
    QApplication::processEvents();

    QRandomGenerator rng(42);
    std::vector<QString> prefixes;
    for (int i = 0; i < kPrefixes; ++i) {
        const QString word = QString::fromStdString(keyword(int(rng.bounded(int(count)))));
        prefixes.push_back(word.left(1 + int(rng.bounded(4))).toLower());
    }

    std::vector<double> fill_ours, fill_ref, find_ours, find_ref;
    for (int r = 0; r < rounds; ++r) {
        /* ours: the pane's refill, until its list is painted */
        {
            QSignalSpy reset(&pane.model(), &QAbstractItemModel::modelReset);
            QElapsedTimer t;
            t.start();
            pane.refill_keywords({});
            while (reset.isEmpty())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            pane.list()->viewport()->repaint();
            fill_ours.push_back(ms(t));
            QSignalSpy filled(&pane, &CDlgIndex::keywords_filled);
            filled.wait(10000);
        }
        /* reference: the same strings sorted into a QStringListModel */
        {
            QElapsedTimer t;
            t.start();
            const std::vector<std::string> raw = engine_keywords();
            QStringList list;
            list.reserve(qsizetype(raw.size()));
            for (const std::string &k : raw)
                list.append(QString::fromStdString(k));
            std::sort(list.begin(), list.end(),
                      [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
            ref_model.setStringList(list);
            ref_view.viewport()->repaint();
            fill_ref.push_back(ms(t));
        }
        /* find as you type, one prefix after the other */
        for (const QString &prefix : prefixes) {
            QElapsedTimer t;
            t.start();
            pane.find_box()->setText(prefix);
            find_ours.push_back(ms(t));

            t.start();
            const QModelIndexList hit = ref_model.match(ref_model.index(0, 0), Qt::DisplayRole, prefix, 1,
                                                        Qt::MatchStartsWith);
            if (!hit.isEmpty()) {
                ref_view.setCurrentIndex(hit.first());
                ref_view.scrollTo(hit.first(), QAbstractItemView::PositionAtTop);
            }
            find_ref.push_back(ms(t));
            if (hit.isEmpty() || pane.selected_keyword() != ref_model.data(hit.first()).toString())
                std::fprintf(stderr, "bench_keywords: '%s' found differently\n", qPrintable(prefix));
        }
        pane.find_box()->clear();
    }

    /* once, for scale: one row at a time at the top of a QListWidget */
    {
        QListWidget widget;
        widget.resize(250, 600);
        widget.show();
        QElapsedTimer t;
        t.start();
        for (const std::string &k : engine_keywords())
            widget.insertItem(0, QString::fromStdString(k));
        widget.viewport()->repaint();
        std::printf("listwidget %.1f\n", ms(t));
    }

    for (std::size_t i = 0; i < fill_ours.size(); ++i)
        std::printf("fill %.2f %.2f\n", fill_ours[i], fill_ref[i]);
    std::printf("find %.4f %.4f %.4f %.4f\n", percentile(find_ours, 0.5), percentile(find_ours, 0.99),
                percentile(find_ref, 0.5), percentile(find_ref, 0.99));
    release_se();
    return 0;
}
