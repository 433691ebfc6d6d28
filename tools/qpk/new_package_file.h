/*
 * new_package_file.h - a new package written under a temporary name beside
 * its target and renamed to it only when complete (qpk create, qpk import),
 * so the target never names half a package.
 *
 * The temporary directory is named ".qpk-create-PID-XXXXXX" after the
 * process that makes it, which holds an flock on it while it runs. A run
 * killed outright (SIGKILL, a power cut) leaves it behind; the next new
 * package beside it removes such leftovers: those whose process is gone and
 * whose lock nobody holds. SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the
 * temporary package before the process ends. One at a time per process.
 */
#ifndef QVX_TOOLS_QPK_NEW_PACKAGE_FILE_H
#define QVX_TOOLS_QPK_NEW_PACKAGE_FILE_H

#include "common.h"
#include "qvx_fs_open.h"

#include <string>
#include <sys/stat.h>

namespace qpk {

class NewPackageFile {
public:
    NewPackageFile() = default;
    ~NewPackageFile();
    NewPackageFile(const NewPackageFile &) = delete;
    NewPackageFile &operator=(const NewPackageFile &) = delete;

    /* Lays down a new, empty package beside `target` (which must not be a
     * directory), with the header values `layout` (the library's own where
     * it says 0). Prints the reason and returns false when it cannot. */
    bool begin(const std::string &target, const qvx::fs::NewLayout &layout = {});

    qvx_fs_package package() const { return package_.get(); }

    /* The temporary directory and the existing target (when there is one),
     * for packers that must leave them out of a tree they walk. */
    bool temp_dir_stat(struct stat &st) const;
    bool target_stat(struct stat &st) const;

    /* Closes the package and gives it the target's name; false with a
     * message when that fails (the temporary package is removed then). */
    bool commit();

private:
    std::string target_;
    bool target_exists_ = false;
    struct stat target_st_ { };
    int temp_lock_ = -1;
    Package package_;
};

} // namespace qpk

#endif
