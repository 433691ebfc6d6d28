/*
 * Scratch surroundings for protocol tests: a private temporary directory
 * that TEMP and TMPDIR (temporary copies), QVX_RUNTIME_DIR (mailslots) and
 * XDG_CONFIG_HOME (the class registry) point into while a test runs, and
 * packages built in it (make_package).
 */
#ifndef QVX_TESTS_PROTOCOL_TEST_ENV_H
#define QVX_TESTS_PROTOCOL_TEST_ENV_H

#include "package_builder.h"
#include "temp_dir.h"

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
        root_ = dir_.path().string();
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
    qvx::test::TempDir dir_{"qvx-protocol-test"};
    std::string root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

using qvx::test::make_package;

#endif
