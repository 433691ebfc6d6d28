/*
 * walk.h - visits everything a package offers through the public calls,
 * within a budget: every directory (recursively), every file's bytes in
 * 256-byte chunks, and the category tree. Used on damaged packages by the
 * tests and the fuzz target; it must end, whatever the package holds.
 */
#ifndef QVX_TESTS_PACKAGEFS_WALK_H
#define QVX_TESTS_PACKAGEFS_WALK_H

#include "qvx_fs.h"

#include <string>

namespace qvx::test {

struct WalkBudget {
    int depth = 12;        /* directory levels */
    long entries = 4000;   /* names visited in all */
    long bytes = 4L << 20; /* bytes read in all */
};

struct WalkResult {
    long entries = 0;
    long bytes = 0;
    long categories = 0;
    long lines = 0;
};

inline void walk_directory(qvx_fs_package p, const std::string &path, int depth, WalkBudget &budget, WalkResult &out)
{
    qvx_fs_file dir = qvx_fs_file_open(p, path.c_str());
    if (!dir)
        return;
    qvx_fs_stat st;
    qvx_fs_file_info(dir, &st);
    char name[256];
    for (int n = qvx_fs_file_first(dir, name, sizeof name); n > 0 && budget.entries > 0;
         n = qvx_fs_file_next(dir, name, sizeof name)) {
        --budget.entries;
        ++out.entries;
        const std::string child = (path == "/" ? "" : path) + "/" + name;
        qvx_fs_file f = qvx_fs_file_open(p, child.c_str());
        if (!f)
            continue;
        qvx_fs_stat cst;
        qvx_fs_file_info(f, &cst);
        if (cst.kind != 0) {
            qvx_fs_file_close(f);
            if (depth > 0 && std::string(name) != "." && std::string(name) != "..")
                walk_directory(p, child, depth - 1, budget, out);
            continue;
        }
        char chunk[256];
        int got;
        while (budget.bytes > 0 && (got = qvx_fs_file_read(f, chunk, sizeof chunk)) > 0) {
            budget.bytes -= got;
            out.bytes += got;
        }
        qvx_fs_file_close(f);
    }
    qvx_fs_file_close(dir);
}

inline void walk_category(qvx_fs_category c, int depth, WalkBudget &budget, WalkResult &out)
{
    ++out.categories;
    qvx_fs_category_desc desc;
    qvx_fs_category_info(c, &desc);
    char line[256];
    for (int n = qvx_fs_category_first_file(c, line, 255); n > 0; n = qvx_fs_category_next_file(c, line, 255))
        ++out.lines;
    if (depth <= 0)
        return;
    for (qvx_fs_category child = qvx_fs_category_first_child(c); child; child = qvx_fs_category_next_child(c)) {
        if (budget.entries <= 0) {
            qvx_fs_category_close(child);
            break;
        }
        --budget.entries;
        walk_category(child, depth - 1, budget, out);
        qvx_fs_category_close(child);
    }
}

inline WalkResult walk_package(qvx_fs_package p, WalkBudget budget = {})
{
    WalkResult out;
    walk_directory(p, "/", budget.depth, budget, out);
    if (qvx_fs_category c = qvx_fs_category_top(p)) {
        walk_category(c, budget.depth, budget, out);
        qvx_fs_category_close(c);
    }
    return out;
}

} // namespace qvx::test

#endif
