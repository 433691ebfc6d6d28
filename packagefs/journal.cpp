/*
 * journal.cpp - the journal file: saving original bytes, replaying them,
 * invalidating, and recovering a journal left by a process that died.
 */
#include "journal.h"

#include "file_io.h"
#include "write_hook.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace qvx::fs {

bool (*g_write_hook)() = nullptr;

namespace {

constexpr char kJournalMagic[8] = {'Q', 'V', 'F', 'S', 'J', 'R', 'N', '1'};
constexpr int64_t kSlotSize = 512;
constexpr int64_t kRecordsStart = 2 * kSlotSize;
constexpr std::size_t kRecordHead = 16;
/* Bytes of one header slot that carry meaning; the rest is zero. */
constexpr std::size_t kSlotBytes = 44;

/* FNV-1a, 32 bits, continued from `h`. */
uint32_t checksum(uint32_t h, const void *data, std::size_t length)
{
    const auto *p = static_cast<const unsigned char *>(data);
    for (std::size_t i = 0; i < length; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}
constexpr uint32_t kChecksumStart = 2166136261u;

void put32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put64(unsigned char *p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t get32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t get64(const unsigned char *p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }

bool pwrite_all(int fd, const void *data, std::size_t length, int64_t offset, int &err)
{
    if (!write_allowed() || !qvx::platform::pwrite_all(fd, data, length, offset)) {
        err = errno;
        return false;
    }
    return true;
}

bool pread_all(int fd, void *data, std::size_t length, int64_t offset)
{
    return qvx::platform::pread_all(fd, data, length, offset) == static_cast<ssize_t>(length);
}

bool flush(int fd, int &err)
{
    if (!write_allowed() || ::fdatasync(fd) != 0) {
        err = errno;
        return false;
    }
    return true;
}

struct Header {
    uint32_t seq = 0;
    uint32_t salt = 0;
    uint32_t records = 0;
    int64_t original_length = 0;
    int64_t end = 0;
};

void encode(const Header &h, unsigned char *slot)
{
    std::memset(slot, 0, kSlotSize);
    std::memcpy(slot, kJournalMagic, 8);
    put32(slot + 8, h.seq);
    put32(slot + 12, h.salt);
    put32(slot + 16, h.records);
    put32(slot + 20, 0);
    put64(slot + 24, static_cast<uint64_t>(h.original_length));
    put64(slot + 32, static_cast<uint64_t>(h.end));
    put32(slot + 40, checksum(kChecksumStart, slot, 40));
}

bool decode(const unsigned char *slot, Header &h)
{
    if (std::memcmp(slot, kJournalMagic, 8) != 0 || get32(slot + 40) != checksum(kChecksumStart, slot, 40))
        return false;
    h.seq = get32(slot + 8);
    h.salt = get32(slot + 12);
    h.records = get32(slot + 16);
    h.original_length = static_cast<int64_t>(get64(slot + 24));
    h.end = static_cast<int64_t>(get64(slot + 32));
    return h.original_length >= 0 && h.end >= kRecordsStart;
}

/* The header that counts: the valid slot with the higher sequence number. */
bool read_header(int fd, Header &out)
{
    unsigned char slots[2 * kSlotSize];
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kSlotBytes) ||
        !pread_all(fd, slots, static_cast<std::size_t>(std::min<off_t>(st.st_size, sizeof slots)), 0))
        return false;
    if (st.st_size < static_cast<off_t>(sizeof slots))
        std::memset(slots + st.st_size, 0, sizeof slots - static_cast<std::size_t>(st.st_size));
    Header a, b;
    const bool has_a = decode(slots, a);
    const bool has_b = decode(slots + kSlotSize, b);
    if (!has_a && !has_b)
        return false;
    out = !has_b || (has_a && static_cast<int32_t>(a.seq - b.seq) > 0) ? a : b;
    return true;
}

/* Puts `original` back at `offset` of the package, writing only the runs
 * of bytes that differ from what the package holds now. Bytes a change
 * never touched are never written again: in a sparse package such a range
 * may be a hole, and writing it would need room that a full disk (the
 * usual reason for a roll-back) does not have. */
bool restore_differences(int package_fd, const unsigned char *original, std::size_t length, int64_t offset,
                         std::vector<unsigned char> &now, int &err)
{
    now.assign(length, 0);
    const ssize_t read = qvx::platform::pread_all(package_fd, now.data(), length, offset);
    const std::size_t got = read > 0 ? static_cast<std::size_t>(read) : 0;
    /* Past the package's present end nothing is held: all of it is written. */
    constexpr std::size_t kJoin = 64; /* equal bytes that do not split a run */
    std::size_t i = 0;
    while (i < length) {
        if (i < got && now[i] == original[i]) {
            ++i;
            continue;
        }
        std::size_t end = i + 1, equal = 0;
        while (end < length && equal < kJoin) {
            if (end < got && now[end] == original[end])
                ++equal;
            else
                equal = 0;
            ++end;
        }
        end -= equal;
        if (!pwrite_all(package_fd, original + i, end - i, offset + static_cast<int64_t>(i), err))
            return false;
        i = end;
    }
    return true;
}

/* Writes the records of a valid header back into the package and cuts it
 * to its original length. Records that do not verify are left out: they
 * were never counted by a header that the package's changes relied on. */
bool apply(int journal_fd, const Header &h, int package_fd, int &err)
{
    std::vector<unsigned char> bytes, now;
    int64_t at = kRecordsStart;
    for (uint32_t i = 0; i < h.records && at + static_cast<int64_t>(kRecordHead) <= h.end; ++i) {
        unsigned char head[kRecordHead];
        if (!pread_all(journal_fd, head, sizeof head, at))
            break;
        const int64_t offset = static_cast<int64_t>(get64(head));
        const uint32_t length = get32(head + 8);
        if (offset < 0 || length > (1u << 24) || at + static_cast<int64_t>(kRecordHead) + length > h.end)
            break;
        bytes.resize(length);
        if (!pread_all(journal_fd, bytes.data(), length, at + static_cast<int64_t>(kRecordHead)))
            break;
        uint32_t sum = checksum(kChecksumStart, &h.salt, 4);
        sum = checksum(sum, head, 12);
        sum = checksum(sum, bytes.data(), length);
        at += static_cast<int64_t>(kRecordHead) + length;
        if (sum != get32(head + 12))
            continue;
        if (!restore_differences(package_fd, bytes.data(), length, offset, now, err))
            return false;
    }
    if (!write_allowed() || ::ftruncate(package_fd, static_cast<off_t>(h.original_length)) != 0) {
        err = errno;
        return false;
    }
    return true;
}

} // namespace

