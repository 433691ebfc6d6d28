/* scan_directory: kept inline, it sits on every lookup's path. */
#include "access.h"

#include <algorithm>
#include <cstring>

namespace qvx::fs {

/* Reads small pieces of one file in order: a piece inside the block the
 * last piece came from is served straight from that block's cache slot. */
class SequentialReader {
public:
    SequentialReader(qvx_fs_package p, const InodeRecord &record)
        : p_(p), record_(record), size_(file_size(record)), bs_(p->layout.bs)
    {
    }

    /* The `length` bytes at `offset`: a pointer into the cache, or into
     * `scratch` (which must hold them); null when the file has no such
     * bytes. Valid until the next call. */
    const unsigned char *view(int64_t offset, int64_t length, unsigned char *scratch)
    {
        if (slot_ && slot_->number == block_ && offset >= start_ && offset + length <= start_ + bs_
            && offset + length <= size_)
            return slot_->bytes.get() + (offset - start_);
        const bool whole = read_bytes(p_, record_, offset, scratch, length) == length;
        slot_ = nullptr;
        if (whole && bs_ > 0) {
            const int64_t k = (offset + length) / bs_;
            block_ = map_block(p_, record_, k);
            slot_ = cached_slot(p_, block_);
            start_ = k * bs_;
        }
        return whole ? scratch : nullptr;
    }

private:
    qvx_fs_package p_;
    const InodeRecord &record_;
    int64_t size_;
    int64_t bs_;
    int64_t start_ = 0;
    int64_t block_ = 0;
    const BlockSlot *slot_ = nullptr;
};

template <typename Visit>
void scan_directory(qvx_fs_package p, InodeRecord &dir, Visit visit)
{
    if (!refresh_inode(p, dir) || dir.kind == kRegular)
        return;
    SequentialReader reader(p, dir);
    unsigned char scratch[256];
    const unsigned char *at = reader.view(0, 4, scratch);
    if (!at)
        return;
    int64_t count = get_le32(at);
    /* Each entry but "." and ".." names an inode of its own, so a sound
     * directory never holds more entries than the package has inodes. */
    count = std::min<int64_t>({count, p->layout.c + 2, kMaxDirectoryEntries});
    int64_t offset = 4;
    for (int64_t i = 0; i < count; ++i) {
        at = reader.view(offset, 1, scratch);
        if (!at || *at < 2)
            return;
        const int length = *at;
        const unsigned char *number = reader.view(offset + 1 + length, 4, scratch);
        if (!number)
            return;
        const int32_t inode = get_le32(number);
        const unsigned char *name = reader.view(offset + 1, length, scratch);
        if (!name)
            return;
        if (!visit(EntryPlace{offset, length, inode}, reinterpret_cast<const char *>(name)))
            return;
        offset += length + 5;
    }
}

/* The stored name of an entry: its bytes up to the first zero. */
inline std::string_view stored_name(const EntryPlace &at, const char *name)
{
    return std::string_view(name, strnlen(name, static_cast<std::size_t>(at.length)));
}

/* True when the stored name equals `wanted` (which holds no zero byte). */
inline bool name_equals(const EntryPlace &at, const char *name, std::string_view wanted)
{
    const std::size_t w = wanted.size();
    return static_cast<std::size_t>(at.length) >= w && std::memcmp(name, wanted.data(), w) == 0
        && (static_cast<std::size_t>(at.length) == w || name[w] == '\0');
}

} // namespace qvx::fs
