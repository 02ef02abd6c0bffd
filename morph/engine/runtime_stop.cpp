/*
 * Holds the list of cleanups and the stop that uses it. runtimeStop empties the list, then writes
 * the error number and the reason to standard error and exits with that number; runStopCleanups
 * can also be called alone.
 */
#include "morph/engine/runtime_stop.h"

#include <cstdio>
#include <cstdlib>

#include "platform/files.h"

namespace morph {

namespace {

constexpr int kMaxCleanups = 8;
StopCleanup gCleanups[kMaxCleanups] = {};
int gCleanupCount = 0;

}  // namespace

// Registering a cleanup again moves it to the newest place instead of listing it twice. With eight
// others listed, it is not added.
void addStopCleanup(StopCleanup cleanup) {
  removeStopCleanup(cleanup);
  if (gCleanupCount < kMaxCleanups) gCleanups[gCleanupCount++] = cleanup;
}

void removeStopCleanup(StopCleanup cleanup) {
  for (int i = 0; i < gCleanupCount; ++i) {
    if (gCleanups[i] != cleanup) continue;
    // Closing the gap keeps the order of registration, on which running newest first depends.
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

// A number outside the table gives "unknown error". The file is named only when both a use and a
// name are given.
std::string runtimeStopReason(int errorNumber, const std::string& file, FileUse use) {
  struct Reason {
    int number;
    const char* words;
  };
  static constexpr Reason kReasons[] = {
      {platform::kDosFileNotFound, "the file does not exist"},
      {platform::kDosPathNotFound, "its folder does not exist"},
      {platform::kDosAccessDenied, "access denied"},
      {platform::kDosReadPastEnd, "the file ends too early"},
      {platform::kDosWriteFailed, "the write failed (is the disk full?)"},
      {platform::kDosOutOfMemory, "out of memory"},
  };
  const char* reason = "unknown error";
  for (const Reason& r : kReasons)
    if (r.number == errorNumber) reason = r.words;
  if (use == FileUse::kNone || file.empty()) return std::string("valdor: ") + reason;
  return std::string("valdor: cannot ") + (use == FileUse::kReading ? "read " : "write ") + file +
         ": " + reason;
}

void runtimeStop(int errorNumber, const std::string& file, FileUse use) {
  runStopCleanups();
  // Output still buffered comes out ahead of the error message.
  std::fflush(stdout);
  std::fprintf(stderr, "Runtime error %d\n%s\n", errorNumber,
               runtimeStopReason(errorNumber, file, use).c_str());
  std::fflush(stderr);
  std::exit(errorNumber);
}

}  // namespace morph
