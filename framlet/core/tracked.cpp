/*
 * Records memory blocks and open files in two doubly linked lists, so that each can be released
 * alone or all together. A block carries its links in a header just before the caller's bytes; a
 * file's record and name are themselves tracked blocks. For that reason TrackedCloseAll must run
 * before TrackedFreeAll, which would otherwise free the records while the file list still points
 * at them. The lists are plain globals without a lock, so one thread must make all tracked calls.
 * Errors are formatted into a fixed buffer, then thrown by Fatal or printed by Warning.
 */
#include "framlet/core/tracked.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"

namespace flc {

namespace {

// Includes the terminating NUL, so a message keeps at most 2047 characters.
constexpr std::size_t kMessageBufferSize = 2048;

// Head is the oldest entry and tail the newest; both are null when the list is empty.
TrackedBlock* gBlockHead = nullptr;
TrackedBlock* gBlockTail = nullptr;
TrackedFile* gFileHead = nullptr;
TrackedFile* gFileTail = nullptr;
// Counts the releases of every block at once, so that a handle can tell
// whether its block is still there.
std::uint64_t gBlockGeneration = 0;

// Valid only for a pointer that TrackedAlloc returned and that is still allocated.
TrackedBlock* headerOf(void* pointer) { return static_cast<TrackedBlock*>(pointer) - 1; }

// Takes the record out by joining its neighbours; at an end of the list the head or tail moves
// instead. The record itself is not freed.
void unlinkFile(TrackedFile* record) {
  if (record->next)
    record->next->prev = record->prev;
  else
    gFileTail = record->prev;
  if (record->prev)
    record->prev->next = record->next;
  else
    gFileHead = record->next;
}

// `name` is null when copying it failed; the file is then closed but not removed.
void closeRecord(TrackedFile* record) {
  std::fclose(record->file);
  if (record->delete_on_close && record->name) std::remove(record->name);
}

// A folder opens for reading on Linux; it is refused as no file.
std::FILE* openHostFile(const std::string& hostName, const char* mode) {
  std::FILE* stream = std::fopen(hostName.c_str(), mode);
  if (!stream) return nullptr;
  if (platform::streamIsFolder(stream)) {
    std::fclose(stream);
    // Set after fclose, which may change errno itself.
    errno = EISDIR;
    return nullptr;
  }
  return stream;
}

// Wraps the array so that format() can return it by value.
struct Message {
  char text[kMessageBufferSize];
};

// Bounded: a message longer than the buffer is cut rather than overrunning it.
Message format(const char* format, va_list args) {
  Message message;
  std::vsnprintf(message.text, sizeof message.text, format, args);
  return message;
}

}  // namespace

void* TrackedAlloc(std::size_t size, bool zero) {
  // Keeps the sum below from wrapping: with a 32-byte header, a size of SIZE_MAX would ask for
  // only 31 bytes.
  if (size > SIZE_MAX - sizeof(TrackedBlock)) return nullptr;
  const std::size_t total = size + sizeof(TrackedBlock);
  auto* block = static_cast<TrackedBlock*>(zero ? std::calloc(1, total) : std::malloc(total));
  if (!block) return nullptr;
  block->size = size;
  block->next = nullptr;
  block->prev = gBlockTail;
  if (gBlockTail)
    gBlockTail->next = block;
  else
    gBlockHead = block;
  gBlockTail = block;
  // Steps over one whole header to the caller's bytes. A size of 0 therefore still gives a pointer
  // that is not null.
  return block + 1;
}

void TrackedFree(void* pointer) {
  if (!pointer) return;
  TrackedBlock* block = headerOf(pointer);
  if (block->next)
    block->next->prev = block->prev;
  else
    gBlockTail = block->prev;
  if (block->prev)
    block->prev->next = block->next;
  else
    gBlockHead = block->next;
  std::free(block);
}

void TrackedFreeAll() {
  TrackedBlock* block = gBlockHead;
  while (block) {
    // Read before the free, since the link lives inside the block.
    TrackedBlock* next = block->next;
    std::free(block);
    block = next;
  }
  gBlockHead = gBlockTail = nullptr;
  // Every TrackedBuffer filled before this point now sees a different generation and reads as
  // empty.
  ++gBlockGeneration;
}

TrackedBuffer::~TrackedBuffer() { release(); }

TrackedBuffer::TrackedBuffer(TrackedBuffer&& other) noexcept
    : bytes_(other.bytes_), size_(other.size_), generation_(other.generation_) {
  // The source must let go, or both destructors would free the same block.
  other.bytes_ = nullptr;
  other.size_ = 0;
}

TrackedBuffer& TrackedBuffer::operator=(TrackedBuffer&& other) noexcept {
  // Without this test, a move onto itself would release the block and then keep its old address.
  if (this != &other) {
    release();
    bytes_ = other.bytes_;
    size_ = other.size_;
    generation_ = other.generation_;
    other.bytes_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

TrackedBuffer TrackedBuffer::Allocate(std::size_t size, bool zero) {
  TrackedBuffer buffer;
  buffer.bytes_ = static_cast<std::uint8_t*>(TrackedAlloc(size, zero));
  buffer.size_ = buffer.bytes_ ? size : 0;
  buffer.generation_ = gBlockGeneration;
  return buffer;
}

// A handle filled at generation 0 returns null once TrackedFreeAll has made the count 1. The other
// members ask here and do not trust `bytes_` alone.
std::uint8_t* TrackedBuffer::data() const {
  return generation_ == gBlockGeneration ? bytes_ : nullptr;
}

std::size_t TrackedBuffer::size() const { return data() ? size_ : 0; }

void TrackedBuffer::release() {
  // Going through data() skips the free for a block that TrackedFreeAll has already released.
  if (std::uint8_t* const block = data()) TrackedFree(block);
  bytes_ = nullptr;
  size_ = 0;
}

// The copy includes the NUL. It is null when the allocation fails; otherwise it is released with
// TrackedFree.
char* TrackedStrdup(const char* text) {
  const std::size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(TrackedAlloc(length + 1, false));
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}

std::FILE* OpenUntracked(const char* path, const char* mode) {
  return openHostFile(platform::hostPath(path), mode);
}

std::FILE* TrackedOpen(const char* path, const char* mode, bool delete_on_close) {
  const std::string hostName = platform::hostPath(path);
  std::FILE* stream = openHostFile(hostName, mode);
  if (!stream) return nullptr;
  auto* record = static_cast<TrackedFile*>(TrackedAlloc(sizeof(TrackedFile), false));
  // Without a record nothing would close the stream later, so it is closed here and the open
  // fails.
  if (!record) {
    std::fclose(stream);
    return nullptr;
  }
  record->file = stream;
  record->delete_on_close = delete_on_close;
  // The host form, so that deleting on close finds the same file.
  record->name = TrackedStrdup(hostName.c_str());
  record->next = nullptr;
  record->prev = gFileTail;
  if (gFileTail)
    gFileTail->next = record;
  else
    gFileHead = record;
  gFileTail = record;
  return stream;
}

// Searches from the oldest file; a stream that is not in the list is left alone.
void TrackedClose(std::FILE* stream) {
  for (TrackedFile* record = gFileHead; record; record = record->next) {
    if (record->file != stream) continue;
    closeRecord(record);
    TrackedFree(record->name);
    // Must precede the free below, because it reads the record's links.
    unlinkFile(record);
    TrackedFree(record);
    // The record is gone, so the loop must not go on to read its `next`.
    return;
  }
}

void TrackedCloseAll() {
  TrackedFile* record = gFileHead;
  while (record) {
    // Saved first, because the record is freed in this pass. Records are not unlinked one by one;
    // the list is emptied after the loop.
    TrackedFile* next = record->next;
    closeRecord(record);
    TrackedFree(record->name);
    TrackedFree(record);
    record = next;
  }
  gFileHead = gFileTail = nullptr;
}

TrackedBlock* TrackedBlockHead() { return gBlockHead; }
TrackedBlock* TrackedBlockTail() { return gBlockTail; }
TrackedFile* TrackedFileHead() { return gFileHead; }
TrackedFile* TrackedFileTail() { return gFileTail; }

void Fatal(const char* text, ...) {
  va_list args;
  va_start(args, text);
  const Message message = format(text, args);
  va_end(args);
  // The exception keeps its own copy of the text, so the local buffer may end with this function.
  throw FatalStop(message.text);
}

int ReportFatal(const FatalStop& stop) {
  constexpr int kFatalExitStatus = 2;
  std::fprintf(stderr, "fatal: %s\n", stop.what());
  return kFatalExitStatus;
}

void Warning(const char* text, ...) {
  va_list args;
  va_start(args, text);
  const Message message = format(text, args);
  va_end(args);
  std::fprintf(stderr, "warning: %s\n", message.text);
}

}  // namespace flc
