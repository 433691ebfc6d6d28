/*
 * MD5 against the test suite of RFC 1321 and across block boundaries.
 */
#include "md5.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using qvx::shell::Md5;
using qvx::shell::md5_file;
using qvx::shell::md5_hex;

// Checks md5_hex against fixed text and digest pairs, then against a million-byte input that spans
// many 64-byte blocks.
TEST(Md5, Rfc1321Suite)
{
    struct Case {
        const char *text;
        const char *digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.digest, md5_hex(c.text)) << '"' << c.text << '"';
    EXPECT_EQ("7707d6ae4e027c70eea2a935c2296f21", md5_hex(std::string(1000000, 'a')));
}

TEST(Md5, PiecesGiveTheSameDigestAsTheWhole)
{
    std::string data;
    for (int i = 0; i < 300; ++i)
        data.push_back(static_cast<char>(i * 7 + 3));
    // The lengths sit on padding edges: 55 bytes leave room for the 8-byte length in one block, 56
    // force a second block, and 63, 64, 65 and 120 straddle block ends.
    for (std::size_t len : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 300}) {
        std::string whole = md5_hex(std::string_view(data).substr(0, len));
        // None of 1, 3 or 63 lines up with a block; 65 crosses every boundary. std::min shortens
        // the last piece so no update reads past len.
        for (std::size_t split : {1, 3, 63, 64, 65}) {
            Md5 md5;
            for (std::size_t at = 0; at < len; at += split)
                md5.update(data.data() + at, std::min(split, len - at));
            EXPECT_EQ(whole, md5.hex_digest()) << len << "/" << split;
        }
    }
    // Expects hex_digest to reset the object, so "abc" after an earlier "abc" digests as "abc"
    // alone, not "abcabc".
    Md5 reused;
    reused.update("abc");
    reused.hex_digest();
    reused.update("abc");
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", reused.hex_digest()) << "starts over after a digest";
}

TEST(Md5, Files)
{
    qvx::test::TempDir dir;
    // The size is not a multiple of 64, since 3 MiB plus 17 leaves 17 bytes in the last block.
    std::string big(3 * 1024 * 1024 + 17, 'q');
    std::ofstream(dir / "f", std::ios::binary) << big;
    EXPECT_EQ(md5_hex(big), md5_file(dir / "f"));
    // md5_file signals failure with std::nullopt, both for a missing path and for a directory.
    EXPECT_EQ(std::nullopt, md5_file(dir / "missing"));
    EXPECT_EQ(std::nullopt, md5_file(dir.path().string())); /* a directory cannot be read */
}

} // namespace
