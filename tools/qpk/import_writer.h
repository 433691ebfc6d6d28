/*
 * import_writer.h - qpk import: packs a documentation tree into a new
 * package with a ".meta" file beside every page and a category tree under
 * "/___cat", from the richest index the tree carries (import_plan.h).
 *
 * The tree is walked once: each file is copied into the package in pieces
 * and a page's title, first paragraph and meta keywords are read from its
 * first bytes on the way. The package is written beside the target and
 * renamed to it when complete (new_package_file.h): all or nothing.
 */
#ifndef QVX_TOOLS_QPK_IMPORT_WRITER_H
#define QVX_TOOLS_QPK_IMPORT_WRITER_H

#include "pack.h"

#include <string>

namespace qpk {

struct ImportOptions {
    std::string title;     /* the set's title; empty: from the index, the start page or the folder */
    bool plain = false;    /* ignore the tree's index: categories from the folders */
    bool quiet = false;    /* no summary */
    bool progress = false; /* "progress DONE TOTAL" lines on standard output while files are packed */
    bool counts = false;   /* a last line "counts PAGES KEYWORDS CATEGORIES" on standard output */
    std::string base;      /* the folder of the pages, when SRC is an index file kept apart from them */
    PackLimits limits;     /* where links may lead, and how much one import packs */
};

/* Imports the tree `source` into the new package `target`; an exit status
 * (kExitOk, kExitFail), with the reasons printed. */
int import_tree(const std::string &source, const std::string &target, const ImportOptions &options);

} // namespace qpk

#endif
