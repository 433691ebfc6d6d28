// Timing program of bench/scale/run (not a test).
//
//   bench_scale start ROUNDS DIR...
//     The catalogue of each program directory DIR built as a later start
//     builds it ("qpk.list", the marker and the digests' side file present,
//     every package's index checked as the viewer checks it), the
//     directories in turn round by round. Prints per DIR:
//       start <DIR> <median ms> <min ms> <max ms> <packages hashed in the last round>
//
//   bench_scale start-full ROUNDS DIR...
//     The same with every package hashed in full, as every start did before
//     digests were remembered (the reference for what they save).
//
//   bench_scale rebuild DIR
//     A first start's indexing of the packages of DIR (its own index
//     store), as the viewer's rebuild worker runs it. Prints the time and
//     the resident memory before, at the peak and after:
//       rebuild <DIR> <ms> ms, rss before <kB> kB, peak <kB> kB, after <kB> kB, ready <0|1>
//
//   bench_scale first|first-after WORD DB...
//     In this fresh process (first-after: the references below first): the first full_text_search of WORD through
//     libqvx_se (the store is $QVX_INDEX_STORE: opening it included), then
//     the same on the Xapian databases DB (opened now, best 10 hits with
//     their data), and last Xapian's own open + best 10 over the store's
//     package databases (one per package, as ours: the floor of that
//     layout). Prints:
//       first <ours ms> <xapian ms> <hits ours> <hits xapian> <xapian over the package databases ms>
#include "catalogue.h"
#include "rebuild_worker.h"
#include "qvx_se.h"

#include <xapian.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

int start(int rounds, const std::vector<std::string> &dirs, bool full)
{
    qvx::shell::DigestSource source;
    if (full)
        source.now = [] { return std::time_t(0); }; /* nothing settles: every package hashed, nothing kept */
    std::vector<std::vector<double>> times(dirs.size());
    std::vector<int> hashed(dirs.size());
    for (int r = 0; r < rounds; ++r)
        for (std::size_t k = 0; k < dirs.size(); ++k) {
            std::size_t i = (k + static_cast<std::size_t>(r)) % dirs.size(); /* the order rotates */
            setenv("QVX_INDEX_STORE", dirs[i].c_str(), 1);                   /* each set is its own index store */
            auto t0 = Clock::now();
            auto cat = qvx::shell::Catalogue::build(dirs[i], qvx::shell::IndexEngine::search_engine(), source);
            times[i].push_back(ms_since(t0));
            hashed[i] = cat->digests().hashed();
            if (!cat->index_ready())
                std::fprintf(stderr, "bench_scale: %s is not fully indexed\n", dirs[i].c_str());
        }
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        std::vector<double> &t = times[i];
        std::sort(t.begin(), t.end());
        std::printf("%s %s %.3f %.3f %.3f %d\n", full ? "start-full" : "start", dirs[i].c_str(), t[t.size() / 2],
                    t.front(), t.back(), hashed[i]);
    }
    return 0;
}

/* Xapian's own open of the databases `dbs` together and its best 10 hits
 * with their data; returns the milliseconds, `*hits` the hits. */
double xapian_top10(const char *word, const std::vector<std::string> &dbs, std::size_t *hits)
{
    auto t0 = Clock::now();
    Xapian::Database db;
    for (const std::string &d : dbs)
        db.add_database(Xapian::Database(d));
    Xapian::QueryParser qp;
    qp.set_stemmer(Xapian::Stem("english"));
    qp.set_stemming_strategy(Xapian::QueryParser::STEM_SOME);
    qp.set_default_op(Xapian::Query::OP_AND);
    qp.set_database(db);
    Xapian::Enquire enquire(db);
    enquire.set_query(qp.parse_query(word));
    Xapian::MSet mset = enquire.get_mset(0, 10);
    std::size_t data = 0;
    for (auto it = mset.begin(); it != mset.end(); ++it)
        data += it.get_document().get_data().size();
    double ms = ms_since(t0);
    *hits = mset.size() + (data & 0);
    return ms;
}

/* The package databases of the store, as the engine keeps them. */
std::vector<std::string> store_databases()
{
    std::vector<std::string> out;
    const char *store = std::getenv("QVX_INDEX_STORE");
    if (!store)
        return out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(std::filesystem::path(store) / "qvx_index", ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().filename().string()[0] != '.')
            out.push_back(it->path().string());
    std::sort(out.begin(), out.end());
    return out;
}

int first(const char *word, const std::vector<std::string> &dbs, bool references_first)
{
    /* whichever runs first in the process also pays for Xapian's code and
     * tables coming in: the run script alternates the order by round */
    std::size_t xapian_hits = 0, shard_hits = 0;
    double xapian_ms = 0, shards_ms = 0;
    auto references = [&] {
        xapian_ms = xapian_top10(word, dbs, &xapian_hits);
        shards_ms = xapian_top10(word, store_databases(), &shard_hits);
    };
    if (references_first)
        references();
    auto t0 = Clock::now();
    result_info *array = nullptr;
    int ours = full_text_search(word, &array, 0);
    if (array)
        ::sort(1, array);
    double ours_ms = ms_since(t0);
    if (array)
        release_result_info(array);
    if (!references_first)
        references();
    std::printf("first %.3f %.3f %d %zu %.3f\n", ours_ms, xapian_ms, ours, xapian_hits, shards_ms);
    return 0;
}

/* The kB of a "/proc/self/status" line (VmRSS, VmHWM). */
long status_kb(const char *field)
{
    std::FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':')
            kb = std::atol(line + n + 1);
    std::fclose(f);
    return kb;
}

int rebuild(const std::string &dir)
{
    setenv("QVX_INDEX_STORE", dir.c_str(), 1);
    const long before = status_kb("VmRSS");
    auto cat = qvx::shell::Catalogue::build(dir, qvx::shell::IndexEngine::search_engine());
    auto t0 = Clock::now();
    qvx::shell::RebuildWorker worker(*cat);
    worker.start();
    worker.wait();
    const double ms = ms_since(t0);
    std::printf("rebuild %s %.0f ms, rss before %ld kB, peak %ld kB, after %ld kB, ready %d\n", dir.c_str(), ms, before,
                status_kb("VmHWM"), status_kb("VmRSS"), cat->index_ready() ? 1 : 0);
    return cat->index_ready() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && (std::string(argv[1]) == "start" || std::string(argv[1]) == "start-full"))
        return start(std::atoi(argv[2]), std::vector<std::string>(argv + 3, argv + argc),
                     std::string(argv[1]) == "start-full");
    if (argc == 3 && std::string(argv[1]) == "rebuild")
        return rebuild(argv[2]);
    if (argc >= 4 && (std::string(argv[1]) == "first" || std::string(argv[1]) == "first-after"))
        return first(argv[2], std::vector<std::string>(argv + 3, argv + argc), std::string(argv[1]) == "first-after");
    std::fprintf(stderr,
                 "usage: bench_scale start|start-full ROUNDS DIR... | bench_scale rebuild DIR | bench_scale "
                 "first|first-after WORD DB...\n");
    return 2;
}
