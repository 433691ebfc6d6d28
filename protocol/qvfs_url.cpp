/*
 * The "qvfs:" URL form and what the handler does with a URL apart from its
 * component plumbing. The definitions of qvfs_url.h.
 */
#include "qvfs_url.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace qvx::linkbridge {

namespace {

/* The longest file name the file systems take, in bytes. */
constexpr std::size_t kNameMax = 255;
/* Longer "extensions" of a long name are taken as part of its stem. */
constexpr std::size_t kMaxExtension = 16;

std::string hex_digits(uint64_t value, int digits)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += kHex[(value >> shift) & 0xF];
    return out;
}

/* FNV-1a, 64 bits. */
uint64_t name_hash(const std::string &text)
{
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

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
    name += hex_digits(temp_copy_checksum(path.substr(0, sep + 1)), 8);
    const std::string file = path.substr(sep + 1);
    if (name.size() + file.size() <= kNameMax)
        return name + file;
    /* Too long for one file name: keep the start, a hash of the whole
     * name and the extension (when it is a short one). */
    std::size_t dot = file.rfind('.');
    std::string extension;
    if (dot != std::string::npos && dot > 0 && file.size() - dot <= kMaxExtension)
        extension = file.substr(dot);
    const std::string tag = "~" + hex_digits(name_hash(file), 16);
    std::size_t keep = kNameMax - name.size() - tag.size() - extension.size();
    /* Cut between characters: never inside a UTF-8 sequence. */
    while (keep > 0 && (static_cast<unsigned char>(file[keep]) & 0xC0) == 0x80)
        --keep;
    return name + file.substr(0, keep) + tag + extension;
}

std::string temp_copy_folder(const std::string &package)
{
    std::string full = package;
    char resolved[PATH_MAX];
    if (realpath(package.c_str(), resolved)) {
        full = resolved;
    } else if (!package.empty() && package[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd))
            full = std::string(cwd) + "/" + package;
    }
    return "qvfs_temp_" + hex_digits(name_hash(full), 16);
}

std::optional<std::string> mime_type_for(const std::string &path)
{
    if (is_page_document(path))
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

std::string canonicalize_qvfs_url(const std::string &url) { return percent_decode(url); }

} // namespace qvx::linkbridge
