// What every real-window test needs: a folder of its own, an X server of its
// own with SDL pointed at it, and xdotool as the hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace testing_support {

struct WindowTest : ::testing::Test {
  TempDir dir;
  std::unique_ptr<XvfbServer> xvfb;

  // Starts the server on the first free display from `firstNumber`; the
  // test is skipped when the tools are missing (ImageMagick's import too
  // when it takes screenshots).  The caller's SetUp goes on only if
  // displayReady().
  void startDisplay(int firstNumber, bool screenshots) {
    if (!isExecutable("/usr/bin/Xvfb") || !isExecutable("/usr/bin/xdotool") ||
        (screenshots && !isExecutable("/usr/bin/import")))
      GTEST_SKIP() << "Xvfb, xdotool or ImageMagick's import is not installed";
    xvfb = std::make_unique<XvfbServer>(firstNumber);
    ASSERT_TRUE(xvfb->running()) << "Xvfb did not start";
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    // A sanitized valdor: the X and D-Bus libraries keep allocations until
    // exit, which are not ours to free.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  }
  bool displayReady() const { return !IsSkipped() && !HasFatalFailure(); }

  void TearDown() override {
    xvfb.reset();
    ::unsetenv("SDL_VIDEODRIVER");
    ::unsetenv("ASAN_OPTIONS");
  }

  std::string xdotool(const std::vector<std::string>& args) {
    const auto r = runProgram("/usr/bin/xdotool", args, dir.path());
    EXPECT_EQ(r.exitCode, 0) << args[0] << ": " << r.err;
    return r.out;
  }
};

}  // namespace testing_support
