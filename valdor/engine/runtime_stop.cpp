/*
 * Builds the message for a run-time error number, throws it as a RuntimeStop, and later prints a
 * caught stop to standard error. The thrown value carries the error number as exit status, so the
 * code that catches it needs no further lookup.
 */
#include "valdor/engine/runtime_stop.h"

#include <cstdio>

#include "platform/files.h"

namespace morph {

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
  // An errorNumber missing from the table keeps "unknown error".
  for (const Reason& r : kReasons)
    if (r.number == errorNumber) reason = r.words;
  // The number stays the DOS one; the words say what really happened.
  if (use != FileUse::kNone && !file.empty()) {
    // A cause found for this particular file replaces the table's general wording; a null result
    // leaves that wording in place.
    if (const char* cause = platform::failureCause(file, errorNumber)) reason = cause;
  }
  if (use == FileUse::kNone || file.empty()) return std::string("valdor: ") + reason;
  return std::string("valdor: cannot ") + (use == FileUse::kReading ? "read " : "write ") + file +
         ": " + reason;
}

void runtimeStop(int errorNumber, const std::string& file, FileUse use) {
  // The message is complete here, both lines with their newlines, since reportRuntimeStop adds
  // nothing.
  throw RuntimeStop{errorNumber, "Runtime error " + std::to_string(errorNumber) + "\n" +
                                     runtimeStopReason(errorNumber, file, use) + "\n"};
}

void reportRuntimeStop(const RuntimeStop& stop) {
  std::fflush(stdout);
  std::fputs(stop.message.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace morph
