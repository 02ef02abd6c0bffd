// valdor's general stops: a file or memory error the program does not test
// itself ends the run with "Runtime error N" and exit code N.  A stop is
// thrown, never exited from where it happens: on the way out every owner gives
// back what it holds (the window, the terminal, the store blocks, unfinished
// saves), and the program's top turns the stop into its message and status.
#pragma once

#include <string>

namespace morph {

struct RuntimeStop {
  int exitStatus = 0;
  std::string message;  // whole lines, for standard error
};

// Throws the run-time stop "Runtime error N".  When the stop concerns a file,
// a second line names it and says in words what failed.
enum class FileUse { kNone, kReading, kWriting };
[[noreturn]] void runtimeStop(int errorNumber, const std::string& file = {},
                              FileUse use = FileUse::kNone);

// The second line: "valdor: cannot write anim\save0.tga: its folder does not
// exist"; without a file only the reason.
std::string runtimeStopReason(int errorNumber, const std::string& file, FileUse use);

// Standard output first, then the stop's lines, both flushed: so the
// lines reach a shared terminal in the order they were written.
void reportRuntimeStop(const RuntimeStop& stop);

}  // namespace morph
