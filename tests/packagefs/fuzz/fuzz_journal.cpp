/*
 * fuzz_journal - libFuzzer target: an unfinished transaction's journal
 * beside a package, rolled back by the next open.
 *
 * The input is a package image (four bytes of length, then the image) and
 * a list of steps. The image goes to a real file with a journal begun for
 * it; each step saves a piece of the package into the journal and then
 * changes those bytes of the package as the transaction would have, grows
 * the package, or changes a byte of the journal itself. A transaction
 * leaves the package's header alone and never makes it shorter, so a
 * journal still belongs to it; a step whose kind byte has its high bit set
 * does either all the same, and the journal must then be found not to
 * belong. The journal
 * is left as a killed writer leaves it. Then the package is opened (which
 * rolls the journal back, or throws away one that does not verify), walked,
 * written to and walked again. Sanitizers catch the faults; the walk must
 * end whatever the image holds.
 */
#include "format.h"
#include "journal.h"
#include "qvx_fs.h"
#include "temp_dir.h"
#include "walk.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

/* Reads the input front to back; zeros once it runs out. */
class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) { }
    bool empty() const { return at_ >= size_; }
    size_t left() const { return size_ - at_; }
    uint32_t take(int bytes)
    {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | (at_ < size_ ? data_[at_++] : 0);
        return v;
    }
    const uint8_t *take_bytes(size_t n)
    {
        const uint8_t *p = data_ + at_;
        at_ += n;
        return p;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

bool write_all(int fd, const void *data, size_t size, off_t at)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = pwrite(fd, p, size, at);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

/* A killed transaction over the image, as the input's steps say. */
void leave_journal(const std::string &path, Input &in)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    const off_t length = lseek(fd, 0, SEEK_END);
    qvx::fs::Journal journal;
    int err = 0;
    if (journal.begin(qvx::fs::journal_path_of(path), fd, length, false, err)) {
        std::vector<uint8_t> original;
        for (int step = 0; step < 16 && !in.empty(); ++step) {
            const uint32_t step_byte = in.take(1);
            const uint32_t kind = step_byte % 4;
            const bool foreign = (step_byte & 0x80) != 0; /* the header changed, or the package cut */
            if (kind <= 1) {                              /* a saved piece, then the package changed there */
                const int64_t offset = in.take(4) % (static_cast<uint32_t>(length) + 4096u);
                const uint32_t size = std::min<size_t>(in.take(2) % 4096u, in.left());
                original.assign(size, 0);
                const ssize_t got = pread(fd, original.data(), size, offset);
                if (got < 0)
                    break;
                const qvx::fs::JournalPiece piece{offset, original.data(), size};
                if (!journal.save({piece}, err))
                    break;
                const uint8_t *changed = in.take_bytes(size);
                const int64_t skip = foreign ? 0 : std::max<int64_t>(0, qvx::fs::kHeaderSize - offset);
                if (skip < size)
                    write_all(fd, changed + skip, size - skip, offset + skip);
            } else if (kind == 2) { /* the package grown (or, foreign, cut) */
                const uint32_t by = in.take(4) % (static_cast<uint32_t>(length) + 4096u);
                const off_t to = foreign ? std::max<off_t>(0, length - by) : length + by;
                if (ftruncate(fd, to) != 0)
                    break;
            } else { /* a byte of the journal changed behind the writer's back */
                const off_t at = in.take(2);
                const uint8_t value = static_cast<uint8_t>(in.take(1));
                int jfd = ::open(qvx::fs::journal_path_of(path).c_str(), O_WRONLY | O_CLOEXEC);
                if (jfd >= 0) {
                    write_all(jfd, &value, 1, at);
                    ::close(jfd);
                }
            }
        }
        journal.close();
    }
    ::close(fd);
}

void change(qvx_fs_package p)
{
    qvx_fs_file_close(qvx_fs_mkdir(p, "/fz"));
    if (qvx_fs_file f = qvx_fs_mkfil(p, "/fz/file")) {
        static const char text[] = "0123456789abcdef0123456789abcdef!";
        for (int i = 0; i < 3; ++i)
            qvx_fs_file_write(f, text, sizeof text - 1);
        qvx_fs_file_close(f);
    }
    qvx_fs_rmfil(p, "/fz/file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static qvx::test::TempDir dir("fuzz-journal");
    const std::string path = (dir.path() / "p.qpk").string();
    ::unlink(qvx::fs::journal_path_of(path).c_str());
    Input in(data, size);
    const size_t image_size = std::min<size_t>(in.take(4), in.left());
    const uint8_t *image = in.take_bytes(image_size);
    {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return 0;
        const bool written = write_all(fd, image, image_size, 0);
        ::close(fd);
        if (!written)
            return 0;
    }
    leave_journal(path, in);
    qvx::test::WalkBudget budget;
    budget.depth = 8;
    budget.entries = 1000;
    budget.bytes = 1 << 20;
    if (qvx_fs_package p = qvx_fs_open(path.c_str())) {
        qvx::test::walk_package(p, budget);
        change(p);
        qvx::test::walk_package(p, budget);
        qvx_fs_close(p);
    }
    return 0;
}
