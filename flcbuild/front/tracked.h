// framlet's tracked registries: every block and every open file is recorded
// in allocation (opening) order so that the end of a run can release all of
// them at once.  Fatal and Warning are the program's only error reports.
#pragma once

#include <cstddef>
#include <cstdio>

namespace flc {

// Header in front of every tracked block; sized and aligned so the caller's
// bytes start on the machine's strictest alignment.
struct alignas(alignof(std::max_align_t)) TrackedBlock {
  std::size_t size;
  TrackedBlock* next;
  TrackedBlock* prev;
};

struct TrackedFile {
  std::FILE* file;
  bool delete_on_close;
  char* name;
  TrackedFile* next;
  TrackedFile* prev;
};

void* TrackedAlloc(std::size_t size, bool zero);
void TrackedFree(void* pointer);
void TrackedFreeAll();
char* TrackedStrdup(const char* text);

// `path` is a name as the user typed it: a backslash separates folders.
std::FILE* TrackedOpen(const char* path, const char* mode, bool delete_on_close);
void TrackedClose(std::FILE* stream);
void TrackedCloseAll();

// The list heads, for tests and for the end of a run.
TrackedBlock* TrackedBlockHead();
TrackedBlock* TrackedBlockTail();
TrackedFile* TrackedFileHead();
TrackedFile* TrackedFileTail();

// "fatal: " + message on standard error, exit status 2.  Before exiting, the
// hook set here runs (the FLC writer removes its unfinished temporary file).
[[noreturn]] void Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));

using FatalCleanup = void (*)();
void SetFatalCleanup(FatalCleanup cleanup);

// Test-only seam (unit tests, fuzz targets): while a handler is set, Fatal
// hands it the formatted message (without "fatal: ") instead of reporting and
// exiting, so a test can see the message and carry on.  The handler must
// leave by throwing; if it returns, Fatal reports and exits as usual.  The
// shipped program never sets one.  Null restores the default.
using FatalHandler = void (*)(const char* message);
void SetFatalHandler(FatalHandler handler);

}  // namespace flc
