// Inflating the compressed files of imported documentation: a stream that
// inflates far past its bound stops at the bound (counted by the inflater
// itself) and never hands on more than the bound; damaged streams are told
// apart from whole ones.
#include "inflate.h"
#include "zlib_bomb.h"

#include <gtest/gtest.h>

using qpk::Inflated;
using qpk::Wrapper;

TEST(Inflate, StopsAtItsBoundAndTellsWholeFromDamaged)
{
    constexpr std::size_t kBound = 4u << 20, kPiece = 64u << 10;
    const std::string bomb = qvx::test::zlib_of_zeros(std::size_t(256) << 20); // 256 MiB of zeros
    ASSERT_LT(bomb.size(), 512u << 10);
    const std::string small = qvx::test::zlib_of_zeros(1000);
    std::string damaged = small;
    damaged[2] = static_cast<char>(damaged[2] ^ 0x7f);
    const struct {
        const char *what;
        std::string stream;
        Inflated outcome;
        std::size_t most; // bytes the inflater may count
    } cases[] = {
        {"bomb", bomb, Inflated::kTooLarge, kBound + kPiece},
        {"whole", small, Inflated::kWhole, 1000},
        {"cut short", small.substr(0, small.size() - 4), Inflated::kDamaged, 1000},
        {"damaged", damaged, Inflated::kDamaged, 1000},
        {"no stream at all", "plain text", Inflated::kDamaged, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t handed = 0, counted = 0;
        const Inflated outcome = qpk::inflate_each(
            c.stream, Wrapper::kZlib, kBound, [&](std::string_view piece) { handed += piece.size(); }, &counted);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_LE(counted, c.most);
        EXPECT_LE(handed, kBound);
        if (c.outcome == Inflated::kWhole) {
            EXPECT_EQ(handed, counted);
        }
    }
}
