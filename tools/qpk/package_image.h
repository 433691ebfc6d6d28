/*
 * package_image.h - a read-only view of a package file that reads the bytes
 * of the format directly, without the library: qpk info and qpk check use it
 * so that their findings do not depend on the code they check.
 *
 * Every read is bounds-checked against the file; bytes past the end of the
 * file read as zero, as they do for the library.
 */
#ifndef QVX_TOOLS_QPK_PACKAGE_IMAGE_H
#define QVX_TOOLS_QPK_PACKAGE_IMAGE_H

#include "format.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qpk {

namespace fs = qvx::fs;

struct Inode {
    int32_t number = 0;
    int32_t size = 0;
    int32_t kind = 0;
    int32_t change_counter = 0;
    int32_t block_count = 0;
    int32_t direct[fs::kDirectBlocks] = {};
    int32_t single_indirect = 0;
    int32_t double_indirect = 0;
    int32_t reserved = 0;
};

class PackageImage {
public:
    /* Opens `path` read-only. Null with `why` set when it is missing, not a
     * package (no "QVFS" magic) or shorter than the regions before the data
     * area that its header implies. */
    static std::unique_ptr<PackageImage> open(const std::string &path, std::string &why);
    ~PackageImage();
    PackageImage(const PackageImage &) = delete;
    PackageImage &operator=(const PackageImage &) = delete;

    const fs::PackageHeader &header() const { return header_; }
    const fs::Layout &layout() const { return layout_; }
    int64_t length() const { return length_; }

    bool inode_marked(int64_t n) const;
    bool block_marked(int64_t b) const;
    int64_t marked_inodes() const;
    int64_t marked_blocks() const;

    /* The record of inode n (1..c). */
    Inode inode(int64_t n) const;
    /* The bs bytes of block b (1..d); zeros past the end of the file. */
    void read_block(int64_t b, std::vector<unsigned char> &out) const;
    /* Entry `index` of the indirect block b. */
    int32_t block_entry(int64_t b, int64_t index) const;

private:
    PackageImage() = default;
    void read_at(int64_t offset, void *data, int64_t size) const;
    bool bit(int64_t byte_index, int64_t bit_index) const;

    int fd_ = -1;
    int64_t length_ = 0;
    fs::PackageHeader header_{};
    fs::Layout layout_;
    std::vector<unsigned char> bitmaps_; // inode bitmap, then block bitmap
    mutable int64_t cached_block_ = 0;   // one block cache for indirect entries
    mutable std::vector<unsigned char> cache_;
};

} // namespace qpk

#endif
