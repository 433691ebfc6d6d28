/*
 * qvx_se.h - the public interface of the search engine library qvx_se.
 *
 * The engine keeps one index per package file: a full-text index of its
 * topics and a keyword index. A topic is every ".htm"/".html" page and every
 * ".pdf" page document of the package outside the category tree "/___cat".
 * Its title is the "Title" of its ".meta" file, else the page's <title>, else
 * the file name; its level is the ".meta" "Level" (0 when there is none). Its
 * keywords are the pieces of the ".meta" line "Keywords:" split at ";", the
 * pieces of the page's <meta name="keywords"> split at "," and ";", and its
 * title; the ".meta" line "Anchors:" adds keywords that lead to one place
 * in the page ("name#anchor" pieces split at ";").
 *
 * Conventions
 *  - Ten plain C functions, exported under these undecorated names; nothing
 *    else is exported. No C++ exception ever leaves a call.
 *  - Strings are NUL-terminated UTF-8.
 *  - Arrays handed out belong to the library: each goes back through its
 *    release function, once. Releasing null or an array the library does not
 *    know does nothing.
 *  - The indexes live in the index store: the directory named by the
 *    environment variable QVX_INDEX_STORE when it is set and not empty, else
 *    the program directory (the directory of the running executable). The
 *    store holds the marker file "index_db.dat" while it keeps any index.
 *  - Every call may run while a full_text_search runs on another thread. A
 *    search never waits for other calls and always ends by itself.
 *  - The arguments `reserved` are passed through unchanged by callers (0 or 1)
 *    and are not used.
 */
#ifndef QVX_SE_H
#define QVX_SE_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define QVX_SE_API __declspec(dllimport)
#else
#define QVX_SE_API __attribute__((visibility("default")))
#endif

/* One keyword: a 256-byte slot holding the NUL-terminated text (a longer
 * keyword is cut at a character boundary to fit). */
typedef struct index_info {
    char keyword[256];
} index_info;

/* One hit. Word 0 is the topic path inside the package (it begins with "/"),
 * word 1 the package file path exactly as it was given to create_indexs. The
 * 8 bytes after them belong to the library. `weight` is the hit's relevance
 * to the query of full_text_search (the matcher's BM25 weight, greater is
 * more relevant; 0 for the hits of index_search); it moves with its record
 * when the array is sorted. Both strings live as long as the array. The
 * record keeps the size and the first two words it always had: the weight
 * takes the last 8 of the 16 bytes that were once all the library's. */
typedef struct result_info {
    const char *topic_path;
    const char *package_path;
    unsigned char reserved[8];
    double weight;
} result_info;

/* Starts the engine. Returns 0. */
QVX_SE_API int init_se(int reserved);

/* Closes every open index and frees what the engine holds except arrays not
 * yet released. Safe to call more than once. */
QVX_SE_API void release_se(void);

/* Builds the index of the package file `package` (absolute, or relative to
 * the current directory) and replaces its previous index, if any. The new
 * index is built beside the store and exchanged with the old one in one
 * step when complete, so a failure leaves the previous index (or none),
 * never part of one. The package is opened read-only a few files at a time,
 * so others can read it meanwhile; its ".mounts" are not followed (a mounted
 * package has an index of its own). A page that cannot be read is left out
 * and named in the debug trace; one page adds at most about 100,000 terms.
 * Returns 0 when the package is indexed; 1 when the package itself cannot be
 * opened or listed, or changes on disk while it is indexed; 2 when the
 * store cannot be written (read-only, full disk); 3 on any other failure.
 * The reason is sent to the debug trace. */
QVX_SE_API int create_indexs(const char *package, int reserved);

/* Removes the index of the package file `package`. Returns 0 when it is gone,
 * also when there was none; non-zero when it could not be removed. */
QVX_SE_API int delete_indexs(const char *package);

/* Every distinct keyword of all indexed packages (case ignored when telling
 * them apart), in descending order without regard to case. Stores the array
 * in *array (null when there is none) and returns its length. */
QVX_SE_API int get_all_index(index_info **array, int reserved);

/* The topics that carry `keyword` (matched exactly, case ignored), in title
 * order. A keyword that leads to anchors of a page gives one hit per anchor,
 * its topic path followed by "#" and the anchor. Stores the array in *array (null when there is none) and returns its
 * length. */
QVX_SE_API int index_search(const char *keyword, result_info **array, int reserved);

/* Limits of a full-text query's text. */
#define QVX_SE_MAX_QUERY_BYTES 1024
#define QVX_SE_MAX_QUERY_WILDCARDS 16

/* Runs a full-text query: words (English stemming; Chinese matched by
 * character n-grams), all words required unless joined by OR, "phrases",
 * NOT, AND, +word, -word and prefix* wildcards; "NOT word" and "-word" alone
 * find the topics without the word. A query that does not parse is run as
 * plain words. Stores the hits in relevance order in *array (null when
 * nothing is found) and returns their number. Returns -1 (and *array null)
 * when the query is refused as too large: more than QVX_SE_MAX_QUERY_BYTES
 * bytes, more than QVX_SE_MAX_QUERY_WILDCARDS wildcards, or more than 1,000
 * terms once parsed. The matcher stops after half a second and returns the
 * hits found by then, so a query never runs for long. */
QVX_SE_API int full_text_search(const char *query, result_info **array, int reserved);

/* Reorders an array from index_search or full_text_search in place: mode 1
 * by level, highest first, then by relevance (weight, greatest first), then
 * by title; mode 2 by relevance alone, the order full_text_search gives;
 * mode 4 by title in natural order (numbers in titles compare by value);
 * ties keep their order. Returns 0; -1 for an unknown array or mode (the
 * array is then left as it is). */
QVX_SE_API int sort(int mode, result_info *array);

/* Give an array back to the library. */
QVX_SE_API void release_index_info(index_info *array);
QVX_SE_API void release_result_info(result_info *array);

#ifdef __cplusplus
}
#endif

#endif /* QVX_SE_H */
