/*
 * Scratch surroundings for one test: a private temporary directory, and the
 * environment variables the system reads pointed into it while the test
 * runs: TEMP and TMPDIR (temporary copies), QVX_RUNTIME_DIR (mailslots,
 * the package lock table, trace) and XDG_CONFIG_HOME (the class registry,
 * settings and favorites). Every variable it sets gets its earlier value
 * (or absence) back at the end; the directory is removed with everything
 * in it. Packages are built in it with make_package (package_builder.h).
 */
#ifndef QVX_TESTS_SUPPORT_SCRATCH_ENV_H
#define QVX_TESTS_SUPPORT_SCRATCH_ENV_H

#include "package_builder.h"
#include "temp_dir.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qvx::test {

class ScratchEnv {
public:
    /* Which variables point into the directory. */
    enum Parts : unsigned {
        kTemp = 1,    /* TEMP=<root>/temp */
        kTmpdir = 2,  /* TMPDIR=<root>/tmpdir */
        kRuntime = 4, /* QVX_RUNTIME_DIR=<root>/run */
        kConfig = 8,  /* XDG_CONFIG_HOME=<root>/config */
        kAll = 15,
    };

    /* `prefix` starts the directory's name. The folders the variables name
     * are made (mode 0700) unless `make_folders` is false: then the test
     * sees them missing. */
    explicit ScratchEnv(unsigned parts = kAll, const std::string &prefix = "qvx-test", bool make_folders = true)
        : dir_(prefix), root_(dir_.path().string())
    {
        const struct {
            Parts part;
            const char *name, *folder;
        } table[] = {{kTemp, "TEMP", "/temp"},
                     {kTmpdir, "TMPDIR", "/tmpdir"},
                     {kRuntime, "QVX_RUNTIME_DIR", "/run"},
                     {kConfig, "XDG_CONFIG_HOME", "/config"}};
        for (const auto &row : table) {
            if (!(parts & row.part))
                continue;
            if (make_folders)
                ::mkdir((root_ + row.folder).c_str(), 0700);
            set(row.name, root_ + row.folder);
        }
    }
    ~ScratchEnv()
    {
        for (auto &[name, old] : saved_) {
            if (old)
                ::setenv(name.c_str(), old->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    ScratchEnv(const ScratchEnv &) = delete;
    ScratchEnv &operator=(const ScratchEnv &) = delete;

    const std::string &root() const { return root_; }
    std::string runtime_dir() const { return root_ + "/run"; }
    std::string config_dir() const { return root_ + "/config"; }
    /* The private directory of temporary copies ($TEMP/qvfs-<uid>), and
     * the ones tried after it ($TMPDIR/qvfs-<uid>, then the runtime
     * directory's). */
    std::string copies() const { return root_ + "/temp/qvfs-" + std::to_string(::geteuid()); }
    std::string tmpdir_copies() const { return root_ + "/tmpdir/qvfs-" + std::to_string(::geteuid()); }
    std::string runtime_copies() const { return root_ + "/run/copies"; }
    std::string registry_file() const { return root_ + "/config/Orkan-VX/classes.reg"; }

    /* Sets a variable until the end of the test. */
    void set(const std::string &name, const std::string &value)
    {
        if (!saved_.count(name)) {
            const char *old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    TempDir dir_;
    std::string root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

/* Only the runtime directory: QVX_RUNTIME_DIR names <base>/run, which is
 * not made, so a test sees how the system makes it. */
class ScratchRuntimeDir : public ScratchEnv {
public:
    ScratchRuntimeDir() : ScratchEnv(kRuntime, "qvx-platform-test", false) { }
    const std::string &base() const { return root(); }
    std::string dir() const { return runtime_dir(); }
};

} // namespace qvx::test

/* The tests name these without their namespace. */
using qvx::test::make_package;
using qvx::test::ScratchEnv;
using qvx::test::ScratchRuntimeDir;

#endif
