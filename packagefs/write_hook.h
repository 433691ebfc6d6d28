/*
 * write_hook.h - where tests step into the writes of a package.
 *
 * Every write, cut and flush of a package file or of its journal first
 * asks write_allowed(). Normally nothing is set and it says yes. A test
 * built on the library's static core sets g_write_hook to count the writes
 * and to fail the n-th one (the write then fails with EIO, as a disk
 * error would) or to end the process there, as a kill would.
 */
#ifndef QVX_FS_WRITE_HOOK_H
#define QVX_FS_WRITE_HOOK_H

#include <cerrno>

namespace qvx::fs {

extern bool (*g_write_hook)();

inline bool write_allowed()
{
    if (g_write_hook && !g_write_hook()) {
        errno = EIO;
        return false;
    }
    return true;
}

} // namespace qvx::fs

#endif
