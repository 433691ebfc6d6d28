/*
 * transaction.cpp - transactions over the journal: begin, join, save before
 * overwrite, commit, roll back; settling a journal at open.
 *
 * One transaction runs per package file in this process at a time; every
 * handle of that file that writes meanwhile joins it (they share the
 * file's journal). Handles of one file belong to the thread that holds its
 * lock, so the table of running transactions is only guarded against
 * other files' threads.
 */
#include "qvx_fs_transaction.h"

#include "access.h"
#include "alloc.h"
#include "journal.h"
#include "trace.h"
#include "transaction.h"
#include "write_hook.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace qvx::fs {

struct FileTransaction {
    dev_t dev = 0;
    ino_t ino = 0;
    int depth = 0;
    bool failed = false; /* rolled back; writes refused until it ends */
    bool sync = false;
    std::vector<qvx_fs_package> members; /* handles inside it, outermost first */
    std::string journal_path;
    Journal journal;
    int64_t original_length = 0;
    std::unordered_set<int64_t> saved;      /* starts of pieces in the journal */
    std::unordered_set<int64_t> fresh;      /* blocks free when it began, taken since */
    std::unordered_set<int64_t> given_back; /* blocks in use when it began, freed since */
    uint64_t writes = 0;                    /* package writes so far */
    bool write_failed = false;              /* a write inside it failed */
};

namespace {

std::mutex g_running_mutex;
std::vector<FileTransaction *> g_running;
std::atomic<int> g_system_error{0};

/* Bytes saved at once: a page, so that records written one after the
 * other (new inodes, entries appended to a directory) cost one save for
 * several. */
constexpr int64_t kPiece = 4096;

FileTransaction *running_on(dev_t dev, ino_t ino)
{
    for (FileTransaction *t : g_running)
        if (t->dev == dev && t->ino == ino)
            return t;
    return nullptr;
}

/* The piece of the package that holds byte `offset`: [start, end). */
void piece_of(const Layout &l, int64_t offset, int64_t &start, int64_t &end, int64_t &block)
{
    const int64_t data = l.data_area();
    if (offset < data) {
        start = offset - offset % kPiece;
        end = std::min(start + kPiece, data);
        block = 0;
        return;
    }
    const int64_t rel = offset - data;
    const int64_t index = rel / l.bs;
    const int64_t in = rel % l.bs;
    start = data + index * l.bs + (in - in % kPiece);
    end = std::min(start + kPiece, data + (index + 1) * l.bs);
    block = index + 1;
}

/* Gives every handle of the transaction a fresh view of the package. */
void forget_views(FileTransaction &t)
{
    for (qvx_fs_package m : t.members)
        forget_cached_state(m);
}

/* Puts the package back as it was when the transaction began. */
void roll_back(FileTransaction &t, qvx_fs_package p)
{
    forget_views(t);
    int err = 0;
    const bool replayed = t.journal.replay(p->fd, t.original_length, err) &&
        (!t.sync || !write_allowed() || ::fdatasync(p->fd) == 0 || (err = errno, false));
    if (!replayed || !t.journal.invalidate(err)) {
        /* The journal stays valid: the next opener rolls it back. Until
         * then nothing more is written through these handles. */
        for (qvx_fs_package m : t.members)
            m->write_refusal = "an interrupted change could not be rolled back (it will be at the next open)";
        p->keep_journal = true;
    }
    t.failed = true;
    t.saved.clear();
    t.fresh.clear();
    t.given_back.clear();
    forget_views(t);
}

bool finish(FileTransaction &t, qvx_fs_package p)
{
    if (t.failed)
        return false;
    int err = 0;
    bool ok = flush_bitmaps(p);
    if (ok && t.sync && t.writes > 0 && (!write_allowed() || ::fdatasync(p->fd) != 0)) {
        err = errno;
        ok = false;
    }
    if (ok && !t.journal.invalidate(err))
        ok = false;
    if (!ok) {
        note_write_failure(err ? err : errno);
        roll_back(t, p);
        return false;
    }
    return true;
}

void end(FileTransaction *t)
{
    {
        std::lock_guard<std::mutex> guard(g_running_mutex);
        g_running.erase(std::find(g_running.begin(), g_running.end(), t));
    }
    delete t;
}

} // namespace

