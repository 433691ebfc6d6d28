/*
 * Topic metadata: the ".meta" file beside a topic page in its package.
 *
 * Lines "Key:Value" (no trimming; line feeds and carriage returns in any
 * mix separate lines; lines without ":" and unknown keys are skipped; the
 * last line of a key wins). Keys: Title, Brief, Level (leading integer),
 * Label (collections separated by ";"), CatIndex ("1" marks a category's
 * index page).
 */
#ifndef QVX_SHELL_TOPIC_META_H
#define QVX_SHELL_TOPIC_META_H

#include <string>
#include <vector>

#include <qvx_fs.h>

struct topic_meta {
    std::string topic_path; /* set by the caller */
    std::string title;
    std::string brief;
    int level = 0;
    std::string label;
    bool cat_index = false;
    std::string package;    /* set by the caller: package file as given to qvx_fs_open */
};

/* Fills `meta` from the metadata file of its topic. False when the package
 * or the file cannot be opened; then only the title is cleared. The
 * package must exist: no package file is ever created. */
bool read_topic_meta(topic_meta &meta);

/* The whole content of a file inside an open package, read in 256-byte
 * pieces; empty when it cannot be opened. */
std::vector<char> read_package_bytes(qvx_fs_package package, const char *path);

#endif
