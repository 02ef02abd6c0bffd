// framlet's tracked registries: every block and every open file is recorded
// in allocation (opening) order so that the end of a run can release all of
// them at once.  Fatal and Warning are the program's only error reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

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

// A tracked block owned by its handle: freed when the handle is destroyed
// or given another block.  TrackedFreeAll releases it with every other
// block at the end of a run; the handle then holds nothing, so it never
// frees a block twice nor hands out one that is gone.
class TrackedBuffer {
 public:
  TrackedBuffer() = default;
  ~TrackedBuffer();
  TrackedBuffer(TrackedBuffer&& other) noexcept;
  TrackedBuffer& operator=(TrackedBuffer&& other) noexcept;
  TrackedBuffer(const TrackedBuffer&) = delete;
  TrackedBuffer& operator=(const TrackedBuffer&) = delete;

  // A block of `size` bytes (zeroed when asked), or an empty handle when
  // the allocation fails.
  static TrackedBuffer Allocate(std::size_t size, bool zero);

  // The block's bytes; null when the handle holds none.
  std::uint8_t* data() const;
  std::size_t size() const;
  explicit operator bool() const { return data() != nullptr; }

 private:
  void release();

  std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::uint64_t generation_ = 0;  // the registry's, when the block was taken
};

// `path` is a name as the user typed it: a backslash separates folders.
std::FILE* TrackedOpen(const char* path, const char* mode, bool delete_on_close);
void TrackedClose(std::FILE* stream);
void TrackedCloseAll();
// Opens `path` as TrackedOpen does but records nothing, so that a thread
// other than the build's can open a file; the caller closes it.
std::FILE* OpenUntracked(const char* path, const char* mode);

// The list heads, for tests and for the end of a run.
TrackedBlock* TrackedBlockHead();
TrackedBlock* TrackedBlockTail();
TrackedFile* TrackedFileHead();
TrackedFile* TrackedFileTail();

// A run stopped by a fatal error; what() is the message without "fatal: ".
struct FatalStop : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Stops the run by throwing FatalStop with the formatted message.  Whatever
// the run had begun on the way undoes itself as the stop passes (an
// unfinished animation removes its temporary), and main reports it.
[[noreturn]] void Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What main does with a stop: "fatal: " + message on standard error; returns
// the exit status, 2.
int ReportFatal(const FatalStop& stop);

}  // namespace flc
