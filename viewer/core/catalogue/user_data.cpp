/*
 * The user's data folder, the user's package folder, and where the package
 * list and the index store go (the index home).
 */
#include "user_data.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace qvx::shell {

namespace fs = std::filesystem;

fs::path user_data_dir()
{
    const char *xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/')
        return fs::path(xdg) / "Orkan-VX";
    const char *home = std::getenv("HOME");
    if (home && *home == '/')
        return fs::path(home) / ".local" / "share" / "Orkan-VX";
    return {};
}

fs::path user_package_dir()
{
    fs::path data = user_data_dir();
    return data.empty() ? data : data / "packages";
}

fs::path index_home(const fs::path &program_dir)
{
    const fs::path dir = program_dir.empty() ? fs::path(".") : program_dir;
    std::error_code ec;
    if (!fs::exists(dir / kInstalledMarker, ec) && ::access(dir.c_str(), W_OK | X_OK) == 0)
        return program_dir;
    fs::path data = user_data_dir();
    if (data.empty())
        return {};
    fs::create_directories(data, ec);
    if (ec || ::access(data.c_str(), W_OK | X_OK) != 0)
        return {};
    ::chmod(data.c_str(), 0700);
    return data;
}

} // namespace qvx::shell
