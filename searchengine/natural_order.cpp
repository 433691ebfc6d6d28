#include "natural_order.h"

#include <cerrno>
#include <cstdlib>

namespace qvx::se {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_num(char c) { return (c >= '0' && c <= '9') || c == '.'; }

std::string without_dots(std::string_view s)
{
    std::string out;
    for (char c : s)
        if (c != '.')
            out.push_back(c);
    return out;
}

/* The integer value of the leading digits, saturated like the standard
 * conversion does on overflow. */
long long value_of(const std::string &digits)
{
    errno = 0;
    long long v = std::strtoll(digits.c_str(), nullptr, 10);
    return v;
}

} // namespace

std::string natural_key(std::string_view text)
{
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

int natural_compare(std::string_view a, std::string_view b)
{
    std::size_t start = 0;
    while (start < a.size() && !is_num(a[start]))
        ++start;
    std::string_view number_a, number_b;
    std::size_t prefix = 0;
    if (start < a.size()) {
        std::size_t end = start;
        while (end < a.size() && is_num(a[end]))
            ++end;
        number_a = a.substr(start, end - start);
        prefix = start;
    }
    if (prefix <= b.size()) {
        std::string_view rest = b.substr(prefix);
        std::size_t end = 0;
        while (end < rest.size() && is_num(rest[end]))
            ++end;
        number_b = rest.substr(0, end);
    }
    std::string na = without_dots(number_a), nb = without_dots(number_b);
    if (!na.empty() && !nb.empty() && na != nb)
        return value_of(na) < value_of(nb) ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace qvx::se
