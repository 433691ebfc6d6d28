/*
 * category.cpp - the category tree under "/___cat".
 *
 * Every category is a directory; its children are its entries except
 * "describ", and its topics are the lines of its "describ" file. A category
 * path whose part after "/___cat" begins with a mount name is served from
 * that mount's own "/___cat": /___cat/sub/x with a mount /sub is opened as
 * /sub/___cat/x, which the mount then resolves in the mounted package.
 */
#include "access.h"
#include "paths.h"
#include "text.h"
#include "trace.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

using namespace qvx::fs;

namespace {

// A category path is this root followed by child names joined with "/".
constexpr std::string_view kCategoryRoot = "/___cat";
// The name of the file whose lines are the topics; it is also left out of the children.
constexpr std::string_view kDescribe = "describ";

/* Bounds on what one category takes from a damaged package. */
constexpr int64_t kMaxDescribBytes = 16 << 20;
// This caps the child list, together with the package's inode count plus 2.
constexpr std::size_t kMaxChildren = 1 << 20;

std::vector<std::string> split_lines(std::string_view text)
{
    std::vector<std::string> lines;
    for (std::string_view line : qvx::platform::split_runs(text, "\r\n"))
        lines.emplace_back(line);
    return lines;
}

/* The text of a "describ" file: its bytes up to the first zero. */
std::string read_describ(qvx_fs_package p, const std::string &path)
{
    std::string text;
    qvx_fs_file f = open_path(p, path.c_str());
    if (!f)
        return text;
    char chunk[256];
    int n;
    while (static_cast<int64_t>(text.size()) < kMaxDescribBytes && (n = qvx_fs_file_read(f, chunk, sizeof chunk)) > 0) {
        const void *zero = std::memchr(chunk, 0, static_cast<std::size_t>(n));
        if (zero) {
            text.append(chunk, static_cast<const char *>(zero) - chunk);
            break;
        }
        text.append(chunk, static_cast<std::size_t>(n));
    }
    qvx_fs_file_close(f);
    return text;
}

// For example, "/___cat/sub/x" gives rest "/sub/x"; a mount "/sub" with a set value maps it to
// "/sub/___cat/x". The category keeps the unmapped path, so its children are named under "/___cat"
// and mapped again when opened.
qvx_fs_category open_category(qvx_fs_package p, const std::string &path)
{
    std::string effective = path;
    if (path.size() > kCategoryRoot.size()) {
        const std::string rest = path.substr(kCategoryRoot.size());
        qvx::platform::fs_trace("with %s", rest.c_str());
        auto mount = find_mount(p, rest);
        if (mount != p->mount_table.end() && mount->second) {
            effective = mount->first + std::string(kCategoryRoot) + rest.substr(mount->first.size());
            qvx::platform::fs_trace("map to %s", effective.c_str());
        }
    }
    qvx_fs_file dir = open_path(p, effective.c_str());
    if (!dir)
        return nullptr;
    // If the allocation fails, the directory handle just opened is closed.
    qvx_fs_category c = new (std::nothrow) qvx_fs_category_s;
    if (!c) {
        qvx_fs_file_close(dir);
        return nullptr;
    }
    c->package = p;
    c->directory = dir;
    c->path = path;
    c->files = split_lines(read_describ(p, effective + "/" + std::string(kDescribe)));
    char name[256];
    const std::size_t most = static_cast<std::size_t>(std::min<int64_t>(p->layout.c + 2, kMaxChildren));
    // The listing stops at the directory's end or when the child cap is reached.
    for (int n = qvx_fs_file_first(dir, name, sizeof name); n > 0 && c->children.size() < most;
         n = qvx_fs_file_next(dir, name, sizeof name)) {
        if (kDescribe != name)
            c->children.emplace_back(name);
    }
    return c;
}

} // namespace

extern "C" {

// Opens the root category; the caller closes it with qvx_fs_category_close.
QVX_FS_API qvx_fs_category qvx_fs_category_top(qvx_fs_package package)
{
    if (!package)
        return nullptr;
    CallLock call(package);
    return open_category(package, std::string(kCategoryRoot));
}

// The cursor advances even when opening the child fails, so the next call moves on to the
// following child. Each returned category is a new handle that the caller closes.
QVX_FS_API qvx_fs_category qvx_fs_category_next_child(qvx_fs_category category)
{
    if (!category)
        return nullptr;
    CallLock call(category);
    if (category->child_cursor >= category->children.size())
        return nullptr;
    const std::string &child = category->children[category->child_cursor++];
    return open_category(category->package, category->path + "/" + child);
}

// Rewinds the child cursor, then opens the first child.
QVX_FS_API qvx_fs_category qvx_fs_category_first_child(qvx_fs_category category)
{
    if (!category)
        return nullptr;
    CallLock call(category);
    category->child_cursor = 0;
    return qvx_fs_category_next_child(category);
}

// A line longer than capacity-1 is cut short. The result is the number of bytes copied, so an
// empty line also yields 0.
QVX_FS_API int qvx_fs_category_next_file(qvx_fs_category category, char *buffer, int capacity)
{
    if (!category || !buffer || capacity <= 0)
        return 0;
    CallLock call(category);
    if (category->file_cursor >= category->files.size())
        return 0;
    const std::string &line = category->files[category->file_cursor++];
    const std::size_t n = std::min(line.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(buffer, line.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

QVX_FS_API int qvx_fs_category_first_file(qvx_fs_category category, char *buffer, int capacity)
{
    if (!category)
        return 0;
    CallLock call(category);
    category->file_cursor = 0;
    return qvx_fs_category_next_file(category, buffer, capacity);
}

// The name is the last component of the path: the top category gives "___cat". On 32-bit pointers
// the zero field is also filled.
QVX_FS_API int qvx_fs_category_info(qvx_fs_category category, qvx_fs_category_desc *desc)
{
    if (!category || !desc)
        return -1;
    CallLock call(category);
    desc->package = category->package;
#if UINTPTR_MAX == 0xffffffffu
    desc->zero = 0;
#endif
    const std::size_t slash = category->path.rfind('/');
    const std::string name = slash == std::string::npos ? category->path : category->path.substr(slash + 1);
    const std::size_t n = std::min(name.size(), sizeof desc->name - 1);
    std::memcpy(desc->name, name.data(), n);
    desc->name[n] = '\0';
    return 0;
}

// Closes the directory handle, then frees the category, without taking the call lock.
QVX_FS_API int qvx_fs_category_close(qvx_fs_category category)
{
    if (!category)
        return -1;
    qvx_fs_file_close(category->directory);
    delete category;
    return 0;
}

} // extern "C"
