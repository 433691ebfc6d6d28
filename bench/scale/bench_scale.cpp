// Timing program of bench/scale/run (not a test).
//
//   bench_scale start ROUNDS DIR...
//     The catalogue of each program directory DIR built as a later start
//     builds it ("qpk.list", the marker and the digests' side file present),
//     the directories in turn round by round. Prints per DIR:
//       start <DIR> <median ms> <min ms> <max ms> <packages hashed in the last round>
//
//   bench_scale start-full ROUNDS DIR...
//     The same with every package hashed in full, as every start did before
//     digests were remembered (the reference for what they save).
//
//   bench_scale first WORD DB...
//     In this fresh process: the first full_text_search of WORD through
//     libqvx_se (the store is $QVX_INDEX_STORE: opening it included), then
//     the same on the Xapian databases DB (opened now, best 10 hits with
//     their data). Prints:
//       first <ours ms> <xapian ms> <hits ours> <hits xapian>
#include "catalogue.h"
#include "qvx_se.h"

#include <xapian.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
            auto t0 = Clock::now();
            auto cat = qvx::shell::Catalogue::build(dirs[i], qvx::shell::IndexEngine{}, source);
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

int first(const char *word, const std::vector<std::string> &dbs)
{
    auto t0 = Clock::now();
    result_info *array = nullptr;
    int ours = full_text_search(word, &array, 0);
    if (array)
        ::sort(1, array);
    double ours_ms = ms_since(t0);
    if (array)
        release_result_info(array);

    t0 = Clock::now();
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
    double xapian_ms = ms_since(t0);
    std::printf("first %.3f %.3f %d %u\n", ours_ms, xapian_ms, ours, static_cast<unsigned>(mset.size() + (data & 0)));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && (std::string(argv[1]) == "start" || std::string(argv[1]) == "start-full"))
        return start(std::atoi(argv[2]), std::vector<std::string>(argv + 3, argv + argc),
                     std::string(argv[1]) == "start-full");
    if (argc >= 4 && std::string(argv[1]) == "first")
        return first(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    std::fprintf(stderr, "usage: bench_scale start ROUNDS DIR... | bench_scale first WORD DB...\n");
    return 2;
}
