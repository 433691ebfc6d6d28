#include "common.h"

#include "format.h"
#include "qvx_fs_open.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qpk {

namespace fs = qvx::fs;

namespace {
const char *g_command = "";

void vmessage(const char *kind, const char *format, va_list args)
{
    std::fprintf(stderr, "qpk %s: %s", g_command, kind);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}
} // namespace

void set_command_name(const char *name) { g_command = name; }
const char *command_name() { return g_command; }

bool Arguments::has(std::string_view long_flag) const
{
    for (const std::string &f : long_flags)
        if (f == long_flag)
            return true;
    return false;
}

std::optional<int> parse_arguments(int argc, char **argv, const CommandSyntax &syntax, Arguments &out)
{
    auto usage_error = [&](const std::string &what) {
        std::fprintf(stderr, "qpk %s: %s\nusage: qpk %s\n(\"qpk %s --help\" says more)\n", g_command,
                     what.c_str(), syntax.usage, g_command);
        return std::optional<int>(kExitUsage);
    };
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (!options_end && a == "--") {
            options_end = true;
        } else if (!options_end && (a == "--help" || a == "-h")) {
            std::printf("usage: qpk %s\n%s", syntax.usage, syntax.text);
            return kExitOk;
        } else if (!options_end && a.size() > 2 && a.substr(0, 2) == "--") {
            std::string_view name = a.substr(2);
            bool known = false;
            for (std::string_view f : syntax.long_flags)
                known = known || f == name;
            if (!known)
                return usage_error("unknown option " + std::string(a));
            out.long_flags.emplace_back(name);
        } else if (!options_end && a.size() > 1 && a[0] == '-') {
            for (char f : a.substr(1)) {
                if (syntax.flags.find(f) == std::string_view::npos)
                    return usage_error(std::string("unknown option -") + f);
                out.flags += f;
            }
        } else {
            out.operands.emplace_back(a);
        }
    }
    if (out.operands.size() < syntax.min_operands)
        return usage_error("missing operand");
    if (out.operands.size() > syntax.max_operands)
        return usage_error("too many operands");
    return std::nullopt;
}

void error(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vmessage("", format, args);
    va_end(args);
}

void warning(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vmessage("warning: ", format, args);
    va_end(args);
}

bool write_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

std::string printable(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char ch : bytes) {
        if (ch < 0x20 || ch == 0x7f) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", ch);
            out += esc;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

const char *describe_code(int code)
{
    switch (code) {
    case QVX_FS_E_OPEN: return "the package cannot be opened";
    case QVX_FS_E_INIT: return "a new package could not be laid down";
    case QVX_FS_E_NOMEM: return "out of memory";
    case QVX_FS_E_PATH: return "the path cannot be walked";
    case QVX_FS_E_EXISTS: return "the name exists already";
    case QVX_FS_E_MKDIR: return "the directory could not be created (package full or read-only)";
    case QVX_FS_E_NOSPACE: return "no free inode or block";
    case QVX_FS_E_GROW: return "the file could not grow (package full, file too large, or package read-only)";
    case QVX_FS_E_MKFIL: return "the file could not be created (package full or read-only)";
    case QVX_FS_E_NAMETOOLONG: return "a name is longer than 254 bytes";
    default: return "unknown failure";
    }
}

int lock_wait_ms()
{
    const char *set = std::getenv("QPK_LOCK_WAIT_MS");
    if (set && *set) {
        char *end = nullptr;
        const long ms = std::strtol(set, &end, 10);
        if (*end == '\0' && ms >= 0 && ms <= INT_MAX)
            return static_cast<int>(ms);
    }
    return 10000;
}

Package open_locked(const std::string &path, Access access, Mounts mounts)
{
    std::string spelling = path;
    if (mounts == Mounts::kFollow) {
        // Only a package opened by its absolute path reads its side file.
        std::error_code ec;
        std::filesystem::path abs = std::filesystem::absolute(path, ec);
        if (!ec)
            spelling = abs.lexically_normal().string();
    }
    fs::OpenMode mode;
    mode.write = access == Access::kUpdate;
    mode.create = false;
    mode.mounts = mounts == Mounts::kFollow;
    mode.lock_wait_ms = lock_wait_ms();
    fs::OpenResult why = fs::OpenResult::kFailed;
    Package package(fs::open_package(spelling.c_str(), mode, &why));
    if (!package)
        error("%s: %s", path.c_str(), fs::open_result_text(why));
    return package;
}

bool hold_for_reading(const std::string &path, Package &held)
{
    fs::OpenMode mode;
    mode.mounts = false;
    mode.lock_wait_ms = lock_wait_ms();
    fs::OpenResult why = fs::OpenResult::kFailed;
    held.reset(fs::open_package(path.c_str(), mode, &why));
    if (held || why == fs::OpenResult::kNotPackage)
        return true;
    error("%s: %s", path.c_str(), fs::open_result_text(why));
    return false;
}

std::string header_damage(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    struct stat st;
    unsigned char head[fs::kHeaderSize];
    const bool read = ::fstat(fd, &st) == 0 && ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head);
    ::close(fd);
    if (!read)
        return "not a package";
    fs::Layout layout{fs::get_le32(head + 12), fs::get_le32(head + 28), fs::get_le32(head + 32)};
    if (!layout.usable())
        return "damaged package: unusable block size or counts in its header";
    if (st.st_size < layout.data_area())
        return "damaged package: shorter than its bitmaps and inode table";
    return std::string();
}

Package open_existing(const std::string &path, Access access, Mounts mounts)
{
    Package package = open_locked(path, access, mounts);
    if (!package)
        return nullptr;
    // Judged while the package is held: nobody changes it meanwhile.
    const std::string damage = header_damage(path);
    if (!damage.empty()) {
        error("%s: %s", path.c_str(), damage.c_str());
        return nullptr;
    }
    return package;
}

std::string child_path(const std::string &parent, std::string_view name)
{
    std::string out = parent;
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

std::string normal_path(std::string_view path)
{
    std::string out;
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && (path[i] == '/' || path[i] == '\\'))
            ++i;
        size_t start = i;
        while (i < path.size() && path[i] != '/' && path[i] != '\\')
            ++i;
        if (i > start) {
            out += '/';
            out.append(path.substr(start, i - start));
        }
    }
    return out.empty() ? "/" : out;
}

bool valid_name(std::string_view name)
{
    if (name.empty() || name.size() > static_cast<size_t>(fs::kMaxName) || name == "." || name == "..")
        return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::vector<std::string> list_directory(qvx_fs_file dir)
{
    std::vector<std::string> names;
    char buffer[256];
    // Enumeration ends by the directory's size and always moves forward, so
    // it ends even on a damaged directory.
    for (int n = qvx_fs_file_first(dir, buffer, sizeof buffer); n > 0;
         n = qvx_fs_file_next(dir, buffer, sizeof buffer))
        names.emplace_back(buffer, strnlen(buffer, sizeof buffer));
    return names;
}

Stat stat_of(qvx_fs_file file)
{
    qvx_fs_stat st{};
    qvx_fs_file_info(file, &st);
    return Stat{st.size, st.kind == fs::kDirectory};
}

File open_in_package(qvx_fs_package package, const std::string &path)
{
    File file(qvx_fs_file_open(package, path.c_str()));
    if (!file)
        error("%s: not found in the package", printable(path).c_str());
    return file;
}

} // namespace qpk
