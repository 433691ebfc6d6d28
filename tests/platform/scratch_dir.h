// A private temporary directory made the runtime directory for one test.
#ifndef QVX_TESTS_PLATFORM_SCRATCH_DIR_H
#define QVX_TESTS_PLATFORM_SCRATCH_DIR_H

#include <cstdlib>
#include <filesystem>
#include <string>

class ScratchRuntimeDir {
public:
    ScratchRuntimeDir()
    {
        char tmpl[] = "/tmp/qvx-platform-test-XXXXXX";
        base_ = mkdtemp(tmpl);
        dir_ = base_ + "/run";
        setenv("QVX_RUNTIME_DIR", dir_.c_str(), 1);
    }
    ~ScratchRuntimeDir()
    {
        unsetenv("QVX_RUNTIME_DIR");
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }
    const std::string &base() const { return base_; }
    const std::string &dir() const { return dir_; }

private:
    std::string base_, dir_;
};

#endif
