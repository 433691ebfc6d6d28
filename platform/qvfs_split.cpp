/*
 * Splitting a "qvfs:" URL into package part and path, and the page-document
 * rule (qvfs_split.h).
 */
#include "qvfs_split.h"

#include <string_view>

namespace qvx::platform {

namespace {

// Splits a qvfs URL into a package part and a path, and tests whether a path names a page
// document. hex_value feeds percent_decode. split_qvfs_url finds its separator colon in the raw
// text and only then decodes each part, so an escaped "%3A" can never act as a separator.
// is_page_document stands apart and compares only the last four characters.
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
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
            // "%00" is left as written, so a decoded name never holds a NUL byte. For example,
            // "%2f" gives hi 2 and lo 15, which decodes to the byte 0x2F.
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
    const std::size_t first = url.find(':');
    // first is not npos, so url is not empty and back() is valid. A trailing colon would leave the
    // path part empty.
    if (first == std::string::npos || url.back() == ':')
        return std::nullopt;
    /* The end of the package part: the colon of the first ".qpk:" after the
     * scheme, else the last colon. */
    static constexpr std::string_view kPackageEnd = ".qpk:";
    std::size_t end = std::string::npos;
    for (std::size_t i = first + 1; i + kPackageEnd.size() <= url.size(); ++i) {
        std::size_t k = 0;
        while (k < kPackageEnd.size()) {
            char c = url[i + k];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != kPackageEnd[k])
                break;
            ++k;
        }
        if (k == kPackageEnd.size()) {
            // end is the colon of ".qpk:". In "qvfs:/d/x.qpk:/a:b.htm", first is 4 and the match
            // starts at 9, so end is 13. That gives the package "/d/x.qpk" and the path
            // "/a:b.htm".
            end = i + kPackageEnd.size() - 1;
            break;
        }
    }
    if (end == std::string::npos)
        end = url.rfind(':');
    QvfsUrl parts;
    // With only one colon, rfind finds the same colon as find, so the text after it becomes both
    // parts.
    if (end == first) {
        parts.package = parts.path = percent_decode(url.substr(first + 1));
    } else {
        parts.package = percent_decode(url.substr(first + 1, end - first - 1));
        parts.path = percent_decode(url.substr(end + 1));
    }
    if (parts.package.empty() || parts.path.empty())
        return std::nullopt;
    return parts;
}

bool is_page_document(std::string_view path, ExtensionCase extension_case)
{
    static constexpr std::string_view kExtension = ".pdf";
    // "<=" also rejects a bare ".pdf", since something must come before the extension.
    if (path.size() <= kExtension.size())
        return false;
    const std::string_view tail = path.substr(path.size() - kExtension.size());
    for (std::size_t i = 0; i < kExtension.size(); ++i) {
        char c = tail[i];
        if (extension_case == ExtensionCase::ignored && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kExtension[i])
            return false;
    }
    return true;
}

} // namespace qvx::platform
