/*
 * What the commands that change a package (add, rm, mkdir, check --repair)
 * do around their change. The definitions of change.h.
 */
#include "change.h"

#include "check.h"
#include "qvx_fs_transaction.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace qpk {

// Opens its own read-only image of the package. At most ten problems are kept for printing.
// structure_problems discounts the one line each of leaked inodes and leaked blocks, so a package
// whose only faults are leaks may still be changed.
bool structure_allows_change(const std::string &path)
{
    std::string why;
    std::unique_ptr<PackageImage> image = PackageImage::open(path, why);
    if (!image) {
        error("%s: %s", path.c_str(), why.c_str());
        return false;
    }
    const CheckResult r = check_package(*image, 10);
    if (r.structure_problems() == 0)
        return true;
    error("%s: damaged package, not changed (\"qpk check\" lists every problem):", path.c_str());
    for (const std::string &p : r.problems)
        std::fprintf(stderr, "  %s\n", p.c_str());
    return false;
}

std::string write_failure(qvx_fs_package package, int code)
{
    if (const char *refusal = qvx::fs::write_refusal(package))
        return refusal;
    // The system's text gets a lower-case first letter to fit inside a message: "No space left on
    // device" becomes "no space left on device".
    if (int err = qvx::fs::last_system_error()) {
        std::string text = std::strerror(err);
        if (!text.empty())
            text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
        return text;
    }
    return describe_code(code);
}

// True only for the three codes that need a new inode or block, and only when neither a refusal
// nor a system error explains the failure.
bool out_of_room(qvx_fs_package package, int code)
{
    return (code == QVX_FS_E_MKDIR || code == QVX_FS_E_MKFIL || code == QVX_FS_E_GROW) &&
        !qvx::fs::write_refusal(package) && qvx::fs::last_system_error() == 0;
}

} // namespace qpk
