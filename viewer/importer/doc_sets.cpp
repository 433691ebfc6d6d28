/*
 * The documentation sets on this machine that `qpk import` can turn into
 * packages. The definitions of doc_sets.h.
 */
#include "doc_sets.h"

#include <text.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <system_error>

namespace qvx::importer {

namespace fs = std::filesystem;

namespace {

// Books larger than this many bytes (16 << 20, that is 16 MiB) are not parsed for a title; the set
// is still made and named after its folder.
constexpr std::size_t kMaxBookBytes = 16u << 20;

std::string trim(std::string_view s) { return std::string(qvx::platform::trim(s)); }

/* "Project Version" from an inventory's header; empty when it is none. */
std::string sphinx_title(const fs::path &inventory)
{
    std::ifstream in(inventory, std::ios::binary);
    std::string line, project, version;
    if (!std::getline(in, line) || line.rfind("# Sphinx inventory version 2", 0) != 0)
        return {};
    // The project and version lines are looked for only among the three lines after the header; 11
    // is the length of both "# Project: " and "# Version: ", so "# Project: Python" and "#
    // Version: 3.11" give "Python 3.11".
    for (int i = 0; i < 3 && std::getline(in, line); ++i) {
        if (line.rfind("# Project: ", 0) == 0)
            project = trim(line.substr(11));
        else if (line.rfind("# Version: ", 0) == 0)
            version = trim(line.substr(11));
    }
    if (project.empty())
        return " "; /* a Sphinx tree without a name */
    return version.empty() ? project : project + " " + version;
}

std::string book_title(const fs::path &book)
{
    std::error_code ec;
    auto size = fs::file_size(book, ec);
    // A gzip-compressed book is never opened here, so its set falls back to the folder's name.
    if (ec || size > kMaxBookBytes || book.extension() == ".gz")
        return {};
    pugi::xml_document doc;
    if (!doc.load_file(book.c_str()))
        return {};
    return trim(doc.document_element().attribute("title").as_string());
}

void scan(const fs::path &dir, int depth, int max_depth, std::set<fs::path> &seen, std::vector<DocSet> &out)
{
    std::error_code ec;
    // The resolved path is what `seen` records across every root, so a folder reached twice
    // through links, or a link loop, is scanned once only.
    fs::path real = fs::canonical(dir, ec);
    if (ec || !seen.insert(real).second)
        return;
    std::vector<fs::path> subdirs;
    fs::path book;
    bool inventory = false, index = false;
    // Iteration stops at the first error, keeping whatever was gathered up to it.
    for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code ec2;
        const std::string name = it->path().filename().string();
        if (it->is_directory(ec2)) {
            // Folders whose name begins with "." or "_" are never descended into.
            if (name[0] != '.' && name[0] != '_')
                subdirs.push_back(it->path());
            continue;
        }
        if (name == "objects.inv")
            inventory = true;
        else if (name == "index.html")
            index = true;
        else if ((name.size() > 9 && name.ends_with(".devhelp2")) || name.ends_with(".devhelp2.gz"))
            book = book.empty() || it->path() < book ? it->path() : book;
    }
    // A Devhelp book always makes a set; a Sphinx tree needs both "objects.inv" and "index.html"
    // and a valid inventory.
    if (!book.empty() || (inventory && index)) {
        /* an inventory that is none (another tool's file of that name) makes no set */
        std::string title = book.empty() ? sphinx_title(dir / "objects.inv") : book_title(book);
        if (!book.empty() || !title.empty()) {
            DocSet set;
            set.path = dir;
            set.kind = book.empty() ? "Sphinx" : "Devhelp";
            set.title = trim(title);
            if (set.title.empty())
                set.title = (dir.filename() == "html" ? dir.parent_path() : dir).filename().string();
            set.package_name = package_name_for(dir);
            out.push_back(std::move(set));
            return; /* a set's own folders hold no further sets */
        }
    }
    // The depth test comes after the set test, so a set exactly at max_depth is still found but
    // nothing below it is looked at.
    if (depth >= max_depth)
        return;
    // Sorted so subfolders are visited in the same order on every run.
    std::sort(subdirs.begin(), subdirs.end());
    for (const fs::path &s : subdirs)
        scan(s, depth + 1, max_depth, seen, out);
}

} // namespace

std::vector<fs::path> default_scan_roots()
{
    return {"/usr/share/devhelp/books", "/usr/local/share/devhelp/books", "/usr/share/doc"};
}

std::vector<DocSet> find_doc_sets(const std::vector<fs::path> &roots, int max_depth)
{
    std::vector<DocSet> out;
    std::set<fs::path> seen;
    for (const fs::path &root : roots)
        scan(root, 0, max_depth, seen, out);
    // Sets from several roots arrive in root order, so the result is sorted by path once at the
    // end.
    std::sort(out.begin(), out.end(), [](const DocSet &a, const DocSet &b) { return a.path < b.path; });
    return out;
}

std::string package_name_for(const fs::path &folder)
{
    fs::path f = folder;
    // A path ending in a separator has an empty file name, so trailing separators are dropped
    // first: "a/foo/" is treated as "a/foo".
    while (!f.empty() && f.filename().empty())
        f = f.parent_path();
    std::string name = f.filename().string();
    // "/x/foo/html" gives "foo" and "/x/foo/docs" gives "foo-docs"; only "html" and "HTML" drop
    // the generic name.
    for (const char *generic : {"html", "HTML", "doc", "docs", "manual", "reference"})
        if (name == generic && f.has_parent_path())
            name = f.parent_path().filename().string() + (name == "html" || name == "HTML" ? "" : "-" + name);
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            c = '_';
    // An empty name becomes "doc" and ".hidden" becomes "doc.hidden", so the result never starts
    // with a dot.
    if (name.empty() || name[0] == '.')
        name = "doc" + name;
    return name + ".qpk";
}

} // namespace qvx::importer
