#include "valdor/engine/full_size_tga.h"

#include <fcntl.h>

#include <cstdio>

namespace morph {

namespace {

constexpr std::size_t kHeaderBytes = 18;
constexpr std::size_t kImageTypeAt = 2;
constexpr std::size_t kWidthAt = 12;
constexpr std::size_t kHeightAt = 14;
constexpr std::size_t kDepthAt = 16;
constexpr std::size_t kDescriptorAt = 17;
constexpr std::uint8_t kTrueColourType = 2;
constexpr std::uint8_t kDepth = 24;
constexpr std::uint8_t kTopFirstDescriptor = 0x20;

void putLE16(std::vector<std::uint8_t>& file, std::size_t at, int value) {
  file[at] = static_cast<std::uint8_t>(value & 0xFF);
  file[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

std::vector<std::uint8_t> encodeRgbTga(const RgbImage& frame) {
  std::vector<std::uint8_t> file(kHeaderBytes + frame.rgb.size(), 0);
  file[kImageTypeAt] = kTrueColourType;
  putLE16(file, kWidthAt, frame.width);
  putLE16(file, kHeightAt, frame.height);
  file[kDepthAt] = kDepth;
  file[kDescriptorAt] = kTopFirstDescriptor;
  std::uint8_t* out = file.data() + kHeaderBytes;
  const std::uint8_t* in = frame.rgb.data();
  for (std::size_t i = 0, n = frame.rgb.size() / 3; i < n; ++i, in += 3, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
  return file;
}

int stageRgbTgaFile(platform::PendingSave& save, const std::string& name, const RgbImage& frame) {
  const std::vector<std::uint8_t> file = encodeRgbTga(frame);
  if (const int error = platform::beginSave(save, name + ".tga")) return error;
  if (std::fwrite(file.data(), 1, file.size(), save.stream) != file.size() ||
      std::fflush(save.stream) != 0) {
    platform::abandonSave(save);
    return platform::kDosWriteFailed;
  }
  // As for the 320 × 200 frames: start the write-back while the workers run
  // side by side, rather than under the folder's lock at the rename.
  ::sync_file_range(::fileno(save.stream), 0, 0, SYNC_FILE_RANGE_WRITE);
  return platform::kDosOk;
}

int writeRgbTgaFile(const std::string& name, const RgbImage& frame) {
  platform::PendingSave save;
  if (const int error = stageRgbTgaFile(save, name, frame)) return error;
  return platform::commitSave(save);
}

}  // namespace morph
