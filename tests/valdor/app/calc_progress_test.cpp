/*
 * Checks the progress line's exact text, with no estimate while no frame is done.
 */
#include "valdor/app/calc_progress.h"

#include <gtest/gtest.h>

namespace {

TEST(CalcProgress, FrameAndTheTimeLeftAtTheRateSoFar) {
  struct Case {
    int done, total;
    double elapsed;
    const char* text;
  };
  // Time left is elapsed / done * remaining: 1.0 / 10 * 20 = 2 s.
  const Case cases[] = {
      {0, 30, 0.0, "frame 0 / 30"},
      {10, 30, 1.0, "frame 10 / 30, 2 s left"},
      {1, 30, 0.25, "frame 1 / 30, 8 s left"},  // 7.25 s, rounded up
      {30, 30, 3.0, "frame 30 / 30, 0 s left"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(morph::progressText(c.done, c.total, c.elapsed), c.text) << c.done;
}

}  // namespace
