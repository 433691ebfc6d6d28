#include "qvfs_url.h"

namespace qvx::linkbridge {

namespace {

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

bool ends_with_pdf(const std::string &path)
{
    if (path.size() <= 4)
        return false;
    static constexpr char kPdf[] = ".pdf";
    for (std::size_t i = 0; i < 4; ++i) {
        char c = path[path.size() - 4 + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kPdf[i])
            return false;
    }
    return true;
}

} // namespace

std::string percent_decode(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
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
    std::size_t first = text.find(':');
    if (first == std::string::npos || first + 1 == text.size())
        return std::nullopt;
    std::size_t last = text.rfind(':');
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

uint32_t temp_copy_checksum(const std::string &directory_part)
{
    uint32_t h = 37;
    for (char c : directory_part)
        h = h * 38u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c))) + 37u;
    return h;
}

std::string temp_copy_name(const std::string &path)
{
    std::string name = "qvfs_temp";
    std::size_t sep = path.find_last_of("/\\");
    if (sep == std::string::npos)
        return name;
    static constexpr char kHex[] = "0123456789ABCDEF";
    uint32_t h = temp_copy_checksum(path.substr(0, sep + 1));
    for (int shift = 28; shift >= 0; shift -= 4)
        name += kHex[(h >> shift) & 0xF];
    return name + path.substr(sep + 1);
}

std::optional<std::string> mime_type_for(const std::string &path)
{
    if (ends_with_pdf(path))
        return std::string("application/pgx");
    return std::nullopt;
}

std::optional<std::string> combine_qvfs_url(const std::string &base, const std::string &relative)
{
    if (relative.find(':') != std::string::npos)
        return relative;
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= base.size()) {
        std::size_t end = base.find('/', start);
        if (end == std::string::npos)
            end = base.size();
        if (end > start)
            segments.push_back(base.substr(start, end - start));
        start = end + 1;
    }
    if (segments.empty())
        return std::nullopt;
    segments.back() = relative;
    std::string out;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i)
            out += '/';
        out += segments[i];
    }
    return out;
}

std::string canonicalize_qvfs_url(const std::string &url)
{
    return percent_decode(url);
}

} // namespace qvx::linkbridge
