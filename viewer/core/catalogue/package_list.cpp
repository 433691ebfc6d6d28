/*
 * Reading "qpk.list" line by line and writing its lines (name, then checksum
 * or the removal marker).
 */
#include "package_list.h"

namespace qvx::shell {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Trims the line, then cuts it at each double quote and keeps the non-empty pieces. For example,
// "a.qpk""0123" has quotes at 0, 6, 7 and 12, which gives the pieces a.qpk and 0123; the empty
// piece between 6 and 7 is dropped.
void parse_line(std::string_view line, std::vector<ListLine> &out)
{
    while (!line.empty() && is_blank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && is_blank(line.back()))
        line.remove_suffix(1);
    if (line.empty())
        return;
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // The bound runs to size() inclusive so that the end of the line also closes a piece. A line
    // without any quote gives one piece and is skipped.
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == '"') {
            if (i > start)
                pieces.push_back(line.substr(start, i - start));
            start = i + 1;
        }
        // Stopping at the second piece is what makes any further pieces ignored.
        if (pieces.size() == 2)
            break;
    }
    if (pieces.size() < 2)
        return;
    out.push_back({std::string(pieces[0]), std::string(pieces[1])});
}

} // namespace

std::vector<ListLine> read_package_list(std::istream &in)
{
    std::vector<ListLine> out;
    std::string line;
    char c;
    /* Lines end at LF; a line that reaches the limit is handed over in parts. */
    while (in.get(c)) {
        line.push_back(c);
        // The LF stays in the line and is trimmed by parse_line. At 511 characters the line so far
        // is parsed and the rest starts a new line.
        if (c == '\n' || line.size() >= kListLineLimit) {
            parse_line(line, out);
            line.clear();
        }
    }
    // A last line without LF would otherwise be lost.
    if (!line.empty())
        parse_line(line, out);
    return out;
}

std::string package_list_line(std::string_view name, std::string_view checksum)
{
    // Both separators are cut, so "pkgs\a.qpk" and "pkgs/a.qpk" both give a.qpk.
    std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    return package_list_path_line(name, checksum);
}

std::string package_list_path_line(std::string_view name, std::string_view checksum)
{
    std::string out;
    // The 6 is the four quotes plus CR and LF.
    out.reserve(name.size() + checksum.size() + 6);
    out += '"';
    out += name;
    out += "\"\"";
    out += checksum;
    out += "\"\r\n";
    return out;
}

} // namespace qvx::shell
