/*
 * fit_layout.cpp - the header values of a new package fitted to its tree
 * (see fit_layout.h).
 */
#include "fit_layout.h"

#include "format.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace qpk {

namespace {

constexpr int kMaxDepth = 256;
/* Room every fitted package has at least: inodes, and bytes of blocks. The
 * unused parts of the bitmaps, the inode table and the data area are never
 * written, so they take no disk space. */
constexpr int64_t kMinInodes = 8192;
constexpr int64_t kMinBytes = int64_t(64) << 20;
/* A directory's bytes: the count, ".", ".." and an entry (name, zero,
 * length byte, inode number) per name. */
constexpr int64_t kDirectoryHead = 19;
constexpr int64_t kEntryOverhead = 6;

void add(TreeCensus &c, int64_t size)
{
    for (int i = 0; i < 4; ++i)
        c.blocks[i] += blocks_for(size, kFitBlockSizes[i]);
}

void walk(const std::string &dir, bool follow_links, int depth, std::set<std::pair<dev_t, ino_t>> &ancestors,
          TreeCensus &c, int64_t max_entries)
{
    if (c.files + c.directories >= max_entries)
        return;
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return;
    ++c.directories;
    int64_t dir_bytes = kDirectoryHead;
    std::vector<std::string> subdirs;
    while (const dirent *e = ::readdir(d)) {
        if (c.files + c.directories >= max_entries)
            break;
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        std::string path = dir + "/" + e->d_name;
        struct stat st;
        if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth < kMaxDepth && !ancestors.count({st.st_dev, st.st_ino}))
                subdirs.push_back(std::move(path));
        } else if (S_ISREG(st.st_mode)) {
            ++c.files;
            c.largest = std::max<int64_t>(c.largest, st.st_size);
            add(c, st.st_size);
        } else {
            continue;
        }
        dir_bytes += static_cast<int64_t>(std::strlen(e->d_name)) + kEntryOverhead;
    }
    ::closedir(d);
    add(c, dir_bytes);
    for (const std::string &sub : subdirs) {
        struct stat st;
        if (::stat(sub.c_str(), &st) != 0)
            continue;
        auto it = ancestors.insert({st.st_dev, st.st_ino}).first;
        walk(sub, follow_links, depth + 1, ancestors, c, max_entries);
        ancestors.erase(it);
    }
}

} // namespace

int64_t blocks_for(int64_t size, int32_t bs)
{
    const int64_t per = bs / 4;
    int64_t k = std::max<int64_t>(1, (size + bs - 1) / bs);
    int64_t map = 0;
    if (k > qvx::fs::kDirectBlocks)
        map += 1; /* the single-indirect block */
    if (k > qvx::fs::kDirectBlocks + per)
        map += 1 + (k - qvx::fs::kDirectBlocks - per + per - 1) / per; /* double-indirect and second-level */
    return k + map;
}

TreeCensus census_tree(const std::string &dir, bool follow_links, int64_t max_entries)
{
    TreeCensus c;
    std::set<std::pair<dev_t, ino_t>> ancestors;
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0)
        ancestors.insert({st.st_dev, st.st_ino});
    walk(dir, follow_links, 0, ancestors, c, max_entries);
    return c;
}

qvx::fs::NewLayout fit_layout(const TreeCensus &census, int generated_per_file)
{
    /* Room to grow: half again of what the tree needs and a fixed reserve;
     * the library rounds each count up to a power of two besides. */
    auto room = [](int64_t need) { return need + need / 2 + 1024; };
    const int64_t generated = census.files * generated_per_file;
    const int64_t inodes = std::max<int64_t>(kMinInodes, room(census.files + census.directories + 2 * generated));
    qvx::fs::NewLayout best;
    int64_t best_bytes = -1;
    for (int i = 0; i < 4; ++i) {
        const int32_t bs = kFitBlockSizes[i];
        const int64_t per = bs / 4;
        const int64_t max_file = (qvx::fs::kDirectBlocks + per + per * per) * bs;
        if (census.largest > max_file / 2)
            continue; /* the largest file could not double */
        const int64_t blocks = std::max<int64_t>(kMinBytes / bs, room(census.blocks[i] + 2 * generated));
        const int64_t bytes = census.blocks[i] * bs + inodes * qvx::fs::kInodeSize + blocks / 8;
        if (blocks > INT32_MAX / 2 || inodes > INT32_MAX / 2)
            continue;
        if (best_bytes < 0 || bytes < best_bytes) {
            best_bytes = bytes;
            best = qvx::fs::NewLayout{bs, static_cast<int32_t>(inodes), static_cast<int32_t>(blocks)};
        }
    }
    return best; /* nothing fitted: the library's own values */
}

} // namespace qpk
