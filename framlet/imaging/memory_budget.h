// Whether a frame's buffers may be taken at all.  Memory is overcommitted on
// Linux, so an allocation for a header's huge size rarely fails by itself and
// the run would page or crawl instead: everything a frame needs is counted
// together against half of the machine's physical memory (the rest is left
// to the machine), and a header declaring far more pixels than its file's
// bytes could ever encode is refused before anything is allocated.  Both
// refusals are the program's "out of memory".
#pragma once

#include <cstdint>

namespace flc {

// Bytes of one width × height frame at `bytesPerPixel`, in 64 bits.
std::uint64_t FrameBytes(int width, int height, int bytesPerPixel);

std::uint64_t PhysicalMemoryBytes();

// True when `bytes` (the sum of everything about to be allocated) fits in
// half of the machine's physical memory.
bool FitsInMemory(std::uint64_t bytes);

// Frames up to this many pixels are always believed: they cost little
// whatever their file holds.
constexpr std::uint64_t kAlwaysBelievedPixels = std::uint64_t{1} << 20;
// A file that ends early is read on (its missing pixels are filled in), so a
// header is believed up to this many times what its bytes could encode.
constexpr std::uint64_t kEarlyEndSlack = 4;

// True when a frame of `pixels` may come from a file whose bytes encode at
// most `mostEncodable` pixels.
bool DeclaredSizeIsBelievable(std::uint64_t pixels, std::uint64_t mostEncodable);

}  // namespace flc
