/*
 * The documentation sets on this machine that `qpk import` can turn into
 * packages: Devhelp books (a folder with a ".devhelp2" book) and Sphinx
 * trees (a folder with an "objects.inv" inventory and an "index.html").
 */
#ifndef QVX_IMPORTER_DOC_SETS_H
#define QVX_IMPORTER_DOC_SETS_H

#include <filesystem>
#include <string>
#include <vector>

namespace qvx::importer {

struct DocSet {
    std::string title;          /* the book's or project's own title, else the folder's name */
    std::string kind;           /* "Devhelp" or "Sphinx" */
    std::filesystem::path path; /* the folder, as found (not resolved) */
    std::string package_name;   /* the package file name to import it as */
};

/* Where sets are looked for by default: the Devhelp book folders and the
 * documentation folder of the system. */
std::vector<std::filesystem::path> default_scan_roots();

/* Every set below `roots`, at most `max_depth` folders down, each folder
 * once (links resolved), in path order. Unreadable folders are skipped. */
std::vector<DocSet> find_doc_sets(const std::vector<std::filesystem::path> &roots, int max_depth = 4);

/* A package file name for a set: its folder's name, or the name of the
 * folder above when that is a generic one ("html"), with characters other
 * than letters, digits, ".", "-" and "_" made "_", and ".qpk". */
std::string package_name_for(const std::filesystem::path &folder);

} // namespace qvx::importer

#endif
