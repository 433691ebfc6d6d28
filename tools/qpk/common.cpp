/*
 * What the qpk commands share: argument parsing, messages, opening packages
 * safely and package paths. The definitions of common.h.
 */
#include "common.h"

#include "format.h"
#include "qvx_fs_open.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qpk {

namespace fs = qvx::fs;

namespace {
// The command name used in every message and usage line; only the pointer is kept, so the string
// passed to set_command_name must stay alive.
const char *g_command = "";

void vmessage(const char *kind, const char *format, va_list args)
{
    // With command "rm", error("x: %s", "gone") prints "qpk rm: x: gone"; warning inserts
    // "warning: " after the command name.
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

// The scan does not stop at the first match, so the last one given wins: "--store a --store b"
// yields "b".
const std::string *Arguments::value(std::string_view name) const
{
    const std::string *found = nullptr;
    for (const auto &[option, given] : values)
        if (option == name)
            found = &given;
    return found;
}

std::optional<int> parse_arguments(int argc, char **argv, const CommandSyntax &syntax, Arguments &out)
{
    // Prints the reason, the usage line and a pointer to --help on standard error, then makes the
    // command exit 2.
    auto usage_error = [&](const std::string &what) {
        std::fprintf(stderr, "qpk %s: %s\nusage: qpk %s\n(\"qpk %s --help\" says more)\n", g_command, what.c_str(),
                     syntax.usage, g_command);
        return std::optional<int>(kExitUsage);
    };
    // Long options are numbered from kLongBase in the order: "help", the
    // flags, the options with a value. getopt_long keeps pointers into
    // `names`, which therefore lives until the parse ends.
    constexpr int kLongBase = 256;
    std::vector<std::string> names{"help"};
    for (std::string_view f : syntax.long_flags)
        names.emplace_back(f);
    for (std::string_view v : syntax.long_values)
        names.emplace_back(v);
    // With long_flags {"sync"} and long_values {"store"}: help is 256, sync 257, store 258, and
    // first_value is 2.
    const size_t first_value = 1 + syntax.long_flags.size();
    std::vector<option> longopts;
    for (size_t i = 0; i < names.size(); ++i)
        longopts.push_back(option{names[i].c_str(), i >= first_value ? required_argument : no_argument, nullptr,
                                  kLongBase + static_cast<int>(i)});
    // getopt_long stops at this all-zero entry.
    longopts.push_back(option{nullptr, 0, nullptr, 0});
    // "-": operands come back in place as option 1, whatever POSIXLY_CORRECT
    // says; ":": a missing value is reported as ':'.
    std::string shortopts = "-:h" + std::string(syntax.flags);

    ::opterr = 0;
    ::optind = 0; // a full reset of getopt's state
    int opt;
    while ((opt = ::getopt_long(argc, argv, shortopts.c_str(), longopts.data(), nullptr)) != -1) {
        // Operands mixed among options are kept in the order they were given.
        if (opt == 1) {
            out.operands.emplace_back(::optarg);
        } else if (opt == 'h' || opt == kLongBase) {
            std::printf("usage: qpk %s\n%s", syntax.usage, syntax.text);
            return kExitOk;
        } else if (opt > kLongBase) {
            const std::string &name = names[static_cast<size_t>(opt - kLongBase)];
            // Indices from first_value on are options with a value, lower ones are long flags; a
            // flag given twice is stored twice.
            if (static_cast<size_t>(opt - kLongBase) >= first_value)
                out.values.emplace_back(name, ::optarg);
            else
                out.long_flags.push_back(name);
        } else if (opt == ':') {
            // argv[optind - 1] is the option as typed, so "--store" without a value names itself
            // in the message.
            return usage_error(std::string(argv[::optind - 1]) + " needs a value");
        } else if (opt == '?') {
            std::string_view given = argv[::optind - 1];
            // getopt_long reports a long flag given as "--sync=x" with optopt set to that flag's
            // number.
            if (::optopt >= kLongBase)
                return usage_error("option --" + names[static_cast<size_t>(::optopt - kLongBase)] + " takes no value");
            if (::optopt != 0)
                return usage_error(std::string("unknown option -") + static_cast<char>(::optopt));
            // An unmatched "--" word that still prefixes some name must have matched several:
            // "--s" against sync and store is ambiguous. Only the text up to "=" is compared.
            if (given.substr(0, 2) == "--" && std::find_if(names.begin(), names.end(), [&](const std::string &n) {
                                                  return n.rfind(given.substr(2, given.find('=') - 2), 0) == 0;
                                              }) != names.end())
                return usage_error("ambiguous option " + std::string(given));
            return usage_error("unknown option " + std::string(given));
        } else {
            // Every remaining code is a one-letter flag from shortopts, appended in the order
            // given.
            out.flags += static_cast<char>(opt);
        }
    }
    // getopt stops at "--" and leaves optind on the first word after it; those words are taken as
    // operands whatever they look like.
    for (int i = ::optind; i < argc; ++i) // after "--"
        out.operands.emplace_back(argv[i]);
    // Counts are checked only after all options are parsed, so an unknown option is reported
    // before a missing operand.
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

std::string printable(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char ch : bytes) {
        // Bytes 0x00 to 0x1f and 0x7f are escaped, so a tab becomes "\x09"; bytes 0x80 and up pass
        // unchanged, so UTF-8 names stay readable.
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

// Any code not listed reads "unknown failure".
const char *describe_code(int code)
{
    switch (code) {
    case QVX_FS_E_OPEN:
        return "the package cannot be opened";
    case QVX_FS_E_INIT:
        return "a new package could not be laid down";
    case QVX_FS_E_NOMEM:
        return "out of memory";
    case QVX_FS_E_PATH:
        return "the path cannot be walked";
    case QVX_FS_E_EXISTS:
        return "the name exists already";
    case QVX_FS_E_MKDIR:
        return "the directory could not be created (package full or read-only)";
    case QVX_FS_E_NOSPACE:
        return "no free inode or block";
    case QVX_FS_E_GROW:
        return "the file could not grow (package full, file too large, or package read-only)";
    case QVX_FS_E_MKFIL:
        return "the file could not be created (package full or read-only)";
    case QVX_FS_E_NAMETOOLONG:
        return "a name is longer than 254 bytes";
    default:
        return "unknown failure";
    }
}

int lock_wait_ms()
{
    const char *set = std::getenv("QPK_LOCK_WAIT_MS");
    if (set && *set) {
        char *end = nullptr;
        const long ms = std::strtol(set, &end, 10);
        // Only a whole decimal number from 0 to INT_MAX is taken: "5000" gives 5000, while "",
        // "5s" or "-1" fall back to 10000.
        if (*end == '\0' && ms >= 0 && ms <= INT_MAX)
            return static_cast<int>(ms);
    }
    return 10000;
}

Package open_locked(const std::string &path, Access access, Mounts mounts)
{
    std::string spelling = path;
    // If absolute fails, the path is opened as given.
    if (mounts == Mounts::kFollow) {
        // Only a package opened by its absolute path reads its side file.
        std::error_code ec;
        std::filesystem::path abs = std::filesystem::absolute(path, ec);
        if (!ec)
            spelling = abs.lexically_normal().string();
    }
    fs::OpenMode mode;
    // Write access only for kUpdate, never create, and mounts only with kFollow.
    mode.write = access == Access::kUpdate;
    mode.create = false;
    mode.mounts = mounts == Mounts::kFollow;
    mode.lock_wait_ms = lock_wait_ms();
    fs::OpenResult why = fs::OpenResult::kFailed;
    Package package(fs::open_package(spelling.c_str(), mode, &why));
    // Messages name the path as the user gave it, not the absolute spelling that was opened.
    if (!package && why == fs::OpenResult::kForeignJournal)
        error("%s: not opened for writing: its journal %s-journal is not trusted (a link, not a regular file, another "
              "user's, or writable by others); remove it if it is not yours",
              path.c_str(), path.c_str());
    else if (!package)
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
    // A separate read-only descriptor, closed before the header is judged.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    struct stat st;
    unsigned char head[fs::kHeaderSize];
    // A failed fstat or a read of fewer than kHeaderSize bytes, as from a file shorter than a
    // header, ends in "not a package".
    const bool read = ::fstat(fd, &st) == 0 && ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head);
    ::close(fd);
    if (!read)
        return "not a package";
    // Three little-endian 32-bit fields at offsets 12, 28 and 32 feed the layout; usable() and
    // data_area() judge them.
    fs::Layout layout{fs::get_le32(head + 12), fs::get_le32(head + 28), fs::get_le32(head + 32)};
    if (!layout.usable())
        return "damaged package: unusable block size or counts in its header";
    // A file shorter than the layout's data area offset is damaged; a longer one passes, whatever
    // its data holds.
    if (st.st_size < layout.data_area())
        return "damaged package: shorter than its bitmaps and inode table";
    return std::string();
}

Package open_existing(const std::string &path, Access access, Mounts mounts)
{
    // A failed open has already printed its reason, so only null is passed on.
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
    // "/" with "a" gives "/a", "/d" with "a" gives "/d/a", and an empty parent gives "/a".
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

std::string normal_path(std::string_view path)
{
    std::string out;
    size_t i = 0;
    // "\a//b\" becomes "/a/b" and "" or "///" becomes "/"; "." and ".." are kept as ordinary
    // components, so "a/../b" gives "/a/../b".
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
    // The view is given length 3 so that the zero byte is among the characters searched; built
    // from the literal alone it would end at that byte.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::vector<std::string> list_directory(qvx_fs_file dir)
{
    std::vector<std::string> names;
    // Names are copied with strnlen, so an entry filling all 256 bytes without a terminator is cut
    // at the buffer's end rather than read past it.
    char buffer[256];
    // Enumeration ends by the directory's size and always moves forward, so
    // it ends even on a damaged directory.
    for (int n = qvx_fs_file_first(dir, buffer, sizeof buffer); n > 0; n = qvx_fs_file_next(dir, buffer, sizeof buffer))
        names.emplace_back(buffer, strnlen(buffer, sizeof buffer));
    return names;
}

Stat stat_of(qvx_fs_file file)
{
    // Zero-initialised, so if qvx_fs_file_info leaves it untouched the result is size 0 and not a
    // directory.
    qvx_fs_stat st{};
    qvx_fs_file_info(file, &st);
    return Stat{st.size, st.kind == fs::kDirectory};
}

File open_in_package(qvx_fs_package package, const std::string &path)
{
    File file(qvx_fs_file_open(package, path.c_str()));
    // Only the missing case is reported; the null handle is returned for the caller to test.
    if (!file)
        error("%s: not found in the package", printable(path).c_str());
    return file;
}

} // namespace qpk
