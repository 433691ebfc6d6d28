/*
 * The per-user private runtime directory. The definitions of runtime_dir.h.
 */
#include "runtime_dir.h"
#include "trace.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qvx::platform {

namespace {

constexpr std::size_t kRandomPart = 6; /* the "XXXXXX" of mkdtemp */

/* The first, in name order, of this user's private directories
 * "<name>.XXXXXX" in `parent`; empty when there is none. */
std::string first_fallback(const std::string &parent, const std::string &name)
{
    DIR *dir = ::opendir(parent.c_str());
    if (!dir)
        return {};
    const std::string stem = name + ".";
    std::vector<std::string> found;
    while (const dirent *e = ::readdir(dir)) {
        const std::size_t length = std::strlen(e->d_name);
        if (length == stem.size() + kRandomPart && std::strncmp(e->d_name, stem.c_str(), stem.size()) == 0)
            found.emplace_back(e->d_name);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    for (const std::string &entry : found) {
        const std::string path = parent + "/" + entry;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0)
            return path;
    }
    return {};
}

} // namespace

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

std::string private_dir_in(const std::string &parent, const std::string &name)
{
    const std::string expected = parent + "/" + name;
    if (ensure_private_dir(expected))
        return expected;
    /* The fallback found last, per expected name: checked again on each
     * use, looked for anew when it has gone. */
    static std::mutex mutex;
    static auto *chosen = new std::map<std::string, std::string>;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto it = chosen->find(expected); it != chosen->end() && ensure_private_dir(it->second))
            return it->second;
        path = first_fallback(parent, name);
        if (path.empty()) {
            std::string made = expected + ".XXXXXX";
            if (!::mkdtemp(made.data()))
                return {};
            /* another program may have made one at the same moment: all
             * take the first */
            path = first_fallback(parent, name);
            if (path.empty())
                path = made;
            else if (path != made)
                ::rmdir(made.c_str());
        }
        (*chosen)[expected] = path;
    }
    /* after the lock: the trace itself finds its way through here */
    fs_trace("%s is not this user's private directory; using %s", expected.c_str(), path.c_str());
    return path;
}

std::string runtime_dir()
{
    /* A directory named outright is used only as it stands. */
    if (const char *own = std::getenv("QVX_RUNTIME_DIR"); own && *own)
        return ensure_private_dir(own) ? std::string(own) : std::string();
    if (const char *xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg)
        return private_dir_in(xdg, "orkan-vx");
    return private_dir_in("/tmp", "orkan-vx-" + std::to_string(geteuid()));
}

std::string runtime_path(const std::string &name)
{
    std::string dir = runtime_dir();
    return dir.empty() ? dir : dir + "/" + name;
}

} // namespace qvx::platform
