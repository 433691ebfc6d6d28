/*
 * The per-user private runtime directory. The definitions of runtime_dir.h.
 */
#include "runtime_dir.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace qvx::platform {

bool ensure_private_dir(const std::string &path)
{
    if (path.empty())
        return false;
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 077) != 0)
        return false;
    return true;
}

std::string runtime_dir()
{
    std::string dir;
    if (const char *own = std::getenv("QVX_RUNTIME_DIR"); own && *own)
        dir = own;
    else if (const char *xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg)
        dir = std::string(xdg) + "/orkan-vx";
    else
        dir = "/tmp/orkan-vx-" + std::to_string(geteuid());
    return ensure_private_dir(dir) ? dir : std::string();
}

std::string runtime_path(const std::string &name)
{
    std::string dir = runtime_dir();
    return dir.empty() ? dir : dir + "/" + name;
}

} // namespace qvx::platform
