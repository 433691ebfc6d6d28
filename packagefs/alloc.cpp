/*
 * Allocation of inodes and blocks, and growing and truncating a file's block
 * map. The definitions of alloc.h.
 */
#include "alloc.h"
#include "access.h"
#include "error.h"
#include "transaction.h"

#include <algorithm>
#include <vector>

namespace qvx::fs {

namespace {

// Where one bitmap sits in the package file and how much of it counts; a scan reads bytes [0,
// bytes) from offset and stops at bit index items.
struct BitmapPlace {
    int64_t offset; /* of the bitmap's first byte */
    int64_t items;  /* bits that count */
    int64_t bytes;  /* bytes it has */
};

// The inode bitmap starts right after the header sector and counts c bits over c/8 bytes; the
// block bitmap follows it with d bits over d/8 bytes.
BitmapPlace place_of(const Layout &l, Bitmap which)
{
    if (which == Bitmap::kInodes)
        return {l.inode_bitmap(), l.c, l.c / 8};
    return {l.block_bitmap(), l.d, l.d / 8};
}

// Called only for a byte that is not 0xFF, so the loop stops below bit 8; for 0x07 it returns 3.
int lowest_clear_bit(unsigned char byte)
{
    int bit = 0;
    while (byte & (1u << bit))
        ++bit;
    return bit;
}

} // namespace

// Declared here so bitmap_piece can write a piece's pending bits before it reads another piece
// into the same memory.
bool flush_bitmap(qvx_fs_package p, Bitmap which);

namespace {

// Marks each remembered piece as absent, restarts scans at byte 0 and drops any unwritten bits;
// clearing the stamp stops a later session from trusting this memory.
void forget_bitmaps(qvx_fs_package p)
{
    for (BitmapMemory &m : p->bitmap_memory) {
        m.piece = -1;
        m.first_open_piece = 0;
        m.dirty_from = m.dirty_to = 0;
    }
    p->bitmap_kept_stamp = 0;
}

} // namespace

void forget_bitmap_memory(qvx_fs_package p) { forget_bitmaps(p); }

/* The memory of the last session still holds when this handle has held the
 * package alone since (no other opener, here or elsewhere, could change a
 * bitmap meanwhile). */
AllocationSession::AllocationSession(qvx_fs_package p) : p_(p)
{
    // Only the outermost session decides; nested ones just count. The memory survives only when
    // the lock reports a nonzero sole stamp equal to the one kept when the last session ended. The
    // stamp is zeroed while a session is open.
    if (p_->allocation_sessions++ == 0) {
        const unsigned long long stamp = p_->lock.sole_stamp();
        if (stamp == 0 || stamp != p_->bitmap_kept_stamp)
            forget_bitmaps(p_);
        p_->bitmap_kept_stamp = 0;
    }
}

AllocationSession::~AllocationSession()
{
    // The last session to end writes the pending bits. The memory is kept for the next session
    // only if that write succeeded and the lock reports a nonzero sole stamp.
    if (--p_->allocation_sessions == 0) {
        const bool written = flush_bitmaps(p_);
        const unsigned long long stamp = written ? p_->lock.sole_stamp() : 0;
        if (stamp == 0)
            forget_bitmaps(p_);
        p_->bitmap_kept_stamp = stamp;
    }
}

namespace {

/* The bitmap bytes at `start` (a piece boundary), `length` of them: from
 * the session's memory or the file. */
unsigned char *bitmap_piece(qvx_fs_package p, Bitmap which, const BitmapPlace &bm, int64_t start, int64_t length,
                            unsigned char *scratch)
{
    // Inside a session a hit needs the same start and length. On a miss, pending bits are written
    // first because m.bytes is about to be overwritten. Outside a session the caller's scratch
    // buffer is used and nothing is remembered.
    BitmapMemory &m = p->bitmap_memory[static_cast<int>(which)];
    const bool remember = p->allocation_sessions > 0;
    if (remember && m.piece == start && m.length == length)
        return m.bytes;
    if (remember && !flush_bitmap(p, which))
        return nullptr;
    unsigned char *into = remember ? m.bytes : scratch;
    // Marked absent before the read, so a failed read leaves no half-filled piece that a later
    // call would take as valid.
    if (remember)
        m.piece = -1;
    if (!read_at(p, bm.offset + start, into, static_cast<std::size_t>(length)))
        return nullptr;
    if (remember) {
        m.piece = start;
        m.length = length;
    }
    return into;
}

} // namespace

// Writes only the dirty byte range [dirty_from, dirty_to) of the remembered piece; an empty range
// is success. For example, piece 512 with range 3..5 writes 2 bytes at bitmap offset 515.
bool flush_bitmap(qvx_fs_package p, Bitmap which)
{
    BitmapMemory &m = p->bitmap_memory[static_cast<int>(which)];
    if (m.dirty_to <= m.dirty_from)
        return true;
    const BitmapPlace bm = place_of(p->layout, which);
    if (!write_at(p, bm.offset + m.piece + m.dirty_from, m.bytes + m.dirty_from,
                  static_cast<std::size_t>(m.dirty_to - m.dirty_from)))
        return false;
    m.dirty_from = m.dirty_to = 0;
    return true;
}

bool flush_bitmaps(qvx_fs_package p)
{
    // Both bitmaps are written even if the first write fails; the result is true only when both
    // succeed.
    const bool inodes = flush_bitmap(p, Bitmap::kInodes);
    return flush_bitmap(p, Bitmap::kBlocks) && inodes;
}

namespace {

// Returns the item number, which is bit index plus 1, or 0 when nothing is free or a read or write
// fails. For example, if byte 0 is 0xFF and byte 1 is 0x03, bit 2 is taken, giving index 10 and
// item 11.
int64_t take_lowest_free(qvx_fs_package p, Bitmap which)
{
    if (!p->layout.usable() || p->read_only)
        return 0;
    if (p->allocation_sessions == 0)
        forget_bitmaps(p); /* the bit set below is not remembered */
    const BitmapPlace bm = place_of(p->layout, which);
    BitmapMemory &m = p->bitmap_memory[static_cast<int>(which)];
    unsigned char scratch[kBitmapPiece];
    // A session resumes at the first piece not already found full; a call outside a session scans
    // from byte 0.
    const int64_t from = p->allocation_sessions > 0 ? m.first_open_piece : 0;
    for (int64_t start = from; start < bm.bytes && start * 8 < bm.items; start += kBitmapPiece) {
        // The last piece may be shorter than kBitmapPiece when the bitmap's size is not a multiple
        // of it.
        const int64_t length = std::min<int64_t>(kBitmapPiece, bm.bytes - start);
        unsigned char *piece = bitmap_piece(p, which, bm, start, length, scratch);
        if (!piece)
            return 0;
        for (int64_t i = 0; i < length; ++i) {
            if (piece[i] == 0xFF)
                continue;
            const int bit = lowest_clear_bit(piece[i]);
            const int64_t index = (start + i) * 8 + bit;
            // A clear bit past items lies in padding, so every counted bit is taken and the scan
            // ends with 0.
            if (index >= bm.items)
                return 0;
            const unsigned char updated = piece[i] | static_cast<unsigned char>(1u << bit);
            // piece is m.bytes only inside a session. The bit is then set in memory and the dirty
            // range widened, and flush_bitmap writes it later.
            if (piece == m.bytes) {
                /* Written with the other bits this session sets in the
                 * piece, before any record that names the item is stored. */
                piece[i] = updated;
                // An empty range starts fresh at i; otherwise it grows to cover i. For example,
                // range 3..4 with i = 7 becomes 3..8.
                if (m.dirty_to <= m.dirty_from) {
                    m.dirty_from = i;
                    m.dirty_to = i + 1;
                } else {
                    m.dirty_from = std::min(m.dirty_from, i);
                    m.dirty_to = std::max(m.dirty_to, i + 1);
                }
                return index + 1;
            }
            // Outside a session the single byte is written at once, and the buffer is updated only
            // after the write succeeds.
            if (!write_at(p, bm.offset + start + i, &updated, 1))
                return 0;
            piece[i] = updated;
            return index + 1;
        }
        // Every byte of this piece was 0xFF, so later scans in the session skip it; free_item
        // lowers this mark again.
        if (p->allocation_sessions > 0)
            m.first_open_piece = start + kBitmapPiece;
    }
    return 0;
}

} // namespace

int64_t allocate(qvx_fs_package p, Bitmap which)
{
    const int64_t n = take_lowest_free(p, which);
    if (n && which == Bitmap::kBlocks)
        note_block_taken(p, n);
    return n;
}

// The pending bits are written first so the byte read from the file includes them and the write
// below does not drop them.
void free_item(qvx_fs_package p, Bitmap which, int64_t n)
{
    const bool valid = which == Bitmap::kInodes ? p->layout.valid_inode(n) : p->layout.valid_block(n);
    if (!valid)
        return;
    if (which == Bitmap::kBlocks)
        note_block_given_back(p, n);
    const BitmapPlace bm = place_of(p->layout, which);
    // For example, n = 11 gives byte 1 and bit 2.
    const int64_t byte_index = (n - 1) / 8;
    const int64_t at = bm.offset + byte_index;
    if (!flush_bitmap(p, which))
        return;
    unsigned char byte;
    if (!read_at(p, at, &byte, 1))
        return;
    byte &= static_cast<unsigned char>(~(1u << ((n - 1) % 8)));
    if (!write_at(p, at, &byte, 1))
        return;
    BitmapMemory &m = p->bitmap_memory[static_cast<int>(which)];
    // The start of the piece holding the byte: byte 1000 lies in piece 512. Patching the
    // remembered copy keeps a later flush from setting the cleared bit again. Lowering
    // first_open_piece lets the scan find the freed item.
    const int64_t piece = byte_index - byte_index % kBitmapPiece;
    if (m.piece == piece)
        m.bytes[byte_index - piece] = byte;
    m.first_open_piece = std::min(m.first_open_piece, piece);
}

// If the record cannot be loaded, the bit is cleared again. The fields not reset below are copied
// from the inode cache slot for n after load_inode.
bool allocate_inode(qvx_fs_package p, InodeRecord &out)
{
    const int64_t n = allocate(p, Bitmap::kInodes);
    if (n == 0)
        return false;
    if (!load_inode(p, n)) {
        free_item(p, Bitmap::kInodes, n);
        return false;
    }
    out = p->caches->inode_cache[cache_slot(n)];
    out.number = static_cast<int32_t>(n);
    out.size = 0;
    out.kind = kRegular;
    out.block_count = 0;
    out.change_counter = 1;
    return true;
}

namespace {

/* Appends data block B to the map of `r` (block count N -> N + 1). Indirect
 * and second-level blocks it takes are added to `taken`. */
bool append_block(qvx_fs_package p, InodeRecord &r, int64_t B, std::vector<int64_t> &taken)
{
    // P is the number of entries per indirect block; with bs 8192, P is 2048. N 0..9 fill the
    // direct slots. N = 10 takes the single-indirect block, and 11..2057 fill it. N = 2058 takes
    // the double-indirect block and its first second-level block. After that, every P-th block
    // takes a new second-level block.
    const int64_t P = p->layout.per_block();
    const int64_t N = r.block_count;
    // Each block taken here goes into taken, so grow_file can give it back if a later step fails.
    const auto take = [&]() {
        int64_t b = allocate(p, Bitmap::kBlocks);
        if (b)
            taken.push_back(b);
        return b;
    };
    if (N < 0)
        return false;
    if (N < kDirectBlocks) {
        r.direct[N] = static_cast<int32_t>(B);
    } else if (N == kDirectBlocks) {
        const int64_t single = take();
        if (!single || !write_entry(p, single, 0, static_cast<int32_t>(B)))
            return false;
        r.single_indirect = static_cast<int32_t>(single);
    } else if (N < kDirectBlocks + P) {
        if (!write_entry(p, r.single_indirect, N - kDirectBlocks, static_cast<int32_t>(B)))
            return false;
    } else if (N == kDirectBlocks + P) {
        const int64_t dbl = take();
        if (!dbl)
            return false;
        const int64_t second = take();
        if (!second || !write_entry(p, dbl, 0, static_cast<int32_t>(second)) ||
            !write_entry(p, second, 0, static_cast<int32_t>(B)))
            return false;
        r.double_indirect = static_cast<int32_t>(dbl);
    } else if (N >= kDirectBlocks + P + P * P) {
        return false; /* the block map is full */
    } else {
        // j counts blocks within the double-indirect region: j/P picks the second-level block and
        // j%P the entry. For example, with P = 2048, j = 2049 gives second-level block 1, entry 1.
        const int64_t j = N - kDirectBlocks - P;
        int64_t second;
        if (j % P == 0) {
            second = take();
            if (!second || !write_entry(p, r.double_indirect, j / P, static_cast<int32_t>(second)))
                return false;
        } else {
            second = read_entry(p, r.double_indirect, j / P);
        }
        if (!write_entry(p, second, j % P, static_cast<int32_t>(B)))
            return false;
    }
    // The count changes only when every write above succeeded.
    r.block_count = static_cast<int32_t>(N + 1);
    return true;
}

/* Frees the last data block of `r` (block count N -> N - 1), with the
 * indirect blocks that become empty. */
void release_last_block(qvx_fs_package p, InodeRecord &r)
{
    // The mirror of append_block, with N-1 as the last logical index. When the last block is the
    // single entry of an indirect block, that indirect block is freed too. At N =
    // kDirectBlocks+1+P, the first second-level block and the double-indirect block both become
    // empty.
    const int64_t P = p->layout.per_block();
    const int64_t N = r.block_count;
    const auto free_block = [&](int64_t b) { free_item(p, Bitmap::kBlocks, b); };
    if (N <= 0)
        return;
    if (N <= kDirectBlocks) {
        free_block(r.direct[N - 1]);
    } else if (N == kDirectBlocks + 1) {
        free_block(read_entry(p, r.single_indirect, 0));
        free_block(r.single_indirect);
    } else if (N < kDirectBlocks + 1 + P) {
        free_block(read_entry(p, r.single_indirect, N - kDirectBlocks - 1));
    } else if (N == kDirectBlocks + 1 + P) {
        const int64_t second = read_entry(p, r.double_indirect, 0);
        free_block(read_entry(p, second, 0));
        free_block(second);
        free_block(r.double_indirect);
    } else {
        const int64_t j = N - kDirectBlocks - 1 - P;
        const int64_t second = read_entry(p, r.double_indirect, j / P);
        free_block(read_entry(p, second, j % P));
        // j%P == 0 means the block just freed was the only entry of this second-level block.
        if (j % P == 0)
            free_block(second);
    }
    r.block_count = static_cast<int32_t>(N - 1);
}

// For example, size 8193 with bs 8192 gives 2, and size 0 gives 0.
int64_t ceil_blocks(int64_t size, int64_t bs) { return (size + bs - 1) / bs; }

} // namespace

bool grow_file(qvx_fs_package p, InodeRecord &record, int64_t S)
{
    // Sizes above INT32_MAX are refused because the record keeps the size in 32 bits.
    if (!refresh_inode(p, record) || !p->layout.usable() || p->read_only || S > INT32_MAX) {
        set_error(QVX_FS_E_GROW);
        return false;
    }
    const int64_t bs = p->layout.bs;
    const int64_t O = file_size(record);
    // Fast path: the growth stays inside the current last block and enough blocks are already
    // held, so only the size and counter change. For example, with bs 8192, O 100 and S 5000, 100
    // + 4900 < 8192.
    if ((O % bs) + (S - O) < bs && record.block_count >= ceil_blocks(S, bs)) {
        InodeRecord changed = record;
        changed.change_counter = wrapping_add(changed.change_counter, 1);
        changed.size = static_cast<int32_t>(S);
        if (!store_inode(p, changed)) {
            set_error(QVX_FS_E_GROW);
            return false;
        }
        record = changed;
        return true;
    }
    // The target is floor((S+1)/bs)+1: S = 8190 gives 1 and S = 8191 gives 2. The cap sits one
    // past what a map can name, so an oversized growth fails in append_block instead of looping.
    const int64_t target = std::min<int64_t>((bs + S + 1) / bs, p->layout.max_file_blocks() + 1);
    // The work is done on a copy so the caller's record stays as it was on failure.
    InodeRecord work = record;
    std::vector<int64_t> taken;
    bool ok = true;
    while (ok && work.block_count < target) {
        const int64_t b = allocate(p, Bitmap::kBlocks);
        if (!b) {
            ok = false;
            break;
        }
        // The data block is listed before append_block adds any indirect blocks it takes.
        taken.push_back(b);
        ok = append_block(p, work, b, taken);
    }
    if (ok) {
        work.change_counter = wrapping_add(work.change_counter, 1);
        work.size = static_cast<int32_t>(S);
        ok = store_inode(p, work);
    }
    if (!ok) {
        /* Give back every block this growth took; the record is as it was. */
        for (int64_t b : taken)
            free_item(p, Bitmap::kBlocks, b);
        set_error(QVX_FS_E_GROW);
        return false;
    }
    record = work;
    return true;
}

bool truncate_file(qvx_fs_package p, InodeRecord &record, int64_t S)
{
    if (!refresh_inode(p, record) || !p->layout.usable() || S < 0)
        return false;
    // At least one block is kept, because a file always holds one: S = 0 gives 1, and S = 8193
    // with bs 8192 gives 2.
    const int64_t target = std::max<int64_t>(1, ceil_blocks(S, p->layout.bs));
    InodeRecord work = record;
    /* A sound file holds at most one block more than its size needs; a
     * damaged count beyond that (or beyond what a map can hold) releases
     * only what a sound file could hold. */
    const int64_t most = std::min<int64_t>(p->layout.max_file_blocks(), ceil_blocks(file_size(work), p->layout.bs) + 1);
    // For example, a record of size 100 with count 5 and bs 8192 is clamped to 2 and then released
    // down to 1.
    work.block_count = static_cast<int32_t>(std::min<int64_t>(work.block_count, std::max<int64_t>(most, 1)));
    // Each step frees the last data block and any indirect block it leaves empty.
    while (work.block_count > target)
        release_last_block(p, work);
    work.change_counter = wrapping_add(work.change_counter, 1);
    work.size = static_cast<int32_t>(S);
    if (!store_inode(p, work))
        return false;
    record = work;
    return true;
}

// After truncating to 0, the single remaining block is direct[0], so it is freed next, then the
// inode's bit. The truncation's result is not checked.
void release_storage(qvx_fs_package p, InodeRecord &record)
{
    truncate_file(p, record, 0);
    free_item(p, Bitmap::kBlocks, record.direct[0]);
    free_item(p, Bitmap::kInodes, record.number);
}

} // namespace qvx::fs