Journal::~Journal() { close(); }

void Journal::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool Journal::begin(const std::string &path, int64_t original_length, bool sync, int &err)
{
    close();
    bool made = false;
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0 && errno == ENOENT) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        made = fd_ >= 0;
    }
    if (fd_ < 0) {
        err = errno;
        return false;
    }
    static std::mt19937 random(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                                                     (static_cast<uint64_t>(::getpid()) << 16)));
    sync_ = sync;
    seq_ = 0;
    salt_ = static_cast<uint32_t>(random());
    records_ = 0;
    original_length_ = original_length;
    end_ = kRecordsStart;
    if (made && sync)
        sync_directory_of(path);
    return true;
}

bool Journal::write_slot(int &err)
{
    Header h;
    h.seq = ++seq_;
    h.salt = salt_;
    h.records = records_;
    h.original_length = original_length_;
    h.end = end_;
    unsigned char slot[kSlotSize];
    encode(h, slot);
    return pwrite_all(fd_, slot, kSlotBytes, (seq_ % 2) * kSlotSize, err);
}

bool Journal::save(const std::vector<JournalPiece> &pieces, int &err)
{
    if (fd_ < 0) {
        err = EBADF;
        return false;
    }
    if (pieces.empty())
        return true;
    buffer_.clear();
    for (const JournalPiece &piece : pieces) {
        unsigned char head[kRecordHead];
        put64(head, static_cast<uint64_t>(piece.offset));
        put32(head + 8, piece.length);
        uint32_t sum = checksum(kChecksumStart, &salt_, 4);
        sum = checksum(sum, head, 12);
        sum = checksum(sum, piece.bytes, piece.length);
        put32(head + 12, sum);
        buffer_.insert(buffer_.end(), head, head + kRecordHead);
        buffer_.insert(buffer_.end(), piece.bytes, piece.bytes + piece.length);
    }
    if (!pwrite_all(fd_, buffer_.data(), buffer_.size(), end_, err))
        return false;
    const int64_t end = end_ + static_cast<int64_t>(buffer_.size());
    const uint32_t records = records_ + static_cast<uint32_t>(pieces.size());
    /* The header counts the records only once they are in the file; with
     * sync both reach the disk before the package changes (a header that
     * arrives without its records counts records that do not verify, and
     * their package pieces were not written yet). */
    const int64_t old_end = end_;
    const uint32_t old_records = records_;
    end_ = end;
    records_ = records;
    if (!write_slot(err) || (sync_ && !flush(fd_, err))) {
        end_ = old_end;
        records_ = old_records;
        return false;
    }
    return true;
}

bool Journal::replay(int package_fd, int64_t original_length, int &err)
{
    if (fd_ < 0 || records_ == 0) {
        /* Nothing was overwritten; only the length may have grown. */
        if (!write_allowed() || ::ftruncate(package_fd, static_cast<off_t>(original_length)) != 0) {
            err = errno;
            return false;
        }
        return true;
    }
    Header h;
    if (!read_header(fd_, h) || h.salt != salt_) {
        err = EIO;
        return false;
    }
    return apply(fd_, h, package_fd, err);
}

bool Journal::invalidate(int &err)
{
    if (fd_ < 0 || seq_ == 0)
        return true; /* no header was ever made valid */
    unsigned char zeros[2 * kSlotSize] = {};
    if (!pwrite_all(fd_, zeros, sizeof zeros, 0, err) || (sync_ && !flush(fd_, err)))
        return false;
    seq_ = 0;
    records_ = 0;
    return true;
}

JournalState inspect_journal(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? JournalState::kAbsent : JournalState::kUnreadable;
    Header h;
    const bool hot = read_header(fd, h);
    ::close(fd);
    return hot ? JournalState::kHot : JournalState::kStale;
}

bool recover_journal(const std::string &path, int package_fd, int &err)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return errno == ENOENT;
    }
    Header h;
    bool ok = true;
    if (read_header(fd, h)) {
        unsigned char zeros[2 * kSlotSize] = {};
        ok = apply(fd, h, package_fd, err) && flush(package_fd, err) && pwrite_all(fd, zeros, sizeof zeros, 0, err) &&
            flush(fd, err);
    }
    ::close(fd);
    if (ok && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
        /* Invalid now, so harmless where it stays. */
    }
    return ok;
}

void sync_directory_of(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace qvx::fs
