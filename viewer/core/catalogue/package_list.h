/*
 * The list file "qpk.list": one line per package whose index was built,
 *   "name""checksum"CR LF
 * where checksum is the MD5 of the package file (32 lower-case hex digits)
 * or the marker "orkanvx" (its index is still to be removed).
 */
#ifndef QVX_SHELL_PACKAGE_LIST_H
#define QVX_SHELL_PACKAGE_LIST_H

#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace qvx::shell {

inline constexpr const char *kPackageListFile = "qpk.list";
inline constexpr const char *kRemovalMarker = "orkanvx";
inline constexpr std::size_t kListLineLimit = 511; /* characters read per line; the rest is a line of its own */

struct ListLine {
    std::string name;
    std::string checksum;
};

/* Reads every usable line: white space trimmed at both ends, empty lines
 * skipped, the line cut at every double quote with empty pieces dropped;
 * piece 1 is the name, piece 2 the checksum field; a line of fewer pieces is
 * skipped, further pieces are ignored. */
std::vector<ListLine> read_package_list(std::istream &in);

/* The line written for a package: its file name without directory. */
std::string package_list_line(std::string_view name, std::string_view checksum);

/* The line written for a package outside the program directory (the
 * user's own packages): its full path as it stands. */
std::string package_list_path_line(std::string_view path, std::string_view checksum);

} // namespace qvx::shell

#endif
