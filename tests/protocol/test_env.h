/*
 * Scratch surroundings for protocol tests: a private temporary directory
 * that TEMP and TMPDIR (temporary copies), QVX_RUNTIME_DIR (mailslots) and
 * XDG_CONFIG_HOME (the class registry) point into while a test runs, and
 * packages built in it through the QVX_FS write calls.
 */
#ifndef QVX_TESTS_PROTOCOL_TEST_ENV_H
#define QVX_TESTS_PROTOCOL_TEST_ENV_H

#include <qvx_fs.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

class ScratchEnv {
public:
    ScratchEnv()
    {
        char pattern[] = "/tmp/qvx-protocol-test-XXXXXX";
        root_ = mkdtemp(pattern);
        for (const char *sub : {"/temp", "/tmpdir", "/run", "/config"})
            mkdir((root_ + sub).c_str(), 0700);
        set("TEMP", root_ + "/temp");
        set("TMPDIR", root_ + "/tmpdir");
        set("QVX_RUNTIME_DIR", root_ + "/run");
        set("XDG_CONFIG_HOME", root_ + "/config");
    }
    ~ScratchEnv()
    {
        for (auto &[name, old] : saved_) {
            if (old)
                setenv(name.c_str(), old->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    ScratchEnv(const ScratchEnv &) = delete;
    ScratchEnv &operator=(const ScratchEnv &) = delete;

    const std::string &root() const { return root_; }
    /* The private directory of temporary copies ($TEMP/qvfs-<uid>), and
     * the ones tried after it ($TMPDIR/qvfs-<uid>, then the runtime
     * directory's). */
    std::string copies() const { return root_ + "/temp/qvfs-" + std::to_string(geteuid()); }
    std::string tmpdir_copies() const { return root_ + "/tmpdir/qvfs-" + std::to_string(geteuid()); }
    std::string runtime_copies() const { return root_ + "/run/copies"; }
    std::string registry_file() const { return root_ + "/config/Orkan-VX/classes.reg"; }

    void set(const std::string &name, const std::string &value)
    {
        if (!saved_.count(name)) {
            const char *old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::string root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

/* Writes a package at `path` holding `files` (in-package path -> bytes);
 * directories on the way are made. True when every call succeeded. */
inline bool make_package(const std::string &path, const std::map<std::string, std::string> &files)
{
    qvx_fs_package pkg = qvx_fs_open(path.c_str());
    if (!pkg)
        return false;
    bool ok = true;
    for (const auto &[name, bytes] : files) {
        for (std::size_t slash = name.find('/', 1); slash != std::string::npos; slash = name.find('/', slash + 1)) {
            std::string dir = name.substr(0, slash);
            if (qvx_fs_file d = qvx_fs_file_open(pkg, dir.c_str()))
                qvx_fs_file_close(d);
            else if (qvx_fs_file made = qvx_fs_mkdir(pkg, dir.c_str()))
                qvx_fs_file_close(made);
            else
                ok = false;
        }
        qvx_fs_file f = qvx_fs_mkfil(pkg, name.c_str());
        if (!f) {
            ok = false;
            continue;
        }
        if (!bytes.empty() &&
            qvx_fs_file_write(f, bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size()))
            ok = false;
        qvx_fs_file_close(f);
    }
    qvx_fs_close(pkg);
    return ok;
}

#endif