void note_write_failure(qvx_fs_package p, int err)
{
    if (p && p->transaction)
        p->transaction->write_failed = true;
    note_write_failure(err);
}

void note_write_failure(int err)
{
    if (err != 0)
        g_system_error.store(err, std::memory_order_relaxed);
}

int last_system_error() { return g_system_error.load(std::memory_order_relaxed); }

const char *write_refusal(qvx_fs_package package)
{
    if (!package || package->write_refusal.empty())
        return nullptr;
    return package->write_refusal.c_str();
}

TransactionScope::TransactionScope(qvx_fs_package package, bool sync) : package_(package)
{
    if (!package_ || package_->read_only || package_->journal_off)
        return;
    FileTransaction *t = package_->transaction;
    if (!t) {
        std::lock_guard<std::mutex> guard(g_running_mutex);
        t = running_on(package_->dev, package_->ino);
        if (!t) {
            t = new FileTransaction;
            t->dev = package_->dev;
            t->ino = package_->ino;
            t->journal_path = journal_path_of(package_->path);
            struct stat st;
            t->original_length = ::fstat(package_->fd, &st) == 0 ? st.st_size : 0;
            g_running.push_back(t);
            g_system_error.store(0, std::memory_order_relaxed);
        }
        package_->transaction = t;
        t->members.push_back(package_);
    }
    t->sync = t->sync || sync || package_->sync_writes;
    ++t->depth;
    writes_at_start_ = t->writes;
    open_ = true;
}

TransactionScope::~TransactionScope()
{
    if (!open_)
        return;
    FileTransaction *t = package_->transaction;
    if (t->depth == 1) {
        if (!t->failed && t->writes > 0)
            roll_back(*t, package_);
    } else if (!t->failed && t->writes > writes_at_start_) {
        /* A call that failed half-way: the whole transaction goes back. */
        roll_back(*t, package_);
    }
    commit(); /* ends the scope; the result is known to be false or moot */
}

bool TransactionScope::commit()
{
    if (!open_)
        return package_ && !package_->read_only && package_->write_refusal.empty();
    open_ = false;
    FileTransaction *t = package_->transaction;
    if (t->write_failed && !t->failed)
        roll_back(*t, package_); /* a write inside it failed: none of it holds */
    bool ok = !t->failed;
    if (--t->depth == 0) {
        ok = finish(*t, package_);
        if (t->journal.is_open())
            package_->journal_made = true;
        for (qvx_fs_package m : t->members)
            m->transaction = nullptr;
        end(t);
    }
    return ok;
}

bool journal_before_write(qvx_fs_package p, int64_t offset, std::size_t length)
{
    FileTransaction *t = p->transaction;
    if (!p->write_refusal.empty()) {
        errno = EROFS;
        return false;
    }
    if (!t)
        return true;
    if (t->failed) {
        errno = ECANCELED;
        return false;
    }
    if (offset >= t->original_length) {
        ++t->writes; /* cutting the file back undoes it */
        return true;
    }
    const Layout &l = p->layout;
    const int64_t last = offset + static_cast<int64_t>(length);
    /* The pieces to save, read from the package as they still are. */
    std::vector<std::pair<int64_t, int64_t>> wanted;
    for (int64_t at = offset; at < last;) {
        int64_t start, stop, block;
        piece_of(l, at, start, stop, block);
        at = stop;
        if (start >= t->original_length || t->saved.count(start) || (block && t->fresh.count(block)))
            continue;
        wanted.emplace_back(start, std::min(stop, t->original_length));
    }
    if (!wanted.empty()) {
        int err = 0;
        if (!t->journal.is_open() && !t->journal.begin(t->journal_path, p->fd, t->original_length, t->sync, err)) {
            errno = err;
            return false;
        }
        std::vector<unsigned char> bytes;
        std::size_t total = 0;
        for (const auto &[start, stop] : wanted)
            total += static_cast<std::size_t>(stop - start);
        bytes.resize(total);
        std::vector<JournalPiece> pieces;
        std::size_t at = 0;
        for (const auto &[start, stop] : wanted) {
            const auto n = static_cast<std::size_t>(stop - start);
            if (!read_at(p, start, bytes.data() + at, n)) {
                errno = errno ? errno : EIO;
                return false;
            }
            pieces.push_back({start, bytes.data() + at, static_cast<uint32_t>(n)});
            at += n;
        }
        if (!t->journal.save(pieces, err)) {
            errno = err;
            return false;
        }
        for (const auto &piece : wanted)
            t->saved.insert(piece.first);
    }
    ++t->writes;
    return true;
}

