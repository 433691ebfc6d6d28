/*
 * doc_check.h - what a documentation package must hold to be read well by
 * the viewer: every topic a category lists exists and has a ".meta" with a
 * title, every ".meta" has a title, and every link of a page or style sheet
 * (href, src, url()) names a file inside its package, or inside another
 * known package for a "qvfs:" address, with its #anchor present.
 */
#ifndef QVX_TESTS_DOCS_DOC_CHECK_H
#define QVX_TESTS_DOCS_DOC_CHECK_H

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qvx::test {

struct DocPackage {
    std::string name;                                        /* file name, as a "qvfs:" address names it */
    std::map<std::string, std::string> files;                /* in-package path -> bytes */
    std::vector<std::pair<std::string, std::string>> topics; /* (category path, topic line) */
};

/* Reads every file and walks the category tree through the package library;
 * false with `error` set when the package cannot be opened. */
bool read_doc_package(const std::string &path, DocPackage &out, std::string &error);

/* Every problem of `pkg`, one line each, in a stable order; empty when the
 * package is sound. `others` are the packages "qvfs:" links may name. */
std::vector<std::string> check_doc_package(const DocPackage &pkg,
                                           const std::map<std::string, const DocPackage *> &others);

/* The links of a page (href and src attributes) or of a style sheet (url()),
 * as written. */
std::vector<std::string> links_of(const std::string &path, const std::string &text);

/* `link` resolved against the directory of `page`: ".." and "." folded,
 * query and fragment cut off; empty when it climbs above the root. */
std::string resolve_link(const std::string &page, const std::string &link);

} // namespace qvx::test

#endif
