/*
 * The scan for documentation sets (doc_sets.h): runs on a worker thread of
 * the import dialog; reads only the small index files and counts pages.
 */
#include "doc_sets.h"

#include <text.h>

#include <pugixml.hpp>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

namespace qvx::importer {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxBookBytes = 16u << 20;
constexpr std::size_t kMaxInventoryBytes = 16u << 20;
constexpr std::size_t kMaxInventoryText = 256u << 20;
constexpr int kMaxPageDepth = 16;

std::string trim(std::string_view s) { return std::string(qvx::platform::trim(s)); }

bool is_page_name(const std::string &name)
{
    auto ends = [&](const char *e) {
        const std::size_t n = std::char_traits<char>::length(e);
        if (name.size() < n)
            return false;
        for (std::size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != e[i])
                return false;
        return true;
    };
    return ends(".html") || ends(".htm");
}

/* The .html/.htm files below `dir` (links followed, each folder once). */
long count_pages(const fs::path &dir, int depth, std::set<fs::path> &seen)
{
    std::error_code ec;
    fs::path real = fs::canonical(dir, ec);
    if (ec || !seen.insert(real).second)
        return 0;
    long n = 0;
    for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code ec2;
        if (it->is_directory(ec2)) {
            if (depth < kMaxPageDepth)
                n += count_pages(it->path(), depth + 1, seen);
        } else if (is_page_name(it->path().filename().string())) {
            ++n;
        }
    }
    return n;
}

long count_pages(const fs::path &dir)
{
    std::set<fs::path> seen;
    return count_pages(dir, 0, seen);
}

/* An inventory's header and the number of its entries; false when it is
 * none (another tool's file of that name). */
bool read_inventory(const fs::path &inventory, std::string &project, std::string &version, long &entries)
{
    std::ifstream in(inventory, std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line.rfind("# Sphinx inventory version 2", 0) != 0)
        return false;
    for (int i = 0; i < 3 && std::getline(in, line); ++i) {
        if (line.rfind("# Project: ", 0) == 0)
            project = trim(line.substr(11));
        else if (line.rfind("# Version: ", 0) == 0)
            version = trim(line.substr(11));
    }
    std::string packed;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        packed.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (packed.size() > kMaxInventoryBytes)
            return true; /* too large to count: the import counts */
    }
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return true;
    z.next_in = reinterpret_cast<Bytef *>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    std::size_t total = 0;
    int rc = Z_OK;
    while (rc == Z_OK && total < kMaxInventoryText) {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t got = sizeof buffer - z.avail_out;
        total += got;
        entries += static_cast<long>(std::count(buffer, buffer + got, '\n'));
        if (rc == Z_OK && z.avail_in == 0 && got == 0)
            break;
    }
    inflateEnd(&z);
    return true;
}

struct Book {
    std::string title, name, base;
    long keywords = 0;
};

bool read_book(const fs::path &file, Book &book)
{
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    if (ec || size > kMaxBookBytes)
        return false;
    std::string raw;
    {
        std::ifstream in(file, std::ios::binary);
        raw.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (file.extension() == ".gz") {
        z_stream z{};
        if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
            return false;
        z.next_in = reinterpret_cast<Bytef *>(raw.data());
        z.avail_in = static_cast<uInt>(raw.size());
        std::string text;
        char buffer[65536];
        int rc = Z_OK;
        while (rc == Z_OK && text.size() < kMaxInventoryText) {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            rc = inflate(&z, Z_NO_FLUSH);
            text.append(buffer, sizeof buffer - z.avail_out);
            if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0)
                break;
        }
        inflateEnd(&z);
        if (rc != Z_STREAM_END)
            return false;
        raw = std::move(text);
    }
    pugi::xml_document doc;
    if (!doc.load_buffer(raw.data(), raw.size()))
        return false;
    pugi::xml_node top = doc.document_element();
    book.title = trim(top.attribute("title").as_string());
    book.name = trim(top.attribute("name").as_string());
    book.base = trim(top.attribute("base").as_string());
    for (pugi::xml_node section : top.children())
        for (pugi::xml_node k : section.children())
            if (std::string_view(k.name()) == "keyword" || std::string_view(k.name()) == "function")
                ++book.keywords;
    return true;
}

std::string folder_title(const fs::path &dir)
{
    return (dir.filename() == "html" ? dir.parent_path() : dir).filename().string();
}

/* The set in `dir`, which holds the Devhelp book `book` (empty: none) or
 * a Sphinx inventory beside an index page; false when it holds none. */
