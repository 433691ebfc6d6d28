/*
 * Folders that belong to one running process.
 *
 * A process that leaves files behind while it runs (qpk's new packages,
 * the protocol handler's temporary copies) keeps them in a folder of its
 * own, "<parent>/<prefix><pid>-XXXXXX", made private (0700) and held by an
 * flock on the folder for as long as the process keeps its descriptor open.
 * When a process ends, however it ends, the kernel lets go of the lock; a
 * later process then finds the folder abandoned and may remove it. A
 * folder whose lock is held, or whose process still runs, is never touched.
 */
#ifndef QVX_PLATFORM_PROCESS_FOLDER_H
#define QVX_PLATFORM_PROCESS_FOLDER_H

#include <string>
#include <string_view>
#include <sys/types.h>

namespace qvx::platform {

/* Makes the folder "<parent>/<prefix><pid>-XXXXXX" (mode 0700) and locks
 * it. Returns the descriptor that holds the lock (close-on-exec; the lock
 * lasts while it is open) and sets `path`; -1 with errno when the folder
 * cannot be made or locked (a folder made but not locked is removed). */
int make_process_folder(const std::string &parent, std::string_view prefix, std::string &path);

/* The process named by a folder name "<prefix><pid>-XXXXXX", or 0 when the
 * name is not of that form. */
pid_t process_folder_owner(std::string_view name, std::string_view prefix);

/* Removes from `parent` every folder "<prefix><pid>-XXXXXX" that is
 * abandoned: its process is not this one and does not run, the folder is
 * this user's, and its lock can be taken. What lies inside goes first:
 * plain entries, and folders down to `depth` levels below it (links are
 * removed, never followed). A folder that keeps an entry stays. */
void remove_abandoned_folders(const std::string &parent, std::string_view prefix, int depth = 0);

} // namespace qvx::platform

#endif
