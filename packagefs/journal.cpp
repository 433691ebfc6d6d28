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

/* Journals of this build say whose package they belong to ("QVFSJRN2");
 * those of older builds ("QVFSJRN1") do not, and are still read. */
constexpr char kJournalMagic[8] = {'Q', 'V', 'F', 'S', 'J', 'R', 'N', '2'};
constexpr char kLegacyMagic[8] = {'Q', 'V', 'F', 'S', 'J', 'R', 'N', '1'};
constexpr int64_t kSlotSize = 512;
constexpr int64_t kRecordsStart = 2 * kSlotSize;
constexpr std::size_t kRecordHead = 16;
/* Bytes of one header slot that carry meaning; the rest is zero. */
constexpr std::size_t kSlotBytes = 64;
constexpr std::size_t kLegacySlotBytes = 44;
constexpr std::size_t kPackageHeaderBytes = 36;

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
    /* The package it was made for (not known in a legacy journal). */
    bool legacy = false;
    uint64_t dev = 0;
    uint64_t ino = 0;
    uint32_t header_sum = 0;
};

/* A slot of this build:
 *   0 magic "QVFSJRN2"   8 sequence   12 salt   16 records   20 zero
 *  24 original length   32 end of the records
 *  40 the package's device   48 its inode   56 checksum of its 36-byte header
 *  60 checksum of bytes 0..59
 * A legacy slot ("QVFSJRN1") ends at 40 with the checksum of bytes 0..39. */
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
    put64(slot + 40, h.dev);
    put64(slot + 48, h.ino);
    put32(slot + 56, h.header_sum);
    put32(slot + 60, checksum(kChecksumStart, slot, 60));
}

bool decode(const unsigned char *slot, Header &h)
{
    if (std::memcmp(slot, kJournalMagic, 8) == 0 && get32(slot + 60) == checksum(kChecksumStart, slot, 60)) {
        h.legacy = false;
        h.dev = get64(slot + 40);
        h.ino = get64(slot + 48);
        h.header_sum = get32(slot + 56);
    } else if (std::memcmp(slot, kLegacyMagic, 8) == 0 && get32(slot + 40) == checksum(kChecksumStart, slot, 40)) {
        h.legacy = true;
    } else {
        return false;
    }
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
    if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kLegacySlotBytes) ||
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

/* Whether the journal open on `fd` may be trusted at all: a regular file
 * with one name, of the package's owner or of this process's user, that
 * nobody else may write. */
bool trusted(const struct stat &js, uid_t package_owner)
{
    return S_ISREG(js.st_mode) && js.st_nlink == 1 && (js.st_uid == package_owner || js.st_uid == ::geteuid()) &&
        (js.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

/* Opens the journal at `path` without following a link and without
 * waiting on a pipe; -1 with errno when it cannot be opened. */
int open_journal(const std::string &path, int flags)
{
    return ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

/* Whether a valid header made for another file (or for this file before
 * it was replaced) lies in the journal. */
bool belongs(const Header &h, const PackageIdentity &id)
{
    if (h.original_length > id.size)
        return false; /* a change never leaves the package shorter than it found it */
    if (h.legacy)
        return true; /* an older build's journal says nothing more */
    return h.dev == id.dev && h.ino == id.ino && h.header_sum == id.header_sum;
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

bool Journal::begin(const std::string &path, int package_fd, int64_t original_length, bool sync, int &err)
{
    close();
    PackageIdentity id;
    if (!identity_of(package_fd, id)) {
        err = errno ? errno : EIO;
        return false;
    }
    /* Only a journal of our own making is written: a link placed under
     * its name is never followed, a file someone else may write is never
     * used. A new one is made afresh and private. */
    bool made = false;
    fd_ = open_journal(path, O_RDWR);
    if (fd_ < 0 && errno == ENOENT) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        made = fd_ >= 0;
    }
    if (fd_ < 0) {
        err = errno;
        return false;
    }
    struct stat js;
    if (::fstat(fd_, &js) != 0 || !trusted(js, id.owner)) {
        close();
        err = EPERM;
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
    dev_ = id.dev;
    ino_ = id.ino;
    header_sum_ = id.header_sum;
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
    h.dev = dev_;
    h.ino = ino_;
    h.header_sum = header_sum_;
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

bool identity_of(int package_fd, PackageIdentity &id)
{
    struct stat st;
    unsigned char header[kPackageHeaderBytes] = {};
    errno = 0;
    if (::fstat(package_fd, &st) != 0)
        return false;
    id.dev = static_cast<uint64_t>(st.st_dev);
    id.ino = static_cast<uint64_t>(st.st_ino);
    id.size = st.st_size;
    id.owner = st.st_uid;
    if (st.st_size >= static_cast<off_t>(sizeof header) && !pread_all(package_fd, header, sizeof header, 0))
        return false;
    id.header_sum = checksum(kChecksumStart, header, sizeof header);
    return true;
}

JournalState inspect_journal(const std::string &path, const PackageIdentity *id)
{
    int fd = open_journal(path, O_RDONLY);
    if (fd < 0) {
        if (errno == ENOENT)
            return JournalState::kAbsent;
        if (errno == ELOOP)
            return JournalState::kForeign; /* a link under the journal's name */
        struct stat ls;
        if (id && ::lstat(path.c_str(), &ls) == 0 && !trusted(ls, id->owner))
            return JournalState::kForeign;
        return JournalState::kUnreadable;
    }
    struct stat js;
    if (id && (::fstat(fd, &js) != 0 || !trusted(js, id->owner))) {
        ::close(fd);
        return JournalState::kForeign;
    }
    Header h;
    const bool hot = read_header(fd, h);
    ::close(fd);
    if (!hot)
        return JournalState::kStale;
    return !id || belongs(h, *id) ? JournalState::kHot : JournalState::kNotOurs;
}

bool recover_journal(const std::string &path, int package_fd, int &err)
{
    PackageIdentity id;
    if (!identity_of(package_fd, id)) {
        err = errno ? errno : EIO;
        return false;
    }
    int fd = open_journal(path, O_RDWR);
    if (fd < 0) {
        err = errno;
        return errno == ENOENT;
    }
    /* Checked again on the file opened: what was inspected before may
     * have been replaced since. */
    struct stat js;
    if (::fstat(fd, &js) != 0 || !trusted(js, id.owner)) {
        ::close(fd);
        err = EPERM;
        return false;
    }
    Header h;
    bool ok = true;
    if (read_header(fd, h) && belongs(h, id)) {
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
