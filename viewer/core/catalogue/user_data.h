/*
 * The user's own data folder, and where the package list and the index
 * store go when the program directory is not the user's to write (an
 * installed program).
 */
#ifndef QVX_SHELL_USER_DATA_H
#define QVX_SHELL_USER_DATA_H

#include <filesystem>

namespace qvx::shell {

/* $XDG_DATA_HOME/Orkan-VX when that variable holds a full path, else
 * $HOME/.local/share/Orkan-VX; empty when neither can be told. */
std::filesystem::path user_data_dir();

/* The folder of the user's own (imported) packages: "packages" in
 * user_data_dir(); empty when that is. */
std::filesystem::path user_package_dir();

/* The file that marks an installed program directory. */
inline constexpr const char *kInstalledMarker = "installed";

/* Where "qpk.list" and the index store lie: `program_dir` when this user
 * may write into it and it is no installed one (kInstalledMarker), else
 * user_data_dir(), made when missing (mode 0700). Empty when neither can
 * be used. */
std::filesystem::path index_home(const std::filesystem::path &program_dir);

} // namespace qvx::shell

#endif
