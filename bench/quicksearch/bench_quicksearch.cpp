// Timing program of bench/quicksearch/run (not a test): the quick search's
// keyword ranking over 100,000 generated keywords in 20 sets, against a
// plain in-process substring scan over the same keys, interleaved query by
// query; then, when QVX_INDEX_STORE names a store with indexes, the whole
// quick search over it (keywords with their places, full-text hits).
//
//   bench_quicksearch ROUNDS
//
// Each query is typed one character at a time, as a user types it; every
// prefix of two or more characters is one keystroke. Prints lines of
// "name value..." for the run script.
#include "quick_rank.h"
#include "quick_search.h"
#include "qvx_se.h"
#include "qvx_se_quick.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kSets = 20;
constexpr int kPerSet = 5000;
constexpr std::size_t kRows = 12;

const char *kTyped[] = {"join",   "push_back",  "unqiue_ptr", "vectr", "os.path",     "Thread",      "getattr",
                        "定时器", "寄存器配置", "readlines",  "zzqx",  "string_view", "QueueHandler"};

/* The n-th keyword of set s: dotted and scoped names, words, CJK. */
std::string keyword(int s, int n)
{
    static const char *mod[] = {"os", "sys", "asyncio", "threading", "json", "std", "boost", "qt", "logging", "io"};
    static const char *cls[] = {"Path",    "Thread", "Queue", "vector", "string",
                                "Handler", "Reader", "map",   "Lock",   "Pool"};
    static const char *fn[] = {"join",      "push_back", "get",        "read",        "write",
                               "close",     "open",      "find",       "reset",       "split",
                               "readlines", "getattr",   "unique_ptr", "string_view", "emplace"};
    static const char *cjk[] = {"定时器", "中断", "串口", "时钟", "寄存器", "引脚", "总线", "配置"};
    const int a = n % 10, b = (n / 10) % 10, c = (n / 100) % 15;
    switch (n % 5) {
    case 0:
        return std::string(mod[a]) + "." + cls[b] + "." + fn[c] + std::to_string(s * kPerSet + n);
    case 1:
        return std::string(mod[a]) + "::" + cls[b] + "::" + fn[c] + "_" + std::to_string(n);
    case 2:
        return std::string(cls[b]) + fn[c] + std::to_string(n) + " (set " + std::to_string(s) + ")";
    case 3:
        return std::string(cjk[n % 8]) + cjk[(n / 8) % 8] + std::to_string(n);
    default:
        return std::string(fn[c]) + "_" + mod[a] + "_" + std::to_string(s) + "_" + std::to_string(n);
    }
}

double ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

std::vector<std::string> keystrokes()
{
    std::vector<std::string> out;
    for (const char *t : kTyped) {
        const std::u32string cps = qvx::quick::code_points(t);
        std::string typed;
        for (std::size_t i = 0; i < cps.size(); ++i) {
            std::string one;
            char32_t c = cps[i];
            if (c < 0x80) {
                one.push_back(static_cast<char>(c));
            } else if (c < 0x800) {
                one.push_back(static_cast<char>(0xC0 | (c >> 6)));
                one.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else {
                one.push_back(static_cast<char>(0xE0 | (c >> 12)));
                one.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                one.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
            typed += one;
            if (i >= 1)
                out.push_back(typed);
        }
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    auto fold = [](std::string_view t) { return qvx::se::intree::fold_keyword(t); };
    qvx::quick::KeywordCatalog catalog(fold);
    std::vector<std::string> reference; /* the same keys, folded, one string each */
    for (int s = 0; s < kSets; ++s) {
        std::vector<std::string> keys;
        for (int n = 0; n < kPerSet; ++n)
            keys.push_back(keyword(s, n));
        catalog.add_set(keys);
        for (const std::string &k : keys)
            reference.push_back(fold(k));
    }
    std::printf("keywords %zu\n", catalog.size());
    std::printf("memory %zu %zu\n", catalog.memory_bytes(), catalog.key_bytes());

    const std::vector<std::string> typed = keystrokes();
    std::vector<double> ours_all;
    volatile std::size_t sink = 0;
    for (int r = 0; r < rounds; ++r) {
        double ours = 0, ref = 0;
        for (const std::string &q : typed) {
            auto a = std::chrono::steady_clock::now();
            sink = sink + catalog.rank(q, kRows).size();
            auto b = std::chrono::steady_clock::now();
            /* the reference: every key that holds the folded text */
            const std::string fq = fold(q);
            std::vector<std::uint32_t> found;
            for (std::size_t i = 0; i < reference.size(); ++i)
                if (reference[i].find(fq) != std::string::npos)
                    found.push_back(static_cast<std::uint32_t>(i));
            sink = sink + found.size();
            auto c = std::chrono::steady_clock::now();
            ours += ms(a, b);
            ref += ms(b, c);
            ours_all.push_back(ms(a, b));
        }
        std::printf("round %.3f %.3f\n", ours, ref);
    }
    /* the slowest keystrokes of the last round, to see where time goes */
    std::vector<std::pair<double, std::string>> last;
    for (std::size_t i = 0; i < typed.size(); ++i)
        last.emplace_back(ours_all[ours_all.size() - typed.size() + i], typed[i]);
    std::sort(last.rbegin(), last.rend());
    for (std::size_t i = 0; i < 5 && i < last.size(); ++i)
        std::printf("slowest %.3f %s\n", last[i].first, last[i].second.c_str());
    std::printf("keystrokes %zu p50 %.3f p99 %.3f\n", typed.size(), percentile(ours_all, 0.5),
                percentile(ours_all, 0.99));

    /* the whole quick search over a real store, when there is one */
    const char *store = std::getenv("QVX_INDEX_STORE");
    if (store && *store) {
        init_se(0);
        auto index = qvx::quick::QuickIndex::load();
        if (index->catalog().size() > 0) {
            std::vector<double> keywords, text;
            for (int r = 0; r < rounds; ++r)
                for (const std::string &q : typed) {
                    const qvx::quick::Scope scope = index->scope(q);
                    auto a = std::chrono::steady_clock::now();
                    sink = sink + index->keywords(scope, kRows).size();
                    auto b = std::chrono::steady_clock::now();
                    sink = sink + index->full_text(scope, 8, 0).size();
                    auto c = std::chrono::steady_clock::now();
                    keywords.push_back(ms(a, b));
                    text.push_back(ms(b, c));
                }
            std::printf("store %zu %zu keywords-p50 %.3f keywords-p99 %.3f text-p50 %.3f text-p99 %.3f\n",
                        index->sets().size(), index->catalog().size(), percentile(keywords, 0.5),
                        percentile(keywords, 0.99), percentile(text, 0.5), percentile(text, 0.99));
        }
        release_se();
    }
    return sink == 0 ? 1 : 0;
}
