/*
 * Topic metadata: the ".meta" file beside a topic page in its package.
 *
 * The text of the file is read by the search engine's reader
 * (searchengine/include/topic_meta.h), so the topic windows, the contents
 * tree and the search results show the same titles: Title, Brief, Level, Label,
 * CatIndex (and Keywords, which the viewer does not use). This file adds
 * what the viewer needs around it: the topic and its package, and reading
 * the file out of the package.
 */
#ifndef QVX_SHELL_TOPIC_META_FILE_H
#define QVX_SHELL_TOPIC_META_FILE_H

#include "topic_meta.h"

#include <string>
#include <vector>

#include <qvx_fs.h>

struct topic_meta : qvx::se::TopicMeta {
    std::string topic_path; /* set by the caller */
    std::string package;    /* set by the caller: path of the package file */
};

/* Fills `meta` from the metadata file of its topic: the topic path with
 * every "%20" made a space, white space trimmed at both ends, and ".meta"
 * appended (a path that ends in "#" and an anchor, with no file of that
 * name, is read without them). Keys missing from the file leave their fields as they were.
 * False when the package or the file cannot be opened; then only the title
 * is cleared. The package is opened read-only: no package file is ever
 * created, and one that stays busy for two seconds counts as missing. */
bool read_topic_meta(topic_meta &meta);

/* The whole content of a file inside an open package, read in 256-byte
 * pieces; empty when it cannot be opened. */
std::vector<char> read_package_bytes(qvx_fs_package package, const char *path);

#endif
