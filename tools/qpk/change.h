/*
 * change.h - what the commands that change a package (add, rm, mkdir, check
 * --repair) do around their change: refuse a damaged package before
 * touching it, and say why a write failed.
 *
 * Each of them opens the package (which rolls back a change a killed run
 * left half done), runs the structural check, and makes its whole change
 * in one transaction (qvx_fs_transaction.h): a failed or killed run leaves
 * the package as it was before it.
 */
#ifndef QVX_TOOLS_QPK_CHANGE_H
#define QVX_TOOLS_QPK_CHANGE_H

#include "common.h"

#include <string>

namespace qpk {

/* Runs the structural check of the package at `path` (already open, so a
 * half-done change is rolled back). Leaks alone do not stop a change; any
 * other problem does: false after printing the problems. */
bool structure_allows_change(const std::string &path);

/* Why the last write call on `package` failed, for messages: the system's
 * reason when a write of the file failed ("No space left on device"),
 * what stops writes to a damaged package, else what `code` says. */
std::string write_failure(qvx_fs_package package, int code);

/* True when the last write call on `package` failed with `code` for want of
 * room in the package (no free inode or block, or a file past what its
 * block map holds): no refusal and no failing write of the file. */
bool out_of_room(qvx_fs_package package, int code);

} // namespace qpk

#endif
