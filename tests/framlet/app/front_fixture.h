// What the front-end tests share: the stop a fatal error throws, and a fresh
// temporary folder as the current directory (the input list expands names
// relative to it).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "framlet/core/tracked.h"
#include "tests/support/test_support.h"

namespace front_test {

using FatalError = flc::FatalStop;

class FrontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override {
    flc::TrackedCloseAll();
    flc::TrackedFreeAll();
    std::filesystem::current_path(previous_);
  }
  void touch(const std::string& name) const { write(name, ""); }
  void write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(dir_.file(name)).parent_path());
    testing_support::writeBytes(dir_.file(name),
                                std::vector<std::uint8_t>(text.begin(), text.end()));
  }

  testing_support::TempDir dir_;

 private:
  std::filesystem::path previous_;
};

}  // namespace front_test
