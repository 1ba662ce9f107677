// Shared fixture for tests that work on real files: every test gets a fresh
// folder under /tmp, removed with everything in it afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class ScratchDirTest : public ::testing::Test {
protected:
    // `name` starts the folder's name, so a folder left by a crash says which
    // test made it.
    explicit ScratchDirTest(const char* name) : name_(name) {}

    void SetUp() override {
        std::string pattern = "/tmp/" + name_ + "_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::string dir;

private:
    std::string name_;
};
