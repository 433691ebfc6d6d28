/*
 * qvx_se_intree.h - what the programs of this repository ask the search
 * engine beyond its ten C calls.
 *
 * The index keeps each topic's title and level; a caller that lists hits
 * reads them from here instead of reading every hit's page again. A caller
 * can tell "no index at all" from "no hits", and have a snippet of a
 * topic's text made around the words its query matched.
 *
 * Not part of the C interface of libqvx_se.so: C++ entries in the namespace
 * qvx::se::intree, exported beside the ten calls for the programs built
 * with the library.
 */
#ifndef QVX_SE_INTREE_H
#define QVX_SE_INTREE_H

#include "qvx_se.h"

#include <cstddef>
#include <string>

#define QVX_SE_INTREE_API __attribute__((visibility("default")))

namespace qvx::se::intree {

/* A hit's topic as the index keeps it. */
struct HitTopic {
    const char *title = nullptr; /* lives as long as the array */
    int level = 0;
};

/* The topic of record `i` of an array from full_text_search or index_search
 * (after any sort). False, leaving *out as it is, for an unknown array, an
 * index out of range or a record that is not the library's. */
QVX_SE_INTREE_API bool result_topic(const result_info *array, int i, HitTopic *out);

/* About `length` bytes of `text` (a topic's text, UTF-8, `size` bytes)
 * around the words of the full-text query `query`, as HTML: the text
 * escaped, each word the query matches inside <b>...</b>, "..." where text
 * is left out; only the first 256 KiB of the text are looked at. The start
 * of the text when no word occurs; empty for an empty text or a query over
 * the limits of full_text_search. */
QVX_SE_INTREE_API std::string snippet(const char *query, const char *text, std::size_t size, std::size_t length);

/* Whether the index of `package` (the path given to create_indexs) is in
 * the store, looks whole and was built under this spelling of the package:
 * false when it is missing, deleted, its version file or postings table is
 * damaged, or it was built under another spelling of the same file (a full
 * path where a bare name is given now), whose hits would carry that
 * spelling. Judged from a few bytes, without opening the database, since
 * every start asks it of every package (an index made before the spelling
 * was kept beside it is opened once to read it). */
QVX_SE_INTREE_API bool index_usable(const char *package);

/* The number of package indexes in the index store now. */
QVX_SE_INTREE_API int index_count();

} // namespace qvx::se::intree

#endif
