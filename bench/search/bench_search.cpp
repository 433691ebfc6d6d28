// Timing program of bench/search/run (not a test).
//
//   bench_search ours ROUNDS QUERIES        queries through libqvx_se (the
//       store is $QVX_INDEX_STORE): full_text_search, sort (1), release,
//       as the viewer's search worker does; every hit is returned.
//   bench_search xapian ROUNDS QUERIES DB   the same queries straight on a
//       Xapian database the way the quest tool runs them: a query parser
//       with the English stemmer and the same flags and default AND, the
//       best 10 hits with their document data ("top10"); and all hits with
//       their data ("all"), which is the work the engine does.
//
// Each query runs ROUNDS times; the first round warms up and is not
// counted. Prints one line per measure: "<name> <p50 ms> <p99 ms> <hits>".
#include "qvx_se.h"

#include <xapian.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> read_queries(const char *path)
{
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

/* Runs `one` (which returns the hit count) over every query; prints p50/p99. */
void measure(const char *name, int rounds, const std::vector<std::string> &queries,
             const std::function<long(const std::string &)> &one)
{
    std::vector<double> ms;
    long hits = 0;
    for (int r = 0; r < rounds; ++r)
        for (const std::string &q : queries) {
            auto start = Clock::now();
            long n = one(q);
            double t = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (r > 0) {
                ms.push_back(t);
                if (r == 1)
                    hits += n;
            }
        }
    std::sort(ms.begin(), ms.end());
    auto pct = [&](double p) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * ms.size()))]; };
    std::printf("%s %.3f %.3f %ld\n", name, pct(0.50), pct(0.99), hits);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_search ours|xapian ROUNDS QUERIES [DB]\n");
        return 2;
    }
    std::string mode = argv[1];
    int rounds = std::max(2, std::atoi(argv[2]));
    std::vector<std::string> queries = read_queries(argv[3]);

    if (mode == "ours") {
        init_se(0);
        measure("ours", rounds, queries, [](const std::string &q) -> long {
            result_info *a = nullptr;
            int n = full_text_search(q.c_str(), &a, 0);
            if (a) {
                sort(1, a);
                release_result_info(a);
            }
            return n;
        });
        release_se();
        return 0;
    }
    if (mode == "xapian" && argc == 5) {
        Xapian::Database db(argv[4]);
        std::printf("documents %u\n", db.get_doccount());
        auto run = [&](const std::string &q, Xapian::doccount max) -> long {
            Xapian::QueryParser qp;
            qp.set_stemmer(Xapian::Stem("english"));
            qp.set_stemming_strategy(Xapian::QueryParser::STEM_SOME);
            qp.set_default_op(Xapian::Query::OP_AND);
            qp.set_database(db);
            qp.set_max_expansion(256, Xapian::Query::WILDCARD_LIMIT_MOST_FREQUENT);
            Xapian::Query query = qp.parse_query(q, Xapian::QueryParser::FLAG_DEFAULT | Xapian::QueryParser::FLAG_WILDCARD
                                                        | Xapian::QueryParser::FLAG_PURE_NOT
                                                        | Xapian::QueryParser::FLAG_CJK_NGRAM);
            Xapian::Enquire enquire(db);
            enquire.set_query(query);
            Xapian::MSet mset = enquire.get_mset(0, max);
            std::size_t bytes = 0;
            for (Xapian::MSetIterator it = mset.begin(); it != mset.end(); ++it)
                bytes += it.get_document().get_data().size();
            return static_cast<long>(mset.size()) + static_cast<long>(bytes * 0);
        };
        measure("top10", rounds, queries, [&](const std::string &q) { return run(q, 10); });
        measure("all", rounds, queries, [&](const std::string &q) { return run(q, db.get_doccount()); });
        return 0;
    }
    std::fprintf(stderr, "bench_search: unknown mode\n");
    return 2;
}
