/*
 * journal.h - the rollback journal beside a package ("NAME.qpk-journal").
 *
 * Before a transaction overwrites bytes of the package, the original bytes
 * of every piece it touches go to the journal, together with the length the
 * package file had when the transaction began. The package format itself
 * never changes for it.
 *
 * The journal file:
 *  - two header slots, at offsets 0 and 512 (two sectors, so a torn write
 *    of one never spoils the other). A slot holds the magic "QVFSJRN2", a
 *    sequence number, the transaction's salt, the number of records, the
 *    original package length, the end of the records, the package it was
 *    made for (device, inode, checksum of its 36-byte header) and a
 *    checksum of all that. The valid slot with the higher sequence number
 *    counts. Slots of older builds ("QVFSJRN1", without the package) are
 *    still read;
 *  - from offset 1024 on, the records: the package offset (8 bytes), the
 *    length (4), a checksum of salt, offset, length and bytes (4), then the
 *    original bytes.
 * Records are appended first, the header that counts them is written after
 * them, and only then does the package change (with sync, the journal is
 * flushed to the disk in between). A journal whose header slots are both
 * invalid never covered a change: the package was not touched under it.
 *
 * A valid ("hot") journal means a transaction did not finish: rolling back
 * writes every record's bytes back, cuts the package to its original
 * length, and invalidates the journal (both slots zeroed). Commit is the
 * same invalidation without the replay. Records left from an earlier
 * transaction behind the counted ones carry another salt and never verify.
 */
#ifndef QVX_FS_JOURNAL_H
#define QVX_FS_JOURNAL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qvx::fs {

/* The journal's name: the package path with this appended. */
inline constexpr const char kJournalSuffix[] = "-journal";

inline std::string journal_path_of(const std::string &package_path) { return package_path + kJournalSuffix; }

/* The package a journal is for, as it stands. */
struct PackageIdentity {
    uint64_t dev = 0;
    uint64_t ino = 0;
    int64_t size = 0;
    uid_t owner = 0;
    uint32_t header_sum = 0; /* checksum of the first 36 bytes */
};

/* Of the package open on `fd`; false with errno when it cannot be read. */
bool identity_of(int fd, PackageIdentity &id);

/* One piece of the package with its original bytes. */
struct JournalPiece {
    int64_t offset;
    const unsigned char *bytes;
    uint32_t length;
};

/* The open journal of one transaction. Every failing call leaves the
 * system's reason in `err`. */
class Journal {
public:
    Journal() = default;
    ~Journal();
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

    /* Opens (creating when needed) the journal file for a new transaction
     * on the package open on `package_fd`, `original_length` bytes long.
     * Its header stays invalid until the first save. A journal that is
     * not trusted (see above) is refused with EPERM; a link with ELOOP. */
    bool begin(const std::string &path, int package_fd, int64_t original_length, bool sync, int &err);
    bool is_open() const { return fd_ >= 0; }

    /* Appends the pieces, then rewrites the header so that it counts them.
     * After it returns true the package may be overwritten there. */
    bool save(const std::vector<JournalPiece> &pieces, int &err);

    /* Whether anything was saved in this transaction (the header counts
     * records). */
    bool holds_records() const { return records_ > 0; }

    /* Puts the saved bytes back into the package open on `package_fd` and
     * cuts it to its original length (`original_length` when nothing was
     * saved yet). The journal stays valid. */
    bool replay(int package_fd, int64_t original_length, int &err);

    /* Zeroes both header slots: the transaction is over. */
    bool invalidate(int &err);

    /* Closes the file (it stays on disk). */
    void close();

private:
    bool write_slot(int &err);

    int fd_ = -1;
    bool sync_ = false;
    uint32_t seq_ = 0;
    uint32_t salt_ = 0;
    uint32_t records_ = 0;
    int64_t original_length_ = 0;
    int64_t end_ = 0; /* where the next record goes */
    uint64_t dev_ = 0, ino_ = 0;
    uint32_t header_sum_ = 0;
    std::vector<unsigned char> buffer_;
};

enum class JournalState {
    kAbsent, /* no journal file */
    kStale,  /* a file without a valid header: nothing to roll back */
    kHot,    /* a valid header: an unfinished transaction */
    kUnreadable,
    kForeign, /* not to be trusted: a link, not a regular file, another
               * user's, or writable by others */
    kNotOurs, /* a valid header made for another package file */
};

/* What lies at `path`, for the package `id` (null: no trust or belonging
 * checks; a hot journal is kHot). */
JournalState inspect_journal(const std::string &path, const PackageIdentity *id);

/* Rolls the hot journal at `path` back into the package open for writing
 * on `package_fd` (flushed to the disk before the journal is invalidated),
 * then removes the journal. A stale journal, or one that does not belong
 * to the package, is only removed. False with `err` when the roll-back
 * could not be finished (EPERM: the journal is not trusted); the journal
 * then stays. */
bool recover_journal(const std::string &path, int package_fd, int &err);

/* Makes a new directory entry (the journal's name) durable: flushes the
 * directory that holds `path`. */
void sync_directory_of(const std::string &path);

} // namespace qvx::fs

#endif
