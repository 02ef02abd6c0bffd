/*
 * Builds the complete TGA file in memory, then hands it to a PendingSave in two steps:
 * stageRgbTgaFile writes, flushes and finishes it, and platform::commitSave puts it in place.
 * Whoever stages a frame owes its save a commit or an abandon; writeRgbTgaFile commits at once.
 */
#include "valdor/engine/full_size_tga.h"

#include <fcntl.h>

#include <cstdio>

#include "valdor/engine/tga_format.h"

namespace morph {

namespace {

constexpr std::uint8_t kDepth = 24;

// Only the low 16 bits are stored, so value has to lie in 0 to 65535: 640 gives 0x80, 0x02.
void putLE16(std::vector<std::uint8_t>& file, std::size_t at, int value) {
  file[at] = static_cast<std::uint8_t>(value & 0xFF);
  file[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

std::vector<std::uint8_t> encodeRgbTga(const RgbImage& frame) {
  // Header bytes not set below stay 0, which in TGA means no identification field and no colour
  // map.
  std::vector<std::uint8_t> file(kTgaHeaderBytes + frame.rgb.size(), 0);
  file[kTgaImageTypeAt] = kTgaTrueColourType;
  putLE16(file, kTgaWidthAt, frame.width);
  putLE16(file, kTgaHeightAt, frame.height);
  file[kTgaDepthAt] = kDepth;
  file[kTgaDescriptorAt] = kTgaTopFirst;
  std::uint8_t* out = file.data() + kTgaHeaderBytes;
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
  if (const int error =
          platform::beginSave(save, name + ".tga", platform::SaveStart::kFreshUnderOwnName))
    return error;
  // The flush forces out what stdio still buffers, so a full disk shows here, while the save can
  // still be abandoned.
  if (std::fwrite(file.data(), 1, file.size(), save.stream) != file.size() ||
      std::fflush(save.stream) != 0) {
    platform::abandonSave(save);
    return platform::kDosWriteFailed;
  }
  // As for the 320 × 200 frames: start the write-back while the workers run
  // side by side, rather than under the folder's lock at the rename.
  if (!save.underOwnName) ::sync_file_range(::fileno(save.stream), 0, 0, SYNC_FILE_RANGE_WRITE);
  return platform::finishSave(save);
}

int writeRgbTgaFile(const std::string& name, const RgbImage& frame) {
  platform::PendingSave save;
  if (const int error = stageRgbTgaFile(save, name, frame)) return error;
  return platform::commitSave(save);
}

}  // namespace morph
