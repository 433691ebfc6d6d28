/*
 * access.cpp - raw file access, the two caches and the block map.
 */
#include "access.h"
#include "alloc.h"
#include "file_io.h"
#include "transaction.h"
#include "write_hook.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/uio.h>
#include <unistd.h>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are read as little-endian structs");

namespace qvx::fs {

bool read_at(qvx_fs_package p, int64_t offset, void *buffer, std::size_t length, std::size_t *got)
{
    if (offset < 0)
        return false;
    auto *out = static_cast<unsigned char *>(buffer);
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(p->fd, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EINVAL || errno == EOVERFLOW)
                break; /* beyond anything the file can hold: reads as zero */
            return false;
        }
        if (n == 0)
            break; /* end of file */
        done += static_cast<std::size_t>(n);
    }
    if (done < length)
        std::memset(out + done, 0, length - done);
    if (got)
        *got = done;
    return true;
}

bool write_at(qvx_fs_package p, int64_t offset, const void *data, std::size_t length)
{
    if (offset < 0 || p->read_only)
        return false;
    /* The running transaction saves the original bytes first; a journal
     * that cannot be written stops the write here. */
    if (!journal_before_write(p, offset, length) || !write_allowed()) {
        note_write_failure(p, errno);
        return false;
    }
    if (!qvx::platform::pwrite_all(p->fd, data, length, offset)) {
        note_write_failure(p, errno);
        return false;
    }
    return true;
}

void forget_cached_state(qvx_fs_package p)
{
    /* The caches are the file's, shared by its handles in this process:
     * none of them may keep what a rollback put back. */
    PackageCaches &caches = *p->caches;
    caches.inode_cache.fill(InodeRecord{});
    if (caches.block_cache)
        for (std::unique_ptr<BlockSlot> &slot : *caches.block_cache)
            if (slot)
                slot->number = 0; /* kept: file handles may point at it */
    forget_bitmap_memory(p);
}

bool load_inode(qvx_fs_package p, int64_t n)
{
    if (!p->layout.valid_inode(n))
        return false;
    InodeRecord &slot = p->caches->inode_cache[cache_slot(n)];
    if (!read_at(p, p->layout.inode_offset(n), &slot, sizeof slot)) {
        slot = InodeRecord{};
        return false;
    }
    return true;
}

namespace {

/* Bytes of the inode table read at once when a lookup needs a record. */
constexpr int64_t kInodePage = 4096;

} // namespace

bool load_inode_page(qvx_fs_package p, int64_t n)
{
    if (!p->layout.valid_inode(n))
        return false;
    const Layout &l = p->layout;
    const int64_t at = l.inode_offset(n);
    const int64_t start = std::max(l.inode_table(), at - at % kInodePage);
    const int64_t end = std::min(l.data_area(), std::max(at - at % kInodePage + kInodePage, at + kInodeSize));
    alignas(InodeRecord) unsigned char page[kInodePage + kInodeSize];
    if (end - start > static_cast<int64_t>(sizeof page))
        return load_inode(p, n);
    InodeRecord &slot = p->caches->inode_cache[cache_slot(n)];
    if (!read_at(p, start, page, static_cast<std::size_t>(end - start))) {
        slot = InodeRecord{};
        return false;
    }
    const int64_t first = (start - l.inode_table() + kInodeSize - 1) / kInodeSize + 1;
    for (int64_t m = first; l.inode_offset(m) + kInodeSize <= end; ++m) {
        const unsigned char *record = page + (l.inode_offset(m) - start);
        if (m == n) {
            std::memcpy(&slot, record, sizeof slot);
            continue;
        }
        InodeRecord &other = p->caches->inode_cache[cache_slot(m)];
        if (other.number == 0 && get_le32(record) == m)
            std::memcpy(&other, record, sizeof other);
    }
    return true;
}

bool copy_inode(qvx_fs_package p, int64_t n, InodeRecord &out)
{
    if (!p->layout.valid_inode(n))
        return false;
    InodeRecord &slot = p->caches->inode_cache[cache_slot(n)];
    if (slot.number != n && !load_inode_page(p, n))
        return false;
    if (slot.number != n)
        return false; /* not an inode in use */
    out = slot;
    return true;
}

