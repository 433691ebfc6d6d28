/*
 * fuzz_text_files - libFuzzer target: the small text formats the program
 * reads from disk or from a page: a package's ".mounts" side file, the
 * catalogue's "qpk.list", the registry's INI files and "qvfs:" URLs.
 *
 * The first byte picks the format; the rest is the text. Beyond what the
 * sanitizers catch, it checks what each reader promises:
 *  - ".mounts": every line used has a name and a path, neither holding the
 *    separators it was cut at;
 *  - "qpk.list": every line read has a name and a checksum field;
 *  - INI: what was read, written and read again is what was read;
 *  - URL: a URL that is served has both parts; the parts, written back
 *    with "%" and ":" escaped, split into the same parts again.
 */
#include "ini_format.h"
#include "mounts.h"
#include "package_list.h"
#include "qvfs_split.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::string escaped(const std::string &part)
{
    std::string out;
    for (char c : part) {
        if (c == '%')
            out += "%25";
        else if (c == ':')
            out += "%3A";
        else
            out += c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        for (const auto &[name, path] : qvx::fs::parse_mounts(text)) {
            check(!name.empty() && !path.empty());
            check(name.find_first_of("=\r\n") == std::string::npos);
            check(path.find_first_of("=\r\n") == std::string::npos);
        }
        qvx::fs::path_has_mounts(text);
        break;
    case 1: {
        std::istringstream in(text);
        for (const auto &line : qvx::shell::read_package_list(in))
            check(!line.name.empty() && !line.checksum.empty());
        break;
    }
    case 2: {
        QSettings::SettingsMap first, second;
        qvx::platform::ini::parse(QByteArray::fromStdString(text), first);
        qvx::platform::ini::parse(qvx::platform::ini::serialize(first), second);
        check(first == second);
        break;
    }
    case 3:
        if (const auto parts = qvx::platform::split_qvfs_url(text)) {
            check(!parts->package.empty() && !parts->path.empty());
            const auto again = qvx::platform::split_qvfs_url("qvfs:" + escaped(parts->package) + ":" +
                                                             escaped(parts->path));
            check(again && again->package == parts->package && again->path == parts->path);
            qvx::platform::is_page_document(parts->path);
        }
        break;
    }
    return 0;
}
