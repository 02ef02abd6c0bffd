// The photo store: blocks of memory named by 16-bit handles, reached only
// through whole moves.  Here
// the blocks are ordinary memory; the even-length rule and the driver's error
// codes are kept because the programs' behaviour depends on them.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

using StoreHandle = std::uint16_t;  // 0 means ordinary memory in a move

// The driver's error codes that this store can report.
enum StoreError : std::uint8_t {
  kStoreOk = 0,
  kStoreNoMemory = 0xA0,
  kStoreBadHandle = 0xA2,
  kStoreBadSourceHandle = 0xA3,
  kStoreBadSourceOffset = 0xA4,
  kStoreBadDestHandle = 0xA5,
  kStoreBadDestOffset = 0xA6,
  kStoreBadLength = 0xA7,
};

// One move.  With handle 0 the offset is the address of ordinary memory.
struct StoreMove {
  std::uint32_t length;  // bytes, must be even
  StoreHandle sourceHandle;
  std::uintptr_t sourceOffset;
  StoreHandle destHandle;
  std::uintptr_t destOffset;
};

bool storeDetect();
std::uint32_t storeLargestFreeKb();
// Returns the handle, or 0 with the error code set.  Blocks start zeroed.
StoreHandle storeAllocate(std::uint32_t sizeKb);
bool storeFree(StoreHandle handle);
// Gives block `handle` the contents `bytes` (no longer than the block; what
// follows them is zeros) by taking their buffer instead of copying them: the
// block keeps its size.  False, with the error code set and the block as it
// was, for an unknown handle or bytes longer than the block.
bool storeTakeBytes(StoreHandle handle, std::vector<std::uint8_t>&& bytes);
bool storeMove(const StoreMove& move);
// The code of the last failed call; 0 after a call that succeeded.
std::uint8_t storeErrorCode();

// Direct read access for code that may hold whole photographs in memory
// (no block is too large to address at once); null for an unknown handle.
const std::uint8_t* storeBlockData(StoreHandle handle, std::uint32_t* sizeBytes);

}  // namespace platform