bool refresh_inode(qvx_fs_package p, InodeRecord &copy)
{
    const int64_t n = copy.number;
    if (!p->layout.valid_inode(n))
        return false;
    InodeRecord &slot = p->caches->inode_cache[cache_slot(n)];
    if (slot.number != n && (!load_inode_page(p, n) || slot.number != n))
        return false;
    if (slot.change_counter != copy.change_counter || std::memcmp(&slot, &copy, sizeof slot) != 0) {
        slot.change_counter = wrapping_add(slot.change_counter, 1);
        copy = slot;
    }
    return true;
}

bool store_inode(qvx_fs_package p, const InodeRecord &copy)
{
    const int64_t n = copy.number;
    if (!p->layout.valid_inode(n))
        return false;
    /* Bits set for what the record names reach the file before it. */
    if (p->allocation_sessions > 0 && !flush_bitmaps(p))
        return false;
    if (!write_at(p, p->layout.inode_offset(n), &copy, sizeof copy))
        return false;
    /* The slot now holds exactly what was written. */
    p->caches->inode_cache[cache_slot(n)] = copy;
    return true;
}

namespace {

/* Slots of closed packages, kept for the next package to open: a pass that
 * opens a package per request would otherwise allocate and free its slot
 * buffers (and fault their pages in) every time. Bounded; all of one block
 * size. */
class SlotPool {
public:
    std::unique_ptr<BlockSlot> take(int64_t size)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (count_ == 0 || size != size_)
            return nullptr;
        return std::move(slots_[--count_]);
    }

    void give(std::unique_ptr<BlockSlot> slot, int64_t size)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (count_ == 0)
            size_ = size;
        if (size == size_ && count_ < kKept) {
            slot->number = 0;
            slots_[count_++] = std::move(slot);
        }
    }

private:
    static constexpr int kKept = 64;
    std::mutex mutex_;
    int64_t size_ = 0;
    int count_ = 0;
    std::unique_ptr<BlockSlot> slots_[kKept];
};

SlotPool &slot_pool()
{
    static SlotPool *pool = new SlotPool; /* never destroyed: usable during exit */
    return *pool;
}

/* The slot of block b, created on first use; filled from the file when
 * `fill` and it holds another block. Null when memory runs out or the read
 * fails. */
BlockSlot *block_slot(qvx_fs_package p, int64_t b, bool fill)
{
    if (!p->caches->block_cache) {
        p->caches->block_cache.reset(new (std::nothrow) std::array<std::unique_ptr<BlockSlot>, kCacheSlots>());
        if (!p->caches->block_cache)
            return nullptr;
        p->caches->block_size = p->layout.bs;
    }
    std::unique_ptr<BlockSlot> &slot = (*p->caches->block_cache)[cache_slot(b)];
    if (!slot) {
        std::unique_ptr<BlockSlot> made = slot_pool().take(p->layout.bs);
        if (!made) {
            made.reset(new (std::nothrow) BlockSlot);
            if (!made)
                return nullptr;
            made->bytes.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(p->layout.bs)]);
            if (!made->bytes)
                return nullptr;
        }
        slot = std::move(made);
    }
    if (fill && slot->number != b) {
        slot->number = 0;
        if (!read_at(p, p->layout.block_offset(b), slot->bytes.get(), static_cast<std::size_t>(p->layout.bs)))
            return nullptr;
        slot->number = b;
    }
    return slot.get();
}

} // namespace

PackageCaches::~PackageCaches()
{
    if (!block_cache)
        return;
    for (std::unique_ptr<BlockSlot> &slot : *block_cache)
        if (slot)
            slot_pool().give(std::move(slot), block_size);
}

const BlockSlot *cached_slot(qvx_fs_package p, int64_t b)
{
    if (!p->caches->block_cache || b <= 0)
        return nullptr;
    const BlockSlot *slot = (*p->caches->block_cache)[cache_slot(b)].get();
    return slot && slot->number == b ? slot : nullptr;
}

