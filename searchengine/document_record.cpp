/*
 * Encoding and decoding the stored record of a topic, and the terms and
 * value slots the indexer and the searcher share.
 */
#include "document_record.h"

#include "charset.h"
#include "topic_meta.h"

#include <xapian.h>

#include <cstdio>

namespace qvx::se {

// For example, path a/b.htm, title Intro and level 2 give a/b.htm, NUL, Intro, NUL, 2.
std::string encode_record(const TopicRecord &record)
{
    std::string out = record.topic_path;
    out.push_back('\0');
    out += record.title;
    out.push_back('\0');
    out += std::to_string(record.level);
    return out;
}

TopicRecord decode_record(std::string_view data)
{
    TopicRecord r;
    // Missing separators degrade gracefully: with no NUL only the path is filled, and with one NUL
    // the level stays 0.
    std::size_t a = data.find('\0');
    r.topic_path = data.substr(0, a);
    if (a == std::string_view::npos)
        return r;
    std::size_t b = data.find('\0', a + 1);
    r.title = data.substr(a + 1, b == std::string_view::npos ? std::string_view::npos : b - a - 1);
    if (b != std::string_view::npos)
        r.level = leading_int(data.substr(b + 1));
    return r;
}

std::string fold_case(std::string_view text) { return Xapian::Unicode::tolower(std::string(text)); }

std::string slot_keyword(std::string_view keyword)
{
    std::string k = repair_utf8(keyword);
    // repair_utf8 runs first, so every sequence is whole and the cut below can find a character
    // boundary.
    for (char &c : k)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    if (k.size() > kKeywordCapacity) {
        std::size_t cut = kKeywordCapacity;
        // Backs off over continuation bytes until k[cut] starts a character. For a 3-byte
        // character at bytes 254..256, cut moves from 255 to 254 and the whole character goes.
        while (cut > 0 && (static_cast<unsigned char>(k[cut]) & 0xC0) == 0x80)
            --cut;
        k.resize(cut);
    }
    return k;
}

std::string keyword_term(std::string_view keyword)
{
    std::string folded = fold_case(keyword);
    if (folded.size() <= 200)
        return "K" + folded;
    // A folded keyword over 200 bytes keeps its first 180 bytes plus '#' and a 16-digit FNV-1a
    // hash, 198 bytes with the K, so long keywords with a shared start stay apart.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : folded) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return "K" + folded.substr(0, 180) + "#" + hex;
}

} // namespace qvx::se

namespace qvx::se {

std::string anchor_term_prefix(std::string_view keyword)
{
    // Built from keyword_term, so long keywords hash the same way. The 0x01 byte ends the keyword,
    // which keeps "Aab\x01" from being a prefix of the anchor terms of "abc".
    std::string term = keyword_term(keyword);
    term[0] = 'A';
    term.push_back('\x01');
    return term;
}

} // namespace qvx::se
