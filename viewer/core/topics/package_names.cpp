/*
 * Package addresses in the catalogue's form (package_names.h).
 */
#include "package_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace qvx::topics {

namespace {

// One mutex guards all three tables below; each setter builds its new contents before taking it
// and only swaps them in under it, so readers wait for the swap alone.
std::mutex table_mutex;
std::map<std::string, std::string> name_by_path; /* guarded by table_mutex */
std::vector<std::string> package_folders;        /* guarded by table_mutex */
std::vector<std::string> hidden_names;           /* guarded by table_mutex */

// Only "%20" is decoded and every other escape is kept: "a%20b%2" becomes "a b%2". Near the end,
// compare() sees fewer than three characters, so they never match.
std::string spaces_decoded(const std::string &url)
{
    std::string out;
    out.reserve(url.size());
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url.compare(i, 3, "%20") == 0) {
            out += ' ';
            i += 2;
        } else {
            out += url[i];
        }
    }
    return out;
}

// OR-ing an upper-case letter with 0x20 gives its lower case, so "QVFS:" and "qvfs:" both pass,
// while ':' is compared as it stands.
bool has_qvfs_scheme(const std::string &url)
{
    static const char scheme[] = "qvfs:";
    if (url.size() < 5)
        return false;
    for (std::size_t i = 0; i < 5; ++i)
        if ((url[i] | 0x20) != scheme[i] && url[i] != scheme[i])
            return false;
    return true;
}

/* Where the package part of a "qvfs:" address ends: the last colon before
 * any "#anchor" (the part begins after the scheme). npos when there is no
 * package part. */
std::size_t package_end(const std::string &text)
{
    // The search for a colon stops before any anchor, so a colon inside "#s:1" is never taken. A
    // colon at index 4 (the scheme's own) or at 5 (an empty package) gives npos. For
    // "qvfs:vx.qpk:/a.htm" the colon is at 11, so the package is "vx.qpk".
    const std::size_t hash = text.find('#', 5);
    const std::size_t colon = text.rfind(':', hash == std::string::npos ? std::string::npos : hash - 1);
    return colon == std::string::npos || colon <= 5 ? std::string::npos : colon;
}

} // namespace

void set_catalogued_packages(std::vector<std::pair<std::string, std::string>> paths_and_names)
{
    // Only absolute paths that differ from their name go into the table, and a duplicate path
    // keeps its first name because emplace does not overwrite.
    std::map<std::string, std::string> table;
    for (auto &[path, name] : paths_and_names)
        if (!path.empty() && path.front() == '/' && path != name)
            table.emplace(std::move(path), std::move(name));
    std::lock_guard lock(table_mutex);
    name_by_path.swap(table);
}

std::string catalogue_address(const std::string &url)
{
    // "%20" is decoded before the scheme test, so it also applies to non-"qvfs:" text.
    std::string text = spaces_decoded(url);
    if (!has_qvfs_scheme(text))
        return text;
    /* "qvfs:" + package + ":" + path: the package part lies between the
     * first and the last colon (before any "#anchor") */
    const std::size_t colon = package_end(text);
    if (colon == std::string::npos)
        return text;
    const std::string package = text.substr(5, colon - 5);
    // A package part that is not absolute is already a catalogue name, and the text comes back
    // unchanged.
    if (package.empty() || package.front() != '/')
        return text;
    std::lock_guard lock(table_mutex);
    auto it = name_by_path.find(package);
    if (it == name_by_path.end())
        return text;
    // substr(colon) keeps the ":" separator, the path and any anchor.
    // "qvfs:/opt/orkan-vx/bin/vx.qpk:/a.htm" becomes "qvfs:vx.qpk:/a.htm".
    return "qvfs:" + it->second + text.substr(colon);
}

QString catalogue_address(const QString &url) { return QString::fromStdString(catalogue_address(url.toStdString())); }

std::string locate_address(const std::string &url)
{
    std::string text = catalogue_address(url);
    // The anchor is cut only from "qvfs:" addresses; any other text keeps its '#'.
    const std::size_t hash = text.find('#');
    if (hash != std::string::npos && has_qvfs_scheme(text))
        text.resize(hash);
    return text;
}

bool set_hidden_packages(std::vector<std::string> names)
{
    // Sorting lets the new list be compared with the stored one regardless of the order it was
    // given in, and lets package_shown use binary_search.
    std::sort(names.begin(), names.end());
    std::lock_guard lock(table_mutex);
    if (names == hidden_names)
        return false;
    hidden_names.swap(names);
    return true;
}

bool package_shown(const std::string &package_or_address)
{
    std::string package = package_or_address;
    // Text without the scheme is taken as a catalogue name. An address with no package part is
    // reported as shown.
    if (has_qvfs_scheme(package)) {
        const std::size_t colon = package_end(package);
        if (colon == std::string::npos)
            return true;
        package = package.substr(5, colon - 5);
    }
    std::lock_guard lock(table_mutex);
    return !std::binary_search(hidden_names.begin(), hidden_names.end(), package);
}

bool engine_package_shown(const std::string &package_path)
{
    // The path is wrapped as an address with root path "/" so that a catalogued full path is first
    // mapped to its name. "/opt/orkan-vx/bin/vx.qpk" is then tested as "vx.qpk".
    return package_shown(catalogue_address("qvfs:" + package_path + ":/"));
}

void set_package_folders(std::vector<std::string> folders)
{
    // Dropping empty folders ensures that file.back() below always has a character to read.
    std::erase_if(folders, [](const std::string &f) { return f.empty(); });
    std::lock_guard lock(table_mutex);
    package_folders.swap(folders);
}

std::string package_file(const std::string &package)
{
    // A name containing a separator, "." or ".." counts as a path and is returned untouched.
    if (package.empty() || package.find_first_of("/\\") != std::string::npos || package == "." || package == "..")
        return package;
    std::vector<std::string> folders;
    {
        std::lock_guard lock(table_mutex);
        folders = package_folders;
    }
    for (const std::string &folder : folders) {
        std::string file = folder;
        if (file.back() != '/')
            file += '/';
        file += package;
        struct stat st { };
        // Only a regular file matches, so a folder with the package's name is skipped and the
        // search goes on to the next folder.
        if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return file;
    }
    return package;
}

} // namespace qvx::topics