bool set_of(const fs::path &dir, const fs::path &book, bool sphinx, std::set<fs::path> &seen, DocSet &set)
{
    set.path = dir;
    if (!book.empty()) {
        Book b;
        fs::path pages = dir;
        set.kind = "Devhelp";
        if (!read_book(book, b)) {
            set.problem = "the book " + book.filename().string() + " cannot be read";
        } else if (!b.base.empty()) {
            pages = fs::path(b.base).is_absolute() ? fs::path(b.base) : dir / b.base;
            std::error_code ec;
            if (!fs::is_directory(pages, ec))
                set.problem = "its pages folder " + pages.string() + " does not exist";
        }
        set.title = b.title.empty() ? folder_title(dir) : b.title;
        set.package_name = package_name_from(b.name.empty() ? b.title : b.name);
        set.keywords = b.keywords;
        if (set.problem.empty()) {
            set.pages = count_pages(pages);
            /* the pages folder is this set's: not a set of its own */
            std::error_code ec;
            if (pages != dir)
                seen.insert(fs::canonical(pages, ec));
        }
    } else if (sphinx) {
        std::string project, version;
        if (!read_inventory(dir / "objects.inv", project, version, set.keywords))
            return false; /* an inventory that is none makes no set */
        set.kind = "Sphinx";
        const std::string name = project.empty() || version.empty() ? project : project + " " + version;
        set.title = name.empty() ? folder_title(dir) : name;
        set.package_name = package_name_from(name);
        set.pages = count_pages(dir);
    } else {
        return false;
    }
    if (set.package_name.empty())
        set.package_name = package_name_for(dir);
    if (set.problem.empty() && set.pages == 0)
        set.problem = "no pages (.html or .htm files)";
    return true;
}

void scan(const fs::path &dir, int depth, int max_depth, std::set<fs::path> &seen, std::vector<DocSet> &out)
{
    std::error_code ec;
    fs::path real = fs::canonical(dir, ec);
    if (ec || !seen.insert(real).second)
        return;
    std::vector<fs::path> subdirs;
    fs::path book;
    bool inventory = false, index = false;
    for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code ec2;
        const std::string name = it->path().filename().string();
        if (it->is_directory(ec2)) {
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
    DocSet set;
    if (set_of(dir, book, inventory && index, seen, set)) {
        out.push_back(std::move(set));
        return; /* a set's own folders hold no further sets */
    }
    if (depth >= max_depth)
        return;
    std::sort(subdirs.begin(), subdirs.end());
    for (const fs::path &s : subdirs)
        scan(s, depth + 1, max_depth, seen, out);
}

} // namespace

std::vector<fs::path> default_scan_roots()
{
    std::vector<fs::path> roots = {"/usr/share/devhelp/books", "/usr/local/share/devhelp/books"};
    const char *xdg = std::getenv("XDG_DATA_DIRS");
    std::string dirs = xdg && *xdg ? xdg : "/usr/local/share:/usr/share";
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t colon = dirs.find(':', at);
        if (colon == std::string::npos)
            colon = dirs.size();
        const std::string d = dirs.substr(at, colon - at);
        if (!d.empty() && d.front() == '/') {
            fs::path books = fs::path(d) / "devhelp/books";
            if (std::find(roots.begin(), roots.end(), books) == roots.end())
                roots.push_back(books);
        }
        at = colon + 1;
    }
    roots.push_back("/usr/share/gtk-doc/html");
    roots.push_back("/usr/share/doc");
    return roots;
}

std::vector<DocSet> find_doc_sets(const std::vector<fs::path> &roots, int max_depth)
{
    std::vector<DocSet> out;
    std::set<fs::path> seen;
    for (const fs::path &root : roots)
        scan(root, 0, max_depth, seen, out);
    std::sort(out.begin(), out.end(), [](const DocSet &a, const DocSet &b) { return a.path < b.path; });
    return out;
}

DocSet plain_doc_set(const fs::path &folder)
{
    DocSet set;
    set.path = folder;
    set.kind = "HTML";
    set.title = folder_title(folder);
    set.package_name = package_name_for(folder);
    set.pages = count_pages(folder);
    if (set.pages == 0)
        set.problem = "no pages (.html or .htm files)";
    return set;
}

std::string package_name_for(const fs::path &folder)
{
    fs::path f = folder;
    while (!f.empty() && f.filename().empty())
        f = f.parent_path();
    std::string name = f.filename().string();
    for (const char *generic : {"html", "HTML", "doc", "docs", "manual", "reference"})
        if (name == generic && f.has_parent_path())
            name = f.parent_path().filename().string() + (name == "html" || name == "HTML" ? "" : "-" + name);
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            c = '_';
    if (name.empty() || name[0] == '.')
        name = "doc" + name;
    return name + ".qpk";
}

std::string package_name_from(const std::string &name)
{
    std::string out;
    for (char c : trim(name)) {
        if (c == ' ' || c == '\t') {
            if (!out.empty() && out.back() != '-')
                out.push_back('-');
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == '+') {
            out.push_back(c);
        }
    }
    while (!out.empty() && (out.front() == '.' || out.front() == '-'))
        out.erase(out.begin());
    while (!out.empty() && out.back() == '-')
        out.pop_back();
    return out.empty() ? std::string() : out + ".qpk";
}

} // namespace qvx::importer
