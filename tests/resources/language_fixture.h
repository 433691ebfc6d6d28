// A private directory for language files written by one test, and the
// current-manager slot reset around each test.
#ifndef QVX_TESTS_RESOURCES_LANGUAGE_FIXTURE_H
#define QVX_TESTS_RESOURCES_LANGUAGE_FIXTURE_H

#include "resource_manager.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

class LanguageFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        temp_ = std::make_unique<qvx::test::TempDir>("qvx-res-test");
        dir_ = temp_->path();
        DeleteResourceManager();
    }
    void TearDown() override
    {
        DeleteResourceManager();
        temp_.reset();
    }

    // Writes a file under the private directory and returns its path.
    std::filesystem::path write(const std::string &name, const std::string &content)
    {
        const auto path = dir_ / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // A language file whose root holds body.
    std::filesystem::path language(const std::string &body, const std::string &name = "QVX.xml")
    {
        return write(name, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resource>\n" + body + "\n</resource>\n");
    }
    const std::filesystem::path &dir() const { return dir_; }

private:
    std::unique_ptr<qvx::test::TempDir> temp_;
    std::filesystem::path dir_;
};

#endif
