/*
 * mounts.h - the ".mounts" side file and the mount table.
 *
 * A package opened by an absolute path may have a side file named by the
 * package path followed by ".mounts". Each line "name=path" mounts the
 * package at path under name; paths inside the package that begin with the
 * bytes of a mount name then resolve in the mounted package first.
 *
 * A mounted package is held (locked) as long as the package that mounts
 * it. Two packages that mount each other, opened at once by two threads or
 * processes from opposite ends, wait for each other: keep mounts acyclic
 * across packages that are opened independently.
 */
#ifndef QVX_FS_MOUNTS_H
#define QVX_FS_MOUNTS_H

#include "package.h"
#include "qvx_fs_open.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvx::fs {

/* True when a package at `path` consults its side file: the path is not
 * empty, does not begin with ".", and begins with "/" or "\" or contains
 * ":". */
bool path_has_mounts(std::string_view path);

/* The used lines of a side file, in file order: lines split at runs of
 * line feeds and carriage returns, each split at runs of "="; a line is
 * used when it yields exactly two pieces. Nothing is trimmed. */
std::vector<std::pair<std::string, std::string>> parse_mounts(std::string_view text);

/* Reads the package's side file, when it has one, and mounts its lines:
 * each named package is opened as `host` (the mode the package itself was
 * opened with) says, but never created, and read-only when the package is
 * read-only. */
void read_mounts(qvx_fs_package p, const OpenMode &host);

/* Opens the package at `path` as `mode` says for a mount of `into` and
 * enters it (or null) under `name`; a later entry of the same name replaces (and closes) the
 * earlier one. A package that is already being opened on this thread's
 * chain of mounts (a cycle) is not opened again: its entry stays null.
 * True when the entry holds an open package. */
bool mount_package(qvx_fs_package into, const std::string &name, const char *path, const OpenMode &mode);

} // namespace qvx::fs

#endif
