// Whether a frame's buffers may be taken at all.  Memory is overcommitted on
// Linux, so an allocation for a header's huge size rarely fails by itself and
// the run would page or crawl instead: a request beyond the machine's
// physical memory is refused as "out of memory" before anything is allocated.
#pragma once

#include <cstdint>

namespace flc {

// Bytes of one width × height frame at `bytesPerPixel`, in 64 bits.
std::uint64_t FrameBytes(int width, int height, int bytesPerPixel);

std::uint64_t PhysicalMemoryBytes();

// True when `bytes` (the sum of everything about to be allocated) fits in the
// machine's physical memory.
bool FitsInMemory(std::uint64_t bytes);

}  // namespace flc
