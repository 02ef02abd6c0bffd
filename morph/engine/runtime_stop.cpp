#include "morph/engine/runtime_stop.h"

#include <cstdio>
#include <cstdlib>

namespace morph {

namespace {

constexpr int kMaxCleanups = 8;
StopCleanup gCleanups[kMaxCleanups] = {};
int gCleanupCount = 0;

}  // namespace

void addStopCleanup(StopCleanup cleanup) {
  removeStopCleanup(cleanup);
  if (gCleanupCount < kMaxCleanups) gCleanups[gCleanupCount++] = cleanup;
}

void removeStopCleanup(StopCleanup cleanup) {
  for (int i = 0; i < gCleanupCount; ++i) {
    if (gCleanups[i] != cleanup) continue;
    for (int j = i + 1; j < gCleanupCount; ++j) gCleanups[j - 1] = gCleanups[j];
    --gCleanupCount;
    return;
  }
}

void runStopCleanups() {
  // Taken off the list before running, so a cleanup that itself stops the
  // program cannot loop.
  while (gCleanupCount > 0) {
    const StopCleanup cleanup = gCleanups[--gCleanupCount];
    cleanup();
  }
}

void runtimeStop(int errorNumber) {
  runStopCleanups();
  std::fflush(stdout);
  std::fprintf(stderr, "Runtime error %d\n", errorNumber);
  std::fflush(stderr);
  std::exit(errorNumber);
}

}  // namespace morph
