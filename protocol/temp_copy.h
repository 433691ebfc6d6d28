/*
 * The temporary copy of a served file, so that a document component can be
 * handed a real file name. A copy is written whole to a new file beside its
 * place and renamed over it, so that a reader never sees half a copy, and
 * two requests for one file (the worker threads of a browser serve several
 * at once) each leave a whole one. The copies of one process lie in a
 * folder of its own, locked while the process runs; they stay until a load
 * of the library after the process has ended (purge_temp_copies).
 */
#ifndef QVX_PROTOCOL_TEMP_COPY_H
#define QVX_PROTOCOL_TEMP_COPY_H

#include <string>
#include <vector>

namespace qvx::linkbridge {

/* A copy being written: a new private file "qvfs_temp.XXXXXX" in a
 * directory of copies; removed again unless committed. */
class TempCopyFile {
public:
    TempCopyFile() = default;
    ~TempCopyFile() { close(); }
    TempCopyFile(const TempCopyFile &) = delete;
    TempCopyFile &operator=(const TempCopyFile &) = delete;

    /* Makes the new file in `dir`. */
    bool create(const std::string &dir);
    bool write_all(const std::vector<char> &data);
    /* Closes the file and renames it to `path`, replacing what is there
     * (a link there is replaced, never written through). False when that
     * fails; the new file is gone then. */
    bool commit(const std::string &path);
    /* Closes and removes a file that was not committed. */
    void close();
    bool is_open() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::string name_;
};

/* Closes `file` if still open, then writes `data` as the copy of `path` of
 * `package`: in the package's folder of this process's folder of the first
 * directory of copies
 * where that works (a directory that cannot be used, or a full disk, moves
 * on to the next one). The copy's name on success; empty when no directory
 * took it (then "Can't Open!!!" has gone to the diagnostic mailslot). */
std::string write_temp_copy(TempCopyFile &file, const std::vector<char> &data, const std::string &package,
                            const std::string &path);

} // namespace qvx::linkbridge

#endif
