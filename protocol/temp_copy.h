/*
 * The temporary copy of a served file: written in one piece to its name in
 * the private directory of copies and closed at once, so that a document
 * component can be handed a real file name. Copies stay until the next
 * load of the library (purge_temp_copies).
 */
#ifndef QVX_PROTOCOL_TEMP_COPY_H
#define QVX_PROTOCOL_TEMP_COPY_H

#include <string>
#include <vector>

namespace qvx::linkbridge {

/* The open handle of a copy being written; closed when it goes. */
class TempCopyFile {
public:
    TempCopyFile() = default;
    ~TempCopyFile() { close(); }
    TempCopyFile(const TempCopyFile &) = delete;
    TempCopyFile &operator=(const TempCopyFile &) = delete;

    /* Creates or truncates `path` for writing, never through a symlink. */
    bool create(const std::string &path);
    bool write_all(const std::vector<char> &data);
    void close();
    bool is_open() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

/* Closes `file` if still open, then writes `data` as the copy of the
 * in-package `path` and closes it. The copy's name on success, empty on
 * failure (then "Can't Open!!!" has gone to the diagnostic mailslot). */
std::string write_temp_copy(TempCopyFile &file, const std::vector<char> &data, const std::string &path);

} // namespace qvx::linkbridge

#endif
