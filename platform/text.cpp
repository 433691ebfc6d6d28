/*
 * Small text helpers every part of the system uses the same way. The
 * definitions of text.h.
 */
#include "text.h"

namespace qvx::platform {

// Small ASCII helpers. trim and split_runs return views into the caller's text, so their results
// are valid only while that text lives. Case folding changes only the letters A to Z. append_utf8
// writes one to four bytes for each code point.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && is_ascii_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_ascii_space(text.back()))
        text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> split_runs(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = text.find_first_not_of(separators, i);
        if (start == std::string_view::npos)
            break;
        std::size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos)
            end = text.size();
        pieces.push_back(text.substr(start, end - start));
        // i stops on a separator, and the next find_first_not_of skips the whole run. Empty pieces
        // therefore never appear, and trailing separators end in the npos break.
        i = end;
    }
    return pieces;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view ending)
{
    if (text.size() < ending.size())
        return false;
    // Only the last ending.size() characters remain to be compared.
    text.remove_prefix(text.size() - ending.size());
    for (std::size_t i = 0; i < ending.size(); ++i) {
        char a = text[i], b = ending[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

void append_utf8(std::string &out, char32_t cp)
{
    // Invalid values are replaced before the length is chosen, so U+FFFD is encoded in three
    // bytes.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // For U+00E9: 0xE9 >> 6 is 3, giving 0xC3, and 0xE9 & 0x3F is 0x29, giving 0xA9.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        // Code points 0x10000 to 0x10FFFF reach this branch. cp >> 18 is at most 4, so the lead
        // byte is between 0xF0 and 0xF4.
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace qvx::platform
