/*
 * The arrays the engine hands out, and what it keeps beside each: the hits
 * (whose tables keep the strings alive) and the array's length, which sort
 * needs because it is given only the array.
 *
 * Each result record carries, in its reserved bytes, the index of its hit
 * in the array's hit list, so sort can reorder records that were already
 * reordered.
 */
#ifndef QVX_SE_RESULT_ARRAYS_H
#define QVX_SE_RESULT_ARRAYS_H

#include "qvx_se.h"
#include "searcher.h"

#include <string>
#include <vector>

namespace qvx::se {

/* Makes a result array of `hits`; null when there are none. */
result_info *make_result_array(std::vector<Hit> hits);

/* Makes a keyword array; null when there are none. */
index_info *make_index_array(const std::vector<std::string> &keywords);

/* Reorders in place; false for an unknown array or mode. */
bool sort_result_array(int mode, result_info *array);

/* The topic of record `i` of a live array (after any sort), alive as long
 * as the array; null for an unknown array, an index out of range or a
 * record not ours. */
const TopicEntry *result_array_topic(const result_info *array, std::size_t i);

/* The length of a live array (0 when unknown). */
std::size_t result_array_length(const result_info *array);

void release_result_array(result_info *array);
void release_index_array(index_info *array);

} // namespace qvx::se

#endif
