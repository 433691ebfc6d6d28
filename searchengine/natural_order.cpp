/*
 * Natural order for titles and names: the sort key (trimmed, ASCII letters
 * in lower case) and a comparison in which runs of digits compare as
 * numbers.
 */
#include "natural_order.h"

#include "text.h"

namespace qvx::se {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

} // namespace

std::string natural_key(std::string_view text)
{
    std::string out(qvx::platform::trim(text));
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

int natural_compare(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = is_digit(a[i]), db = is_digit(b[j]);
        if (da && db) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && is_digit(a[ei]))
                ++ei;
            while (ej < b.size() && is_digit(b[ej]))
                ++ej;
            /* the value: the run without its leading zeros, longer is larger */
            std::size_t zi = i, zj = j;
            while (zi + 1 < ei && a[zi] == '0')
                ++zi;
            while (zj + 1 < ej && b[zj] == '0')
                ++zj;
            const std::size_t li = ei - zi, lj = ej - zj;
            if (li != lj)
                return li < lj ? -1 : 1;
            if (int c = a.substr(zi, li).compare(b.substr(zj, lj)); c != 0)
                return sign(c);
            if (ei - i != ej - j)
                return ei - i < ej - j ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        /* a run of digits ranks as its first digit does against any other byte */
        const unsigned char ca = da ? '0' : static_cast<unsigned char>(a[i]);
        const unsigned char cb = db ? '0' : static_cast<unsigned char>(b[j]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

int natural_text_compare(std::string_view a, std::string_view b)
{
    if (int c = natural_compare(natural_key(a), natural_key(b)); c != 0)
        return c;
    return sign(a.compare(b));
}

} // namespace qvx::se
