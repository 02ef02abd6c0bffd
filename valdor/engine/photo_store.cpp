#include "valdor/engine/photo_store.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "valdor/engine/runtime_stop.h"

namespace morph {

namespace {

void moveOrStop(const platform::StoreMove& move) {
  if (!platform::storeMove(move)) reportStoreError();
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
        reportStoreError();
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
  moveOrStop(move);
  sourceOffset += count;
}

void reportStoreError() {
  // The frames were not all made: a zero status would report a failure as success.
  throw RuntimeStop{1, "ERROR! XMS routine has reported error " +
                           std::to_string(platform::storeErrorCode()) + "\n"};
}

TgaHeader frameHeader(StoreHandle firstPhoto) {
  TgaHeader header{};
  std::uint32_t offset = 0;
  readStore(header.data(), 0, kTgaHeaderSize, offset, firstPhoto);
  return header;
}

void encodeFrameTga(std::uint8_t* file, const TgaHeader& header, const FramePlanes& planes) {
  std::memcpy(file, header.data(), kTgaHeaderSize);
  std::uint8_t* out = file + kTgaHeaderSize;
  const std::uint8_t* blue = planes.plane[0];
  const std::uint8_t* green = planes.plane[1];
  const std::uint8_t* red = planes.plane[2];
  for (int i = 0; i < kPhotoPixels; ++i) {
    *out++ = blue[i];
    *out++ = green[i];
    *out++ = red[i];
  }
}

int stageFrameTgaFile(platform::PendingSave& save, const std::string& name, const TgaHeader& header,
                      const FramePlanes& planes) {
  // One file buffer per thread, kept: a fresh one would be mapped and faulted
  // in again for every frame.
  thread_local std::unique_ptr<std::uint8_t[]> file(new std::uint8_t[kPhotoFileSize]);
  encodeFrameTga(file.get(), header, planes);
  // A frame that is not there yet is written under its own name: the many
  // renames of a run would wait for one another on the folder's lock.
  if (const int error =
          platform::beginSave(save, name + ".tga", platform::SaveStart::kFreshUnderOwnName))
    return error;
  if (std::fwrite(file.get(), 1, kPhotoFileSize, save.stream) != kPhotoFileSize ||
      std::fflush(save.stream) != 0) {
    platform::abandonSave(save);
    return platform::kDosWriteFailed;
  }
  // Renaming over an earlier file makes ext4 allocate the new file's blocks
  // there and then, under the folder's lock, one frame after another.
  // Starting the write-back here lets the workers do that side by side; it
  // is only a hint, and the bytes are the same either way.
  if (!save.underOwnName) ::sync_file_range(::fileno(save.stream), 0, 0, SYNC_FILE_RANGE_WRITE);
  // Closed here, on the worker: the commit, in frame order, only renames.
  return platform::finishSave(save);
}

int writeFrameTgaFile(const std::string& name, const FramePlanes& planes, StoreHandle firstPhoto) {
  platform::PendingSave save;
  if (const int error = stageFrameTgaFile(save, name, frameHeader(firstPhoto), planes))
    return error;
  return platform::commitSave(save);
}

void writeFrameTga(const std::string& name, const FramePlanes& planes, StoreHandle firstPhoto) {
  if (const int error = writeFrameTgaFile(name, planes, firstPhoto))
    runtimeStop(error, name + ".tga", FileUse::kWriting);
}

}  // namespace morph
