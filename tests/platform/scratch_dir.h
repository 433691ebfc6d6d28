// A private temporary directory made the runtime directory for one test.
#ifndef QVX_TESTS_PLATFORM_SCRATCH_DIR_H
#define QVX_TESTS_PLATFORM_SCRATCH_DIR_H

#include "temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <string>

class ScratchRuntimeDir {
public:
    ScratchRuntimeDir()
    {
        // Declared first, temp_ exists before this body reads its path. The "run" directory is
        // only named here, not created, so a test can put its own entry at that path before the
        // code under test makes it.
        base_ = temp_.path().string();
        dir_ = base_ + "/run";
        setenv("QVX_RUNTIME_DIR", dir_.c_str(), 1);
    }
    ~ScratchRuntimeDir() { unsetenv("QVX_RUNTIME_DIR"); }
    const std::string &base() const { return base_; }
    const std::string &dir() const { return dir_; }

private:
    qvx::test::TempDir temp_{"qvx-platform-test"};
    std::string base_, dir_;
};

#endif
