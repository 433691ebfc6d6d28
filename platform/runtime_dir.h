/*
 * The per-user private runtime directory.
 *
 * Everything that two programs of the system use to find each other on one
 * machine (the trace listener, mailslots) lives in one directory that only
 * the user can enter. It is $QVX_RUNTIME_DIR when set (tests use that), else
 * $XDG_RUNTIME_DIR/orkan-vx, else /tmp/orkan-vx-<uid>. The directory is
 * created with mode 0700; an existing one is used only when it is a real
 * directory (not a symlink) owned by the user with no group or other access.
 *
 * Anyone may create a name in /tmp first. When the expected name there is
 * taken by something that is not ours (another user's directory, a link, a
 * file, a directory open to others), the directory is a private one beside
 * it, "<name>.XXXXXX": the first of ours in name order when there is one,
 * else a new one (mkdtemp). Every program of the user finds the same one,
 * because nobody else can make a directory that is ours. The trace says so.
 */
#ifndef QVX_PLATFORM_RUNTIME_DIR_H
#define QVX_PLATFORM_RUNTIME_DIR_H

#include <string>

namespace qvx::platform {

/* The directory's path, created if needed; empty when no safe directory can
 * be had (then callers act as if no peer exists). */
std::string runtime_dir();

/* runtime_dir() + "/" + name, or empty. */
std::string runtime_path(const std::string &name);

/* Creates `path` as a private 0700 directory or checks an existing one:
 * a real directory owned by this user without group/other bits. */
bool ensure_private_dir(const std::string &path);

/* The private directory `name` in `parent` as the header says: "<parent>/
 * <name>" when it is (or can be made) ours, else the fallback beside it.
 * Empty when neither can be had. */
std::string private_dir_in(const std::string &parent, const std::string &name);

} // namespace qvx::platform

#endif
