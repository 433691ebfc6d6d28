/*
 * open.h - opening a package, and the chain that stops mount cycles.
 *
 * While a package reads its mounts, it is on this thread's mount chain. An
 * open that finds its file (by device and inode, whatever the spelling) on
 * the chain would close a cycle: it is refused without an error code, so
 * the mount entry that closes the cycle stays null.
 */
#ifndef QVX_FS_OPEN_H
#define QVX_FS_OPEN_H

#include "package.h"

namespace qvx::fs {

/* qvx_fs_open, refusing files on the mount chain. */
qvx_fs_package open_package(const char *path);

/* Puts a package on the mount chain for the scope's lifetime. */
class MountChainScope {
public:
    explicit MountChainScope(qvx_fs_package p);
    ~MountChainScope();
    MountChainScope(const MountChainScope &) = delete;
    MountChainScope &operator=(const MountChainScope &) = delete;
};

/* Requested counts and block size of a package laid down by qvx_fs_open. */
inline constexpr int32_t kNewPackageBlockSize = kStandardBlockSize;

} // namespace qvx::fs

#endif
