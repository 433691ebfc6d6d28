/*
 * Splitting a "qvfs:" URL into package part and path, and the page-document
 * rule (qvfs_split.h).
 */
#include "qvfs_split.h"

namespace qvx::linkbridge {

namespace {

// Value of one hex digit of either case, or -1 for any other character; percent_decode takes -1 as
// a malformed escape.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string percent_decode(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound needs both digits present: a trailing "%4" or a lone "%" is copied as it
        // stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
            // Both digits must be hex, and (hi | lo) is zero only for "%00", which is kept.
            // Example: "%41" becomes 'A', while "%4G" keeps '%' and goes on with '4'.
            if (hi >= 0 && lo >= 0 && (hi | lo) != 0) {
                out += static_cast<char>(hi << 4 | lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::optional<QvfsUrl> split_qvfs_url(const std::string &url)
{
    std::string text = percent_decode(url);
    // Example: "qvfs:p.qpk:/a.htm" has its first colon at 4 and its last at 10, giving package
    // "p.qpk" and path "/a.htm".
    std::size_t first = text.find(':');
    if (first == std::string::npos || first + 1 == text.size())
        return std::nullopt;
    std::size_t last = text.rfind(':');
    // A URL ending in its last colon would leave an empty path.
    if (last + 1 == text.size())
        return std::nullopt;
    QvfsUrl parts;
    if (first == last) {
        parts.package = parts.path = text.substr(first + 1);
    } else {
        parts.package = text.substr(first + 1, last - first - 1);
        parts.path = text.substr(last + 1);
    }
    if (parts.package.empty() || parts.path.empty())
        return std::nullopt;
    return parts;
}

bool is_page_document(std::string_view path, ExtensionCase extension_case)
{
    static constexpr std::string_view kExtension = ".pdf";
    // A path of four bytes or fewer is refused, so ".pdf" alone is no page document: something
    // must come before the extension.
    if (path.size() <= kExtension.size())
        return false;
    const std::string_view tail = path.substr(path.size() - kExtension.size());
    for (std::size_t i = 0; i < kExtension.size(); ++i) {
        char c = tail[i];
        // Only exact mode leaves upper-case letters alone, so ".PDF" passes only when case is
        // ignored.
        if (extension_case == ExtensionCase::ignored && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kExtension[i])
            return false;
    }
    return true;
}

} // namespace qvx::linkbridge