void note_block_taken(qvx_fs_package p, int64_t b)
{
    if (FileTransaction *t = p->transaction; t && !t->given_back.count(b))
        t->fresh.insert(b);
}

void note_block_given_back(qvx_fs_package p, int64_t b)
{
    if (FileTransaction *t = p->transaction; t && !t->fresh.count(b))
        t->given_back.insert(b);
}

bool journal_pending(const char *path)
{
    return path && inspect_journal(journal_path_of(path), nullptr) == JournalState::kHot;
}

bool transaction_in_progress(dev_t dev, ino_t ino)
{
    std::lock_guard<std::mutex> guard(g_running_mutex);
    return running_on(dev, ino) != nullptr;
}

bool settle_journal(const std::string &package_path, int package_fd, bool read_only, std::string &why,
                    OpenResult &result)
{
    const std::string path = journal_path_of(package_path);
    PackageIdentity id;
    if (!identity_of(package_fd, id)) {
        why = std::string("the package cannot be read: ") + std::strerror(errno ? errno : EIO);
        result = OpenResult::kFailed;
        return false;
    }
    switch (inspect_journal(path, &id)) {
    case JournalState::kAbsent:
        return true;
    case JournalState::kStale:
        if (!read_only)
            ::unlink(path.c_str());
        return true;
    case JournalState::kNotOurs:
        /* Left by a change of another file under this name (the package
         * was replaced since): never replayed into this one. */
        qvx::platform::fs_trace("journal %s does not belong to the package; removed", path.c_str());
        if (!read_only)
            ::unlink(path.c_str());
        return true;
    case JournalState::kForeign:
        /* Not ours to follow: a reader reads the package as it stands; a
         * writer is refused, so nothing is written beside it. */
        if (read_only)
            return true;
        why = "the journal " + path + " is not trusted (not a private regular file of the package's owner)";
        result = OpenResult::kForeignJournal;
        return false;
    case JournalState::kHot:
    case JournalState::kUnreadable:
        break;
    }
    int fd = read_only ? ::open(package_path.c_str(), O_RDWR | O_CLOEXEC) : package_fd;
    if (fd < 0) {
        why = "an interrupted change awaits roll-back, and this process may not write the package";
        result = OpenResult::kHotJournal;
        return false;
    }
    int err = 0;
    const bool ok = recover_journal(path, fd, err);
    if (fd != package_fd)
        ::close(fd);
    if (!ok) {
        why = std::string("an interrupted change could not be rolled back: ") + std::strerror(err);
        result = err == EPERM ? OpenResult::kForeignJournal : OpenResult::kHotJournal;
    }
    return ok;
}

void close_journal(qvx_fs_package p)
{
    if (FileTransaction *t = p->transaction) {
        /* Closed inside a transaction another handle runs: it leaves. */
        t->members.erase(std::find(t->members.begin(), t->members.end(), p));
        p->transaction = nullptr;
    }
    if (!p->journal_made || p->keep_journal || p->transaction || transaction_in_progress(p->dev, p->ino))
        return;
    const std::string path = journal_path_of(p->path);
    if (inspect_journal(path, nullptr) == JournalState::kStale)
        ::unlink(path.c_str());
}

} // namespace qvx::fs
