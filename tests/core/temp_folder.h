// A fresh folder for each test, removed afterwards (also when a test took
// away its permissions).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

// Gives each test a folder path made of the prefix, the process id and the test's name, so test
// processes running side by side do not share one.
class TempFolderTest : public ::testing::Test {
protected:
    explicit TempFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override
    {
        namespace fs = std::filesystem;
        folder_ = fs::temp_directory_path() / ("planeplot-" + prefix_ + "-" + std::to_string(::getpid()) + "-"
                                               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        namespace fs = std::filesystem;
        // With an error_code these calls report failure without throwing out of TearDown.
        std::error_code ignored;
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder_, ignored);
    }

    std::filesystem::path folder_;

private:
    std::string prefix_;
};
