/*
 * Keeps up to 64 blocks in the fixed table gBlocks, where a handle is the index and blockFor turns
 * it into a live block or null. A block's bytes sit either in a calloc buffer or in a vector
 * handed over through storeTakeBytes, and data() picks the one in use. Calls that report through
 * gError clear it first, so storeErrorCode tells of the latest of them; storeBlockData leaves it
 * alone.
 */
#include "platform/memstore.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

namespace {

// Zeroed by calloc: a block's pages are mapped when first written, not all
// at once, so a 188 KB photograph block costs no zeroing pass of its own.
struct FreeBytes {
  void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};
struct Block {
  std::unique_ptr<std::uint8_t[], FreeBytes> bytes;
  std::vector<std::uint8_t> taken;  // storeTakeBytes's, when it gave the block its bytes
  std::uint32_t size = 0;
  bool live = false;
  std::uint8_t* data() { return taken.empty() ? bytes.get() : taken.data(); }
};

constexpr std::size_t kMaxHandles = 64;
Block gBlocks[kMaxHandles + 1];  // index = handle; 0 is never a block
std::uint8_t gError = kStoreOk;

bool fail(std::uint8_t code) {
  gError = code;
  return false;
}

Block* blockFor(StoreHandle handle) {
  if (handle == 0 || handle > kMaxHandles || !gBlocks[handle].live) return nullptr;
  return &gBlocks[handle];
}

}  // namespace

bool storeDetect() { return true; }

std::uint32_t storeLargestFreeKb() {
  gError = kStoreOk;
  const long pages = ::sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  // The answer is in kilobytes, so this stands for 64 MB.
  if (pages <= 0 || pageSize <= 0) return 64 * 1024;  // unknown: plenty
  const unsigned long long kb = static_cast<unsigned long long>(pages) * pageSize / 1024;
  return kb > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(kb);
}

// Takes the lowest free handle, so a number given up by storeFree is soon used again and a kept
// copy of it may then name another block. A full table and a failed calloc report the same code.
StoreHandle storeAllocate(std::uint32_t sizeKb) {
  gError = kStoreOk;
  for (StoreHandle handle = 1; handle <= kMaxHandles; ++handle) {
    if (gBlocks[handle].live) continue;
    const std::size_t size = static_cast<std::size_t>(sizeKb) * 1024;
    // A size of 0 still asks for one byte, because calloc(0) may return null and would look like a
    // failure.
    std::unique_ptr<std::uint8_t[], FreeBytes> bytes(
        static_cast<std::uint8_t*>(std::calloc(size > 0 ? size : 1, 1)));
    if (!bytes) {
      fail(kStoreNoMemory);
      return 0;
    }
    gBlocks[handle].bytes = std::move(bytes);
    gBlocks[handle].taken = {};
    gBlocks[handle].size = static_cast<std::uint32_t>(size);
    gBlocks[handle].live = true;
    return handle;
  }
  fail(kStoreNoMemory);
  return 0;
}

bool storeFree(StoreHandle handle) {
  gError = kStoreOk;
  Block* block = blockFor(handle);
  if (!block) return fail(kStoreBadHandle);
  block->bytes.reset();
  block->taken = {};
  block->size = 0;
  block->live = false;
  return true;
}

bool storeTakeBytes(StoreHandle handle, std::vector<std::uint8_t>&& bytes) {
  gError = kStoreOk;
  Block* block = blockFor(handle);
  if (!block) return fail(kStoreBadDestHandle);
  if (bytes.size() > block->size) return fail(kStoreBadLength);
  // Padding to the full block size keeps offsets that storeMove accepts inside the vector, even
  // when fewer bytes were given.
  bytes.resize(block->size);
  block->taken = std::move(bytes);
  block->bytes.reset();
  return true;
}

bool storeMove(const StoreMove& move) {
  gError = kStoreOk;
  if (move.length % 2 != 0) return fail(kStoreBadLength);
  const std::uint8_t* source = nullptr;
  std::uint8_t* dest = nullptr;
  if (move.sourceHandle == 0) {
    source = reinterpret_cast<const std::uint8_t*>(move.sourceOffset);
  } else {
    Block* block = blockFor(move.sourceHandle);
    if (!block) return fail(kStoreBadSourceHandle);
    if (move.sourceOffset > block->size) return fail(kStoreBadSourceOffset);
    // The offset was checked first, so this subtraction cannot wrap. In a 2048-byte block at
    // offset 2000, a length of 48 passes and 50 is refused.
    if (move.length > block->size - move.sourceOffset) return fail(kStoreBadLength);
    source = block->data() + move.sourceOffset;
  }
  if (move.destHandle == 0) {
    dest = reinterpret_cast<std::uint8_t*>(move.destOffset);
  } else {
    Block* block = blockFor(move.destHandle);
    if (!block) return fail(kStoreBadDestHandle);
    if (move.destOffset > block->size) return fail(kStoreBadDestOffset);
    if (move.length > block->size - move.destOffset) return fail(kStoreBadLength);
    dest = block->data() + move.destOffset;
  }
  // Both ends may lie in the same block and overlap, which memmove allows and memcpy does not.
  if (move.length) std::memmove(dest, source, move.length);
  return true;
}

std::uint8_t storeErrorCode() { return gError; }

// The pointer holds only until the block is freed or storeTakeBytes replaces its buffer.
const std::uint8_t* storeBlockData(StoreHandle handle, std::uint32_t* sizeBytes) {
  Block* block = blockFor(handle);
  if (sizeBytes) *sizeBytes = block ? block->size : 0;
  return block ? block->data() : nullptr;
}

}  // namespace platform
