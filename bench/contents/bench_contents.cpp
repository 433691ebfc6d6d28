// Timing program of bench/contents/run (not a test).
//
//   bench_contents make DIR           lays down the topic tree: 5,000 topics
//                                     (a page and its ".meta" file each) in
//                                     300 categories under DIR/___cat
//   bench_contents time PACKAGE DIR ROUNDS
//
// "time" measures, round by round: the contents pane building its tree of
// PACKAGE (the package packed from DIR) from cold (nothing kept), from the
// worker's start until the model is filled and the pane, shown offscreen,
// has painted it; and, right after, the reference: reading the same 5,000
// ".meta" files from DIR with open/read/close. It prints the median and
// the spread of each, their ratio, the package opens of one cold build and
// a warm build (the same package again, another filter).
#include "dlg_content.h"
#include "contents_model.h"
#include "contents_tree.h"
#include "topic_meta_file.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kTopics = 5000;
constexpr int kTopCategories = 20;
constexpr int kSubCategories = 14; /* 20 + 20 * 14 = 300 categories */

void write(const fs::path &p, const std::string &text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

int make_tree(const fs::path &dir)
{
    std::vector<std::string> categories; /* paths below ___cat */
    for (int t = 0; t < kTopCategories; ++t) {
        const std::string top = "Part " + std::to_string(t + 1);
        categories.push_back(top);
        for (int s = 0; s < kSubCategories; ++s)
            categories.push_back(top + "/" + std::to_string(t + 1) + "." + std::to_string(s + 1) + " Section");
    }
    std::vector<std::string> describ(categories.size());
    for (int i = 0; i < kTopics; ++i) {
        const std::size_t c = static_cast<std::size_t>(i) % categories.size();
        const std::string page = "/topics/c" + std::to_string(c) + "/topic" + std::to_string(i) + ".htm";
        const bool index = describ[c].empty() && c % 2 == 0;
        write(dir / page.substr(1),
              "<html><head><title>Topic " + std::to_string(i) + "</title></head><body><p>Text of topic " +
                  std::to_string(i) + ".</p></body></html>\n");
        write(dir / (page.substr(1) + ".meta"),
              "Title:Topic " + std::to_string(i) + " of section " + std::to_string(c) + "\r\nBrief:What topic " +
                  std::to_string(i) + " explains\r\nLevel:" + std::to_string(i % 5) + "\r\nLabel:ARM7;ARM" +
                  std::to_string(9 + i % 3) + (index ? "\r\nCatIndex:1" : "") + "\r\n");
        describ[c] += page + "\n";
    }
    for (std::size_t c = 0; c < categories.size(); ++c)
        write(dir / "___cat" / categories[c] / "describ", describ[c]);
    return 0;
}

/* The reference: every ".meta" file of the tree read with open/read/close. */
std::size_t read_plain(const std::vector<std::string> &files)
{
    std::size_t bytes = 0;
    char buf[4096];
    for (const std::string &f : files) {
        int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            bytes += static_cast<std::size_t>(n);
        ::close(fd);
    }
    return bytes;
}

/* One build of the pane's tree; the seconds from the start to the painted
 * tree. */
double build_once(CDlgContent &pane, const std::vector<qvx::contents::ContentsPackage> &packages, std::size_t *nodes)
{
    QEventLoop loop;
    QObject::connect(&pane, &CDlgContent::tree_built, &loop, &QEventLoop::quit);
    const auto start = Clock::now();
    pane.set_packages(packages);
    if (pane.building())
        loop.exec();
    pane.tree_view()->viewport()->repaint();
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    *nodes = pane.model()->tree()->nodes.size();
    /* the filter's names follow on the worker; the next round starts after */
    while (pane.building())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int time_it(const std::string &package, const fs::path &dir, int rounds)
{
    std::vector<std::string> metas;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ".meta")
            metas.push_back(e.path().string());
    const std::vector<qvx::contents::ContentsPackage> packages = {{"bench.qpk", package}};

    std::vector<double> ours, ref;
    std::size_t nodes = 0;
    std::uint64_t opens = 0;
    for (int r = 0; r < rounds; ++r) {
        qvx::shell::clear_topic_meta_cache();
        qvx::contents::clear_contents_cache();
        CDlgContent pane;
        pane.resize(300, 700);
        pane.show();
        QApplication::processEvents();
        const std::uint64_t before = qvx::shell::topic_meta_package_opens();
        ours.push_back(build_once(pane, packages, &nodes));
        opens = qvx::shell::topic_meta_package_opens() - before;

        const auto start = Clock::now();
        const std::size_t bytes = read_plain(metas);
        ref.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (bytes == 0) {
            std::fprintf(stderr, "contents: no metadata read from %s\n", dir.c_str());
            return 1;
        }
    }

    /* warm: the same package again, with a filter */
    CDlgContent pane;
    pane.show();
    std::size_t warm_nodes = 0;
    build_once(pane, packages, &warm_nodes);
    const std::uint64_t before = qvx::shell::topic_meta_package_opens();
    pane.filter_box()->setCurrentIndex(1);
    QEventLoop loop;
    QObject::connect(&pane, &CDlgContent::tree_built, &loop, &QEventLoop::quit);
    const auto start = Clock::now();
    if (pane.building())
        loop.exec();
    const double warm = std::chrono::duration<double>(Clock::now() - start).count();
    const std::uint64_t warm_opens = qvx::shell::topic_meta_package_opens() - before;

    const double mo = median(ours), mr = median(ref);
    const auto [omin, omax] = std::minmax_element(ours.begin(), ours.end());
    const auto [rmin, rmax] = std::minmax_element(ref.begin(), ref.end());
    std::printf("contents tree of %zu metadata files, %zu nodes, %d rounds\n", metas.size(), nodes, rounds);
    std::printf("  pane, cold: median %.3f s (%.3f..%.3f); package opens while building: %llu\n", mo, *omin, *omax,
                static_cast<unsigned long long>(opens));
    std::printf("  open/read/close of the .meta files: median %.3f s (%.3f..%.3f)\n", mr, *rmin, *rmax);
    std::printf("  ratio pane/plain files = %.2fx   (targets: <= 0.5 s %s, <= 2x %s)\n", mo / mr,
                mo <= 0.5 ? "MET" : "MISSED", mo / mr <= 2 ? "MET" : "MISSED");
    std::printf("  warm, another filter: %.3f s, package opens %llu\n", warm,
                static_cast<unsigned long long>(warm_opens));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "make")
        return make_tree(argv[2]);
    if (argc != 5 || std::string(argv[1]) != "time") {
        std::fprintf(stderr, "usage: bench_contents make DIR | time PACKAGE DIR ROUNDS\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return time_it(argv[2], argv[3], std::max(1, std::atoi(argv[4])));
}
