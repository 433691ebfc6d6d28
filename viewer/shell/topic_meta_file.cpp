#include "topic_meta_file.h"

#include <qvx_fs_open.h>

#include <string_view>

namespace {

/* Longest wait for a package's lock, in milliseconds. */
constexpr int kMetaLockWaitMs = 2000;

std::string prepared_path(const std::string &topic_path)
{
    std::string p;
    for (std::size_t i = 0; i < topic_path.size(); ++i) {
        if (topic_path.compare(i, 3, "%20") == 0) {
            p += ' ';
            i += 2;
        } else {
            p += topic_path[i];
        }
    }
    const char *ws = " \t\r\n\v\f";
    std::size_t b = p.find_first_not_of(ws), e = p.find_last_not_of(ws);
    p = b == std::string::npos ? std::string() : p.substr(b, e - b + 1);
    return p + ".meta";
}

} // namespace

std::vector<char> read_package_bytes(qvx_fs_package package, const char *path)
{
    std::vector<char> data;
    qvx_fs_file file = qvx_fs_file_open(package, path);
    if (!file)
        return data;
    char chunk[256];
    int n;
    while ((n = qvx_fs_file_read(file, chunk, sizeof chunk)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    qvx_fs_file_close(file);
    return data;
}

bool read_topic_meta(topic_meta &meta)
{
    std::string path = prepared_path(meta.topic_path);
    /* Read-only, never created; a package another program holds is waited
     * for a short while only (this runs on the window's thread). */
    qvx::fs::OpenMode mode;
    mode.lock_wait_ms = kMetaLockWaitMs;
    qvx_fs_package package = qvx::fs::open_package(meta.package.c_str(), mode);
    if (!package) {
        meta.title.clear();
        meta.has_title = false;
        return false;
    }
    qvx_fs_file probe = qvx_fs_file_open(package, path.c_str());
    if (!probe) {
        /* a keyword hit's topic path may end in "#" and an anchor of the page */
        std::string topic = meta.topic_path;
        std::size_t hash = topic.rfind('#');
        if (hash != std::string::npos) {
            path = prepared_path(topic.substr(0, hash));
            probe = qvx_fs_file_open(package, path.c_str());
        }
    }
    if (!probe) {
        qvx_fs_close(package);
        meta.title.clear();
        meta.has_title = false;
        return false;
    }
    qvx_fs_file_close(probe);
    std::vector<char> bytes = read_package_bytes(package, path.c_str());
    qvx_fs_close(package);

    qvx::se::apply_topic_meta(std::string_view(bytes.data(), bytes.size()), meta);
    return true;
}