namespace {

/* Blocks read ahead in one call when a file is read past its cached
 * blocks. */
constexpr int64_t kReadAhead = 16;

bool block_cached(qvx_fs_package p, int64_t b)
{
    if (!p->caches->block_cache)
        return false;
    const std::unique_ptr<BlockSlot> &slot = (*p->caches->block_cache)[cache_slot(b)];
    return slot && slot->number == b;
}

/* Reading a file from block b (its logical block k) on: when the next
 * logical blocks lie in the following block numbers, fill their slots too,
 * all with one read. Each slot then holds its block exactly as read_block
 * would have loaded it. */
void read_ahead(qvx_fs_package p, const InodeRecord &record, int64_t k, int64_t b, int64_t last_k)
{
    int64_t n = 1;
    while (n < kReadAhead && k + n <= last_k && p->layout.valid_block(b + n) && !block_cached(p, b + n) &&
           map_block(p, record, k + n) == b + n)
        ++n;
    if (n == 1)
        return;
    BlockSlot *slots[kReadAhead];
    iovec parts[kReadAhead];
    for (int64_t i = 0; i < n; ++i) {
        slots[i] = block_slot(p, b + i, false);
        if (!slots[i])
            return;
        slots[i]->number = 0;
        parts[i].iov_base = slots[i]->bytes.get();
        parts[i].iov_len = static_cast<std::size_t>(p->layout.bs);
    }
    ssize_t got;
    do {
        got = ::preadv(p->fd, parts, static_cast<int>(n), static_cast<off_t>(p->layout.block_offset(b)));
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return;
    /* Short: the rest lies past the end of the file and reads as zero. */
    for (int64_t i = 0; i < n; ++i) {
        const int64_t start = i * p->layout.bs;
        if (got < start + p->layout.bs) {
            const int64_t have = got > start ? got - start : 0;
            std::memset(slots[i]->bytes.get() + have, 0, static_cast<std::size_t>(p->layout.bs - have));
        }
        slots[i]->number = b + i;
    }
}

bool in_block(const Layout &l, int64_t offset, int64_t length)
{
    return offset >= 0 && length >= 0 && offset <= l.bs && length <= l.bs - offset;
}

} // namespace

int64_t read_block(qvx_fs_package p, int64_t b, int64_t offset, int64_t length, void *destination)
{
    if (!p->layout.valid_block(b) || !in_block(p->layout, offset, length))
        return 0;
    BlockSlot *slot = block_slot(p, b, true);
    if (!slot)
        return 0;
    std::memcpy(destination, slot->bytes.get() + offset, static_cast<std::size_t>(length));
    return length;
}

namespace {

/* Writes `length` bytes that start at `offset` inside block b and run on
 * through the blocks that follow it, with one write (write-through). */
int64_t write_run(qvx_fs_package p, int64_t b, int64_t offset, const void *data, int64_t length)
{
    const Layout &l = p->layout;
    if (!l.valid_block(b) || offset < 0 || offset >= l.bs || length < 0)
        return 0;
    const int64_t last = b + (offset + length - 1) / l.bs;
    if (length == 0 || !l.valid_block(last))
        return 0;
    if (!write_at(p, l.block_offset(b) + offset, data, static_cast<std::size_t>(length)))
        return 0;
    /* The cache stays true to the file: a slot that holds one of the
     * blocks written takes the new bytes; other slots keep the blocks they
     * hold, which this write did not touch. A written block is not read
     * back: the next read of it fetches it. */
    if (!p->caches->block_cache)
        return length;
    auto *in = static_cast<const unsigned char *>(data);
    int64_t done = 0;
    for (int64_t block = b; block <= last; ++block) {
        const int64_t start = block == b ? offset : 0;
        const int64_t piece = std::min(l.bs - start, length - done);
        const std::unique_ptr<BlockSlot> &slot = (*p->caches->block_cache)[cache_slot(block)];
        if (slot && slot->number == block)
            std::memcpy(slot->bytes.get() + start, in + done, static_cast<std::size_t>(piece));
        done += piece;
    }
    return length;
}

} // namespace

int64_t write_block(qvx_fs_package p, int64_t b, int64_t offset, const void *data, int64_t length)
{
    if (!in_block(p->layout, offset, length) || offset == p->layout.bs)
        return 0;
    return write_run(p, b, offset, data, length);
}

int32_t read_entry(qvx_fs_package p, int64_t b, int64_t index)
{
    unsigned char raw[4];
    if (index < 0 || index >= p->layout.per_block() || read_block(p, b, index * 4, 4, raw) != 4)
        return 0;
    return get_le32(raw);
}

bool write_entry(qvx_fs_package p, int64_t b, int64_t index, int32_t value)
{
    unsigned char raw[4];
    put_le32(raw, value);
    return index >= 0 && index < p->layout.per_block() && write_block(p, b, index * 4, raw, 4) == 4;
}

int64_t map_block(qvx_fs_package p, const InodeRecord &record, int64_t k)
{
    const Layout &l = p->layout;
    const int64_t P = l.per_block();
    int64_t b = 0;
    if (k < 0)
        return 0;
    if (k < kDirectBlocks) {
        b = record.direct[k];
    } else if (k < kDirectBlocks + P) {
        b = read_entry(p, record.single_indirect, k - kDirectBlocks);
    } else if (k < kDirectBlocks + P + P * P) {
        const int64_t j = k - kDirectBlocks - P;
        b = read_entry(p, read_entry(p, record.double_indirect, j / P), j % P);
    }
    return l.valid_block(b) ? b : 0;
}

/* Sizes and positions inside one file stay below 2^31 and blocks below
 * 2^21 bytes, so the block arithmetic of reading and writing is done in
 * 32 bits (a 64-bit division costs several times as much). */
int64_t read_bytes(qvx_fs_package p, const InodeRecord &record, int64_t position, void *buffer, int64_t count)
{
    const int64_t size = file_size(record);
    if (position < 0 || position >= size || count <= 0 || !p->layout.usable())
        return 0;
    const uint32_t bs = static_cast<uint32_t>(p->layout.bs);
    const uint32_t n = static_cast<uint32_t>(std::min(count, size - position));
    auto *out = static_cast<unsigned char *>(buffer);
    uint32_t done = 0;
    while (done < n) {
        const uint32_t at = static_cast<uint32_t>(position) + done;
        const uint32_t k = at / bs;
        const uint32_t in = at - k * bs;
        const uint32_t piece = std::min(n - done, bs - in);
        const int64_t b = map_block(p, record, k);
        if (b && !block_cached(p, b))
            read_ahead(p, record, k, b, (size - 1) / bs);
        const int64_t got = b ? read_block(p, b, in, piece, out + done) : 0;
        done += static_cast<uint32_t>(got);
        if (got < piece)
            break;
    }
    return done;
}

int64_t write_bytes(qvx_fs_package p, const InodeRecord &record, int64_t position, const void *data, int64_t count)
{
    const int64_t size = file_size(record);
    if (position < 0 || position >= size || count <= 0 || !p->layout.usable())
        return 0;
    const uint32_t bs = static_cast<uint32_t>(p->layout.bs);
    const uint32_t n = static_cast<uint32_t>(std::min(count, size - position));
    auto *in_data = static_cast<const unsigned char *>(data);
    /* Pieces that land in consecutive blocks go out as one write. */
    uint32_t done = 0;
    uint32_t run_from = 0; /* first byte of the pending run */
    int64_t run_block = 0; /* its first block */
    int64_t run_next = 0;  /* the block that would continue it */
    uint32_t run_in = 0;   /* its offset inside run_block */
    const auto flush = [&]() {
        if (done == run_from)
            return true;
        const int64_t put = write_run(p, run_block, run_in, in_data + run_from, done - run_from);
        if (put != done - run_from) {
            done = run_from;
            return false;
        }
        return true;
    };
    while (done < n) {
        const uint32_t at = static_cast<uint32_t>(position) + done;
        const uint32_t k = at / bs;
        const uint32_t in = at - k * bs;
        const uint32_t piece = std::min(n - done, bs - in);
        const int64_t b = map_block(p, record, k);
        if (!b)
            break;
        if (done == run_from || b != run_next || in != 0) {
            if (!flush())
                return done;
            run_from = done;
            run_block = b;
            run_in = in;
        }
        run_next = b + 1;
        done += piece;
    }
    flush();
    return done;
}

} // namespace qvx::fs
