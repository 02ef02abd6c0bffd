// The two photographs live in the photo store as their TGA files, byte for
// byte; everything that needs their pixels reads them back with readStore.
// Finished frames are written from the three FramePlanes as TGA files.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/memstore.h"

namespace morph {

using platform::StoreHandle;

constexpr int kPhotoWidth = 320;
constexpr int kPhotoHeight = 200;
constexpr int kPhotoPixels = kPhotoWidth * kPhotoHeight;  // 64,000
constexpr int kTgaHeaderSize = 18;
constexpr int kPhotoFileSize = kTgaHeaderSize + 3 * kPhotoPixels;  // 192,018
constexpr std::uint32_t kPhotoBlockKb = 188;                       // 192,512 bytes
constexpr std::uint32_t kLoadChunk = 65534;  // the transfer buffer of loadPhoto

// Offset in a photograph's block of pixel (x, y): blue, green, red follow.
constexpr std::uint32_t photoPixelOffset(int x, int y) {
  return kTgaHeaderSize + 3u * static_cast<std::uint32_t>(kPhotoWidth * y + x);
}

// Plane 0 blue, 1 green, 2 red; index 320 × y + x.  Plane 0 is the pixel
// memory of the calculation display.  `painted`, when set, is a fourth plane
// in which the fill marks every pixel it writes with kPainted, so a frame
// computed apart from the others can later be laid over the previous one.
struct FramePlanes {
  std::uint8_t* plane[3];
  std::uint8_t* painted = nullptr;
};
constexpr std::uint8_t kPainted = 0xFF;  // all ones: merges as a bit mask

// Copies the file `path` (used as given) into block `handle` in reads of
// 65,534 bytes and even-length moves.  False when the file cannot be opened;
// a failed move stops the run through reportStoreError.
bool loadPhoto(const std::string& path, StoreHandle handle);

// Copies `count` bytes of block `handle` from `sourceOffset` to
// destination + destinationOffset (which must have room for one byte more
// when count is odd), then advances sourceOffset by count.
void readStore(std::uint8_t* destination, std::uint32_t destinationOffset, std::uint32_t count,
               std::uint32_t& sourceOffset, StoreHandle handle);

// Stops the run with "ERROR! XMS routine has reported error N" and exit
// code 1; the blocks go back with their owners.
[[noreturn]] void reportStoreError();

// Writes `name` + ".tga": the first photograph's 18 header bytes, then every
// pixel as plane 0, 1, 2.  Through a temporary beside the target; a failure is
// the run-time stop with its DOS number and the earlier file stays.
void writeFrameTga(const std::string& name, const FramePlanes& planes, StoreHandle firstPhoto);

// The same for callers that do not stop on failure: the DOS error number
// (0 when the file was written), the earlier file kept.
int writeFrameTgaFile(const std::string& name, const FramePlanes& planes, StoreHandle firstPhoto);

// The 18 header bytes every frame file carries: the first photograph's.
using TgaHeader = std::array<std::uint8_t, kTgaHeaderSize>;
TgaHeader frameHeader(StoreHandle firstPhoto);

// A frame file's 192,018 bytes: the header, then every pixel as plane 0, 1, 2.
void encodeFrameTga(std::uint8_t* file, const TgaHeader& header, const FramePlanes& planes);

// Writes `name` + ".tga" and closes it, for platform::commitSave to put in
// place (or abandonSave to drop): into a temporary beside an earlier file,
// under its own name when there is none (SaveStart::kFreshUnderOwnName; until
// the commit, abandoning it or the run's end removes it).  Returns 0, or the
// DOS error with nothing left behind.  Safe on several threads at once, each with its save.
int stageFrameTgaFile(platform::PendingSave& save, const std::string& name, const TgaHeader& header,
                      const FramePlanes& planes);

}  // namespace morph
