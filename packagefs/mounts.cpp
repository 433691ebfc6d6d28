/*
 * The ".mounts" side file and the mount table. The definitions of mounts.h.
 */
#include "mounts.h"
#include "open.h"
#include "qvx_fs_open.h"

#include "file_io.h"
#include "text.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvx::fs {

bool path_has_mounts(std::string_view path)
{
    if (path.empty() || path[0] == '.')
        return false;
    return path[0] == '/' || path[0] == '\\' || path.find(':') != std::string_view::npos;
}

namespace {

using qvx::platform::split_runs;

} // namespace

std::vector<std::pair<std::string, std::string>> parse_mounts(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> used;
    for (std::string_view line : split_runs(text, "\r\n")) {
        std::vector<std::string_view> pieces = split_runs(line, "=");
        if (pieces.size() == 2)
            used.emplace_back(std::string(pieces[0]), std::string(pieces[1]));
    }
    return used;
}

bool mount_package(qvx_fs_package into, const std::string &name, const char *path, const OpenMode &mode)
{
    PackagePtr mounted;
    {
        MountChainScope on_chain(into);
        mounted.reset(open_package(path, mode));
    }
    const bool open = mounted != nullptr;
    /* Opened without holding `into`: the open may wait for another
     * thread, which may itself be waiting to call on `into`. */
    CallLock call(into);
    into->mount_table[name] = std::move(mounted); /* closes a replaced one */
    return open;
}

void read_mounts(qvx_fs_package p, const OpenMode &host)
{
    if (!path_has_mounts(p->path))
        return;
    std::string text;
    if (!qvx::platform::read_file(p->path + ".mounts", text))
        return;
    /* A line naming a package that is not there leaves its entry empty; it
     * never makes one. A host that is only read has its mounts only read. */
    OpenMode mode = host;
    mode.create = false;
    mode.write = host.write && !p->read_only;
    for (const auto &[name, path] : parse_mounts(text))
        mount_package(p, name, path.c_str(), mode);
}

} // namespace qvx::fs
