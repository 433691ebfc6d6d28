/*
 * The documentation sets on this machine that `qpk import` can turn into
 * packages: Devhelp books (a folder with a ".devhelp2" book, whose pages
 * lie beside it or in the folder its base names), Sphinx trees (a folder
 * with an "objects.inv" inventory and an "index.html") and plain HTML
 * folders the user adds. Each set carries its own short name, which names
 * its package file, and the pages and keywords found before the import; a
 * set that yields no page carries the reason instead of being offered.
 */
#ifndef QVX_IMPORTER_DOC_SETS_H
#define QVX_IMPORTER_DOC_SETS_H

#include <filesystem>
#include <string>
#include <vector>

namespace qvx::importer {

struct DocSet {
    std::string title;          /* the book's or project's own title, else the folder's name */
    std::string kind;           /* "Devhelp", "Sphinx" or "HTML" (a plain tree) */
    std::filesystem::path path; /* the folder, as found (not resolved) */
    std::string package_name;   /* the package file name to import it as, from the set's own name */
    long pages = 0;             /* .html/.htm files in the folder that holds the pages */
    long keywords = 0;          /* entries of the set's index (0 for a plain tree) */
    std::string problem;        /* why the set cannot be imported (no pages); empty when it can */
};

/* Where sets are looked for by default: the Devhelp book folders
 * (/usr/share, /usr/local/share and every $XDG_DATA_DIRS entry), gtk-doc's
 * folder and the documentation folder of the system; each once. */
std::vector<std::filesystem::path> default_scan_roots();

/* Every set below `roots`, at most `max_depth` folders down, each folder
 * once (links resolved; a book's pages folder counts as seen), in path
 * order. Unreadable folders are skipped. */
std::vector<DocSet> find_doc_sets(const std::vector<std::filesystem::path> &roots, int max_depth = 4);

/* The folder `folder` as a plain HTML tree (its pages counted; a problem
 * when it holds none); for folders the user adds. */
DocSet plain_doc_set(const std::filesystem::path &folder);

/* A package file name for a set: its folder's name, or the name of the
 * folder above when that is a generic one ("html"), with characters other
 * than letters, digits, ".", "-" and "_" made "_", and ".qpk". */
std::string package_name_for(const std::filesystem::path &folder);

/* A package file name from a set's own name ("Python 3.11" ->
 * "Python-3.11.qpk", "libsigc++-2.0" -> "libsigc++-2.0.qpk"): blanks become
 * "-", characters other than letters, digits, ".", "-", "_" and "+" are
 * dropped; empty when nothing is left. */
std::string package_name_from(const std::string &name);

} // namespace qvx::importer

#endif
