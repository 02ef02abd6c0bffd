#include "morph/engine/photo_store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "morph/engine/runtime_stop.h"
#include "platform/files.h"

namespace morph {

namespace {

void moveOrStop(const platform::StoreMove& move, StoreHandle handle) {
  if (!platform::storeMove(move)) reportStoreError(handle);
}

}  // namespace

bool loadPhoto(const std::string& path, StoreHandle handle) {
  int error = 0;
  std::FILE* file = platform::openForReading(path, error);
  if (!file) return false;
  // One byte of slack: an odd read moves the byte after the data along too.
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kLoadChunk + 1]());
  std::uint32_t blockOffset = 0;
  for (;;) {
    std::size_t got = std::fread(buffer.get(), 1, kLoadChunk, file);
    const bool full = got == kLoadChunk;
    if (got % 2 != 0) ++got;
    if (got != 0) {
      const platform::StoreMove move{static_cast<std::uint32_t>(got), 0,
                                     reinterpret_cast<std::uintptr_t>(buffer.get()), handle,
                                     blockOffset};
      if (!platform::storeMove(move)) {
        std::fclose(file);
        reportStoreError(handle);
      }
      blockOffset += static_cast<std::uint32_t>(got);
    }
    if (!full) break;
  }
  std::fclose(file);
  return true;
}

void readStore(std::uint8_t* destination, std::uint32_t destinationOffset, std::uint32_t count,
               std::uint32_t& sourceOffset, StoreHandle handle) {
  const std::uint32_t length = count + (count & 1u);
  const platform::StoreMove move{length, handle, sourceOffset, 0,
                                 reinterpret_cast<std::uintptr_t>(destination + destinationOffset)};
  moveOrStop(move, handle);
  sourceOffset += count;
}

void reportStoreError(StoreHandle handle) {
  const unsigned code = platform::storeErrorCode();
  runStopCleanups();  // the display goes back to text mode
  std::fflush(stdout);
  std::fprintf(stderr, "ERROR! XMS routine has reported error %u\n", code);
  platform::storeFree(handle);
  // The frames were not all made: a zero status would report a failure as success.
  std::exit(1);
}

int writeFrameTgaFile(const std::string& name, const FramePlanes& planes, StoreHandle firstPhoto) {
  std::unique_ptr<std::uint8_t[]> file(new std::uint8_t[kPhotoFileSize]);
  std::uint32_t offset = 0;
  readStore(file.get(), 0, kTgaHeaderSize, offset, firstPhoto);
  // The whole file in one write: pieces would cost a system call or more each.
  std::uint8_t* out = file.get() + kTgaHeaderSize;
  for (int i = 0; i < kPhotoPixels; ++i) {
    *out++ = planes.plane[0][i];
    *out++ = planes.plane[1][i];
    *out++ = planes.plane[2][i];
  }
  return platform::saveFile(name + ".tga", file.get(), kPhotoFileSize);
}

void writeFrameTga(const std::string& name, const FramePlanes& planes, StoreHandle firstPhoto) {
  if (const int error = writeFrameTgaFile(name, planes, firstPhoto))
    runtimeStop(error, name + ".tga", FileUse::kWriting);
}

}  // namespace morph
