/*
 * Making, sorting and releasing the result and index arrays the engine hands
 * to its callers.
 */
#include "result_arrays.h"

#include "natural_order.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>

namespace qvx::se {

namespace {

// Keeps the hits next to the records whose string pointers are taken from them, so those hits stay
// in place as long as the array is registered.
struct ResultArray {
    std::vector<result_info> records;
    std::vector<Hit> hits;
};

std::mutex arrays_mutex;
// Arrays are keyed by the exact pointer handed out. Any other pointer, such as one into the middle
// of an array, is treated as unknown.
std::map<const result_info *, std::unique_ptr<ResultArray>> result_arrays;
std::map<const index_info *, std::unique_ptr<std::vector<index_info>>> index_arrays;

constexpr std::uint32_t kTag = 0x51565853u; /* marks a record as ours */

// Writes a marker and the record's hit index into the caller-visible reserved bytes, so a later
// sort or topic lookup can find the hit behind each record.
void stamp(result_info &r, std::uint32_t index)
{
    std::memcpy(r.reserved, &kTag, 4);
    std::memcpy(r.reserved + 4, &index, 4);
}

// Reads the index even when the marker is wrong; callers must check the return value first.
bool index_of(const result_info &r, std::uint32_t &index)
{
    std::uint32_t tag;
    std::memcpy(&tag, r.reserved, 4);
    std::memcpy(&index, r.reserved + 4, 4);
    return tag == kTag;
}

} // namespace

result_info *make_result_array(std::vector<Hit> hits)
{
    if (hits.empty())
        return nullptr;
    auto a = std::make_unique<ResultArray>();
    a->hits = std::move(hits);
    a->records.resize(a->hits.size());
    for (std::size_t i = 0; i < a->hits.size(); ++i) {
        result_info &r = a->records[i];
        r.topic_path = a->hits[i].topic_address().c_str();
        r.package_path = a->hits[i].table->package_path.c_str();
        r.weight = a->hits[i].weight;
        stamp(r, static_cast<std::uint32_t>(i));
    }
    // The first record's address is both the caller's handle and the map key.
    result_info *key = a->records.data();
    std::lock_guard lock(arrays_mutex);
    result_arrays.emplace(key, std::move(a));
    return key;
}

index_info *make_index_array(const std::vector<std::string> &keywords)
{
    if (keywords.empty())
        return nullptr;
    auto a = std::make_unique<std::vector<index_info>>(keywords.size());
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        index_info &slot = (*a)[i];
        std::memset(slot.keyword, 0, sizeof slot.keyword);
        // Copies at most one byte less than the slot and zero-fills the rest, so every keyword
        // ends with a NUL. Longer keywords are cut short.
        std::memcpy(slot.keyword, keywords[i].data(), std::min(keywords[i].size(), sizeof slot.keyword - 1));
    }
    index_info *key = a->data();
    std::lock_guard lock(arrays_mutex);
    index_arrays.emplace(key, std::move(a));
    return key;
}

bool sort_result_array(int mode, result_info *array)
{
    // Mode 1 orders by level, then weight, then title. Mode 2 orders by relevance, and mode 4 by
    // title alone.
    if (mode != 1 && mode != 2 && mode != 4)
        return false;
    std::lock_guard lock(arrays_mutex);
    auto it = result_arrays.find(array);
    if (it == result_arrays.end())
        return false;
    ResultArray &a = *it->second;
    std::size_t n = a.records.size();
    std::vector<std::uint32_t> order(n);
    // `order[i]` starts as the hit index stamped into record i, so sorting permutes hit indices
    // rather than records.
    for (std::size_t i = 0; i < n; ++i)
        if (!index_of(a.records[i], order[i]) || order[i] >= n)
            return false; /* not our record any more: leave the array alone */
    /* the titles' sort keys, made for the records of this array only */
    std::vector<std::string> keys(mode == 2 ? 0 : n);
    // `keys` is indexed by hit index. Mode 2 never compares titles, so it makes no keys.
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = natural_key(a.hits[i].topic->title);
    auto by_title = [&](std::uint32_t x, std::uint32_t y) { return natural_compare(keys[x], keys[y]) < 0; };
    /* the hits were made in the matcher's order: by relevance, ties kept */
    auto by_relevance = [&](std::uint32_t x, std::uint32_t y) {
        if (a.hits[x].weight != a.hits[y].weight)
            return a.hits[x].weight > a.hits[y].weight;
        // Equal weights fall back to the lower hit index. That gives a total order, so plain
        // `std::sort` gives a repeatable result.
        return x < y;
    };
    if (mode == 1)
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
            // Higher levels come first. For example, levels 2 and 1 put the level-2 hit ahead,
            // whatever the weights.
            int lx = a.hits[x].topic->level, ly = a.hits[y].topic->level;
            if (lx != ly)
                return lx > ly;
            if (a.hits[x].weight != a.hits[y].weight)
                return a.hits[x].weight > a.hits[y].weight;
            return by_title(x, y);
        });
    else if (mode == 2)
        std::sort(order.begin(), order.end(), by_relevance);
    else
        std::stable_sort(order.begin(), order.end(), by_title);
    // Rewrites every record from its hit and restamps it, so the stamps match the new positions
    // for the next sort or lookup.
    for (std::size_t i = 0; i < n; ++i) {
        const Hit &h = a.hits[order[i]];
        a.records[i].topic_path = h.topic_address().c_str();
        a.records[i].package_path = h.table->package_path.c_str();
        a.records[i].weight = h.weight;
        stamp(a.records[i], order[i]);
    }
    return true;
}

const TopicEntry *result_array_topic(const result_info *array, std::size_t i)
{
    std::lock_guard lock(arrays_mutex);
    auto it = result_arrays.find(array);
    if (it == result_arrays.end() || i >= it->second->records.size())
        return nullptr;
    std::uint32_t index = 0;
    // A record whose stamp was overwritten gives null instead of a hit.
    if (!index_of(it->second->records[i], index) || index >= it->second->hits.size())
        return nullptr;
    return it->second->hits[index].topic.get();
}

std::size_t result_array_length(const result_info *array)
{
    std::lock_guard lock(arrays_mutex);
    auto it = result_arrays.find(array);
    return it == result_arrays.end() ? 0 : it->second->records.size();
}

void release_result_array(result_info *array)
{
    // `gone` is declared before the lock, so it is destroyed after the lock is released and the
    // array is freed outside the mutex.
    std::unique_ptr<ResultArray> gone;
    std::lock_guard lock(arrays_mutex);
    auto it = result_arrays.find(array);
    if (it == result_arrays.end())
        return;
    gone = std::move(it->second);
    result_arrays.erase(it);
}

void release_index_array(index_info *array)
{
    // Declared before the lock for the same reason as in `release_result_array`.
    std::unique_ptr<std::vector<index_info>> gone;
    std::lock_guard lock(arrays_mutex);
    auto it = index_arrays.find(array);
    if (it == index_arrays.end())
        return;
    gone = std::move(it->second);
    index_arrays.erase(it);
}

} // namespace qvx::se
