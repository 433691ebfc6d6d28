/*
 * Test helper: lays down a package file with the given files through the
 * package library's write calls, and a private temporary directory.
 */
#ifndef QVX_TESTS_PACKAGE_BUILDER_H
#define QVX_TESTS_PACKAGE_BUILDER_H

#include "qvx_fs.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qvx::test {

using PackageFiles = std::vector<std::pair<std::string, std::string>>; /* path, content */

/* Creates `package` and writes every file (parent folders made as needed).
 * Returns false when any call fails. */
inline bool make_package(const std::string &package, const PackageFiles &files)
{
    qvx_fs_package p = qvx_fs_open(package.c_str());
    if (!p)
        return false;
    bool ok = true;
    for (const auto &[path, content] : files) {
        for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            std::string dir = path.substr(0, slash);
            if (qvx_fs_file f = qvx_fs_file_open(p, dir.c_str()))
                qvx_fs_file_close(f);
            else if (qvx_fs_file d = qvx_fs_mkdir(p, dir.c_str()))
                qvx_fs_file_close(d);
            else
                ok = false;
        }
        qvx_fs_file f = qvx_fs_mkfil(p, path.c_str());
        if (!f) {
            ok = false;
            continue;
        }
        std::size_t done = 0;
        while (done < content.size()) {
            int n = qvx_fs_file_write(f, content.data() + done, static_cast<int>(std::min<std::size_t>(content.size() - done, 1 << 20)));
            if (n <= 0) {
                ok = false;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        qvx_fs_file_close(f);
    }
    qvx_fs_close(p);
    return ok;
}

/* A fresh private directory, removed with everything in it at the end. */
class TempDir {
public:
    TempDir()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "qvx-test-XXXXXX").string();
        if (char *made = ::mkdtemp(templ.data()))
            path_ = made;
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &path() const { return path_; }
    std::string operator/(const std::string &name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

/* A minimal valid one-page PDF showing `text` (ASCII) in Helvetica, with
 * the document property Title when `title` (ASCII) is not empty. */
inline std::string make_pdf(const std::string &text, const std::string &title = {})
{
    std::string content = "BT /F1 12 Tf 72 720 Td (" + text + ") Tj ET";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    if (!title.empty())
        objects.push_back("<< /Title (" + title + ") >>");
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    std::string info = title.empty() ? "" : " /Info " + std::to_string(objects.size()) + " 0 R";
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R" + info + " >>\nstartxref\n"
           + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

} // namespace qvx::test

#endif
