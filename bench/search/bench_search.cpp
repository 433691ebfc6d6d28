// Timing program of bench/search/run (not a test).
//
//   bench_search ROUNDS QUERIES DB
//
// Runs the queries through libqvx_se (the store is $QVX_INDEX_STORE):
// full_text_search, sort (1), release, as the viewer's search worker does,
// every hit returned; and the same queries straight on the Xapian database
// DB the way the quest tool runs them (a query parser with the English
// stemmer, the same flags and default AND): the best 10 hits with their
// document data ("top10"), and every hit with its data ("all"), which is
// the work the engine does.
//
// The first search of each side is timed on its own: ours opens the store
// and loads every topic table, Xapian's opens the database. Then ROUNDS
// rounds; in each, every query runs once on each side, the three sides in
// turn query by query (the order rotating from round to round), so a
// disturbance hits all of them alike.
//
// Prints:
//   first <ours ms> <xapian ms>
//   <side> <p50 ms> <p99 ms> <hits of one round>      (ours, top10, all)
//   ratio-<side> <median> <min> <max>                 (ours / side, per round)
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

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

struct Side {
    const char *name;
    std::function<long(const std::string &)> run; /* returns the hit count */
    std::vector<double> per_query_ms;
    std::vector<double> per_round_ms;
    long hits = 0;
};

double time_ms(const std::function<void()> &f)
{
    auto start = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_search ROUNDS QUERIES DB\n");
        return 2;
    }
    int rounds = std::max(1, std::atoi(argv[1]));
    std::vector<std::string> queries = read_queries(argv[2]);
    if (queries.empty()) {
        std::fprintf(stderr, "bench_search: no queries in %s\n", argv[2]);
        return 2;
    }

    auto ours = [](const std::string &q) -> long {
        result_info *a = nullptr;
        int n = full_text_search(q.c_str(), &a, 0);
        if (a) {
            sort(1, a);
            release_result_info(a);
        }
        return n;
    };
    Xapian::Database db;
    auto xapian = [&](const std::string &q, Xapian::doccount max) -> long {
        Xapian::QueryParser qp;
        qp.set_stemmer(Xapian::Stem("english"));
        qp.set_stemming_strategy(Xapian::QueryParser::STEM_SOME);
        qp.set_default_op(Xapian::Query::OP_AND);
        qp.set_database(db);
        qp.set_max_expansion(256, Xapian::Query::WILDCARD_LIMIT_MOST_FREQUENT);
        Xapian::Query query = qp.parse_query(q,
                                             Xapian::QueryParser::FLAG_DEFAULT | Xapian::QueryParser::FLAG_WILDCARD |
                                                 Xapian::QueryParser::FLAG_PURE_NOT |
                                                 Xapian::QueryParser::FLAG_CJK_NGRAM);
        Xapian::Enquire enquire(db);
        enquire.set_query(query);
        Xapian::MSet mset = enquire.get_mset(0, max);
        std::size_t bytes = 0;
        for (Xapian::MSetIterator it = mset.begin(); it != mset.end(); ++it)
            bytes += it.get_document().get_data().size();
        return static_cast<long>(mset.size()) + static_cast<long>(bytes * 0);
    };

    /* the first search of each side, opening included */
    init_se(0);
    double first_ours = time_ms([&] { ours(queries[0]); });
    double first_xapian = time_ms([&] {
        db = Xapian::Database(argv[3]);
        xapian(queries[0], 10);
    });
    std::printf("documents %u\n", db.get_doccount());
    std::printf("first %.3f %.3f\n", first_ours, first_xapian);

    std::vector<Side> sides = {
        {"ours", ours, {}, {}, 0},
        {"top10", [&](const std::string &q) { return xapian(q, 10); }, {}, {}, 0},
        {"all", [&](const std::string &q) { return xapian(q, db.get_doccount()); }, {}, {}, 0},
    };
    for (int r = 0; r < rounds; ++r) {
        for (Side &s : sides)
            s.per_round_ms.push_back(0);
        for (const std::string &q : queries)
            for (std::size_t k = 0; k < sides.size(); ++k) {
                Side &s = sides[(k + static_cast<std::size_t>(r)) % sides.size()];
                long n = 0;
                double t = time_ms([&] { n = s.run(q); });
                s.per_query_ms.push_back(t);
                s.per_round_ms.back() += t;
                if (r == 0)
                    s.hits += n;
            }
    }
    for (const Side &s : sides)
        std::printf("%s %.3f %.3f %ld\n", s.name, percentile(s.per_query_ms, 0.50), percentile(s.per_query_ms, 0.99),
                    s.hits);
    for (std::size_t k = 1; k < sides.size(); ++k) {
        std::vector<double> ratio;
        for (int r = 0; r < rounds; ++r)
            ratio.push_back(sides[0].per_round_ms[r] / sides[k].per_round_ms[r]);
        std::sort(ratio.begin(), ratio.end());
        std::printf("ratio-%s %.3f %.3f %.3f\n", sides[k].name, percentile(ratio, 0.5), ratio.front(), ratio.back());
    }
    release_se();
    return 0;
}
