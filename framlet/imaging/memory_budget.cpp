/*
 * Works out frame sizes in unsigned 64 bits and holds them against two limits: half of physical
 * memory, and a multiple of what the file could encode.
 */
#include "framlet/imaging/memory_budget.h"

#include <unistd.h>

#include <algorithm>

namespace flc {

std::uint64_t FrameBytes(int width, int height, int bytesPerPixel) {
  // A negative factor counts as 0; a plain cast would wrap it to a huge size.
  return static_cast<std::uint64_t>(std::max(width, 0)) *
         static_cast<std::uint64_t>(std::max(height, 0)) *
         static_cast<std::uint64_t>(std::max(bytesPerPixel, 0));
}

std::uint64_t PhysicalMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return UINT64_MAX;  // unknown: let the allocator decide
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

bool FitsInMemory(std::uint64_t bytes) { return bytes <= PhysicalMemoryBytes() / 2; }

// The quotient rounds down: with mostEncodable 300000, 1200003 pixels pass and 1200004 do not.
bool DeclaredSizeIsBelievable(std::uint64_t pixels, std::uint64_t mostEncodable) {
  if (pixels <= kAlwaysBelievedPixels) return true;
  // Compared as a quotient, so no product can overflow.
  return pixels / kEarlyEndSlack <= mostEncodable;
}

}  // namespace flc
