// valdor's general stops: a file or memory error the program does not test
// itself ends the run at once with "Runtime error N" and exit code N.
#pragma once

#include <string>

namespace morph {

// Registers work that must happen before any stop ends the process: closing
// the window, giving the terminal back.  Hooks run newest first, once.
using StopCleanup = void (*)();
void addStopCleanup(StopCleanup cleanup);
void removeStopCleanup(StopCleanup cleanup);

// Runs the cleanups and ends the run exactly as the stops of the old program
// did, but with the window closed and the terminal restored first.  When the
// stop concerns a file, a second line names it and says in words what failed.
enum class FileUse { kNone, kReading, kWriting };
[[noreturn]] void runtimeStop(int errorNumber, const std::string& file = {},
                              FileUse use = FileUse::kNone);

// The second line: "valdor: cannot write anim\save0.tga: its folder does not
// exist"; without a file only the reason.
std::string runtimeStopReason(int errorNumber, const std::string& file, FileUse use);

// Runs the registered cleanups without ending the process (planned endings).
void runStopCleanups();

}  // namespace morph
