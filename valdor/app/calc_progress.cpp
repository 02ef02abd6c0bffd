/*
 * Turns a frame count into progress text and sends it to the window title or to one terminal line.
 * startCalcProgress() has to come first, as it sets the total, the start time and the choice of
 * terminal that showCalcProgress() relies on. endCalcProgress() puts the title back and ends a
 * line left open.
 */
#include "valdor/app/calc_progress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace morph {

namespace {

using Clock = std::chrono::steady_clock;
// A terminal line rewritten more often than this only flickers.
constexpr auto kTerminalInterval = std::chrono::milliseconds(250);

}  // namespace

std::string progressText(int done, int total, double elapsedSeconds) {
  std::string text = "frame " + std::to_string(done) + " / " + std::to_string(total);
  if (done <= 0) return text;
  // The mean time per frame so far, times the frames left: 10 of 30 in 4.9 s gives 0.49 * 20 =
  // 9.8, shown as 10.
  const double left = elapsedSeconds / done * (total - done);
  return text + ", " + std::to_string(static_cast<long long>(std::ceil(left))) + " s left";
}

void startCalcProgress(CalcProgress& progress, const platform::Display& display, int total) {
  progress = CalcProgress{};
  progress.total = total;
  progress.toTerminal = !platform::windowIsOpen(display) && ::isatty(STDERR_FILENO) == 1;
  progress.start = Clock::now();
}

void showCalcProgress(CalcProgress& progress, platform::Display& display, int done) {
  if (done == progress.shownDone) return;
  const auto now = Clock::now();
  const bool last = done == progress.total;
  // The first and last counts are not held back. A skipped count is not recorded, so a later call
  // can still show it.
  if (progress.toTerminal && !last && progress.shownDone >= 0 &&
      now - progress.lastShown < kTerminalInterval)
    return;
  progress.shownDone = done;
  progress.lastShown = now;
  const double elapsed = std::chrono::duration<double>(now - progress.start).count();
  const std::string text = progressText(done, progress.total, elapsed);
  if (platform::windowIsOpen(display)) {
    platform::setWindowTitle(display, (std::string(platform::kWindowTitle) + " - " + text).c_str());
  } else if (progress.toTerminal) {
    // The escape erases the rest of the line, so a shorter text leaves no old characters.
    std::fprintf(stderr, "\rvaldor: %s\033[K", text.c_str());
    std::fflush(stderr);
    progress.lineOpen = true;
  }
}

void endCalcProgress(CalcProgress& progress, platform::Display& display) {
  if (platform::windowIsOpen(display)) platform::setWindowTitle(display, platform::kWindowTitle);
  if (progress.lineOpen) {
    std::fputc('\n', stderr);
    std::fflush(stderr);
    progress.lineOpen = false;
  }
}

}  // namespace morph
