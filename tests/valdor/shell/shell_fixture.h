// A fresh headless shell for each test, and stdout capture for the screens.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "valdor/shell/shell_state.h"

namespace shell_test {

struct HeadlessShell : ::testing::Test {
  morph::ShellState shell;
  HeadlessShell() { morph::makeHeadlessForTests(shell); }
};

inline std::string lines(std::initializer_list<const char*> text) {
  std::string out;
  for (const char* line : text) out += std::string(line) + "\n";
  return out;
}

}  // namespace shell_test
