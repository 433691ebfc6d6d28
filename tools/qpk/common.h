/*
 * common.h - what the qpk commands share: argument parsing, messages, opening
 * packages safely, owning handles, package paths.
 */
#ifndef QVX_TOOLS_QPK_COMMON_H
#define QVX_TOOLS_QPK_COMMON_H

#include "file_io.h"
#include "qvx_fs.h"
#include "qvx_fs_cpp.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qpk {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFail = 1;  // the command could not do its job (or check found problems)
inline constexpr int kExitUsage = 2; // the command line was wrong

/* ---- Command line -------------------------------------------------------- */

void set_command_name(const char *name);
const char *command_name();

/* What a command accepts. `usage` is the first line after "usage: qpk ",
 * `text` the description that follows it. `flags` lists the one-letter
 * options ("lR"); `long_flags` the long ones without a value ("mounts");
 * `long_values` the long ones that take a value ("store": "--store DIR" or
 * "--store=DIR"). "-h" and "--help" print the help; "--" ends the options. */
struct CommandSyntax {
    const char *usage;
    const char *text;
    std::string_view flags;
    std::vector<std::string_view> long_flags;
    size_t min_operands;
    size_t max_operands;
    std::vector<std::string_view> long_values = {};
};

struct Arguments {
    std::vector<std::string> operands;
    std::string flags;                                       // the one-letter options given
    std::vector<std::string> long_flags;                     // the long options given, without "--"
    std::vector<std::pair<std::string, std::string>> values; // long options with their values, in order
    bool has(char flag) const { return flags.find(flag) != std::string::npos; }
    bool has(std::string_view long_flag) const;
    /* The value of the last `--name VALUE` given, or null. */
    const std::string *value(std::string_view name) const;
};

/* Parses the arguments of one command (argv[0] is its name) with
 * getopt_long: options and operands may come in any order, long options may
 * be shortened to any unambiguous prefix. Returns nothing when the command
 * goes on, or the status to exit with at once: 0 after printing the help for
 * "--help", 2 after a usage error. */
std::optional<int> parse_arguments(int argc, char **argv, const CommandSyntax &syntax, Arguments &out);

/* ---- Messages ------------------------------------------------------------ */

/* "qpk CMD: " + the formatted text + a new line, on standard error. */
void error(const char *format, ...) __attribute__((format(printf, 1, 2)));
void warning(const char *format, ...) __attribute__((format(printf, 1, 2)));

using qvx::platform::write_all;

/* A name or path fit for a message or a listing: control bytes become \xNN. */
std::string printable(std::string_view bytes);

/* What a QVX_FS error code means, for messages. */
const char *describe_code(int code);

/* ---- Owned handles ------------------------------------------------------- */

using Package = qvx::fs::PackagePtr;
using File = qvx::fs::FilePtr;

/* ---- Opening packages ---------------------------------------------------- */

/* How long a command waits for a package another program holds before it
 * says "the package is busy": $QPK_LOCK_WAIT_MS milliseconds, else 10 s. */
int lock_wait_ms();

/* Opens the package at `path` through the library's in-tree open, never
 * creating it: read-only, or for update; with Mounts::kFollow by its
 * absolute path, so that its ".mounts" side file applies, else without
 * mounts. Waits lock_wait_ms() for the package's lock. Prints the reason
 * and returns null when it is missing, not a package, busy or cannot be
 * opened. The package stays locked until the handle is closed. */
enum class Access { kRead, kUpdate };
enum class Mounts { kIgnore, kFollow };
Package open_locked(const std::string &path, Access access, Mounts mounts = Mounts::kIgnore);

/* For the commands that read a package's bytes themselves (info, check):
 * holds the package's lock, in `held`, while they read. A file the library
 * refuses as no package is not locked (nothing writes to it) but left to
 * their own reader, which names what is wrong: true then, with `held`
 * null. False, with the reason printed, when the package is missing, busy
 * or cannot be opened. */
bool hold_for_reading(const std::string &path, Package &held);

/* What is wrong with the header of the package file at `path` for the
 * library to read it: an unusable block size or counts, or a file shorter
 * than the regions before its data area. Empty when nothing is. */
std::string header_damage(const std::string &path);

/* open_locked, then header_damage: a damaged package is refused with its
 * reason. For the commands that read or change a package through the
 * library. */
Package open_existing(const std::string &path, Access access, Mounts mounts = Mounts::kIgnore);

/* ---- Paths and files inside a package ------------------------------------ */

/* "/" + name for the root, parent + "/" + name otherwise. */
std::string child_path(const std::string &parent, std::string_view name);

/* The path with runs of "/" and "\" as one "/", leading "/", no trailing
 * one; "/" for the root. */
std::string normal_path(std::string_view path);

/* A name a directory entry may carry: 1 to 254 bytes, no "/", "\" or zero
 * byte, not "." or "..". */
bool valid_name(std::string_view name);

/* The names of a directory's entries after "." and "..", in directory order. */
std::vector<std::string> list_directory(qvx_fs_file dir);

struct Stat {
    int32_t size = 0;
    bool directory = false;
};
Stat stat_of(qvx_fs_file file);

/* Opens `path`; prints "PATH: not found in the package" when missing. */
File open_in_package(qvx_fs_package package, const std::string &path);

/* Reading and writing in big pieces. */
inline constexpr int kChunk = 1 << 20;

} // namespace qpk

#endif
