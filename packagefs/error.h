/*
 * error.h - the process-wide error code behind qvx_fs_last_error.
 *
 * Failing calls store their code; nothing ever clears it.
 */
#ifndef QVX_FS_ERROR_H
#define QVX_FS_ERROR_H

namespace qvx::fs {

void set_error(int code);
int last_error();

} // namespace qvx::fs

#endif
