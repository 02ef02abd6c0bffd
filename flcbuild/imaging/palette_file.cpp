#include "flcbuild/imaging/palette_file.h"

#include "flcbuild/imaging/byte_reader.h"
#include "platform/files.h"

namespace flc {

int ReadPaletteFile(const std::string& path, std::uint8_t rgb[kPaletteFileBytes]) {
  TrackedInputFile input(path);
  ByteReader& reader = input.reader;
  if (!reader.file) return kPaletteCannotOpen;
  for (std::size_t i = 0; i < kPaletteFileBytes; ++i) rgb[i] = ReadByteOr255(reader);
  return kPaletteOk;
}

int BeginPaletteSave(platform::PendingSave& save, const std::string& path,
                     const std::uint8_t rgb[kPaletteFileBytes]) {
  if (platform::beginSave(save, path) != platform::kDosOk) return kPaletteCannotCreate;
  // Flushed here, so that a full disk is this save's failure and not the
  // commit's, whichever files are committed with it.
  if (std::fwrite(rgb, kPaletteFileBytes, 1, save.stream) != 1 || std::fflush(save.stream) != 0) {
    platform::abandonSave(save);
    return kPaletteWriteFailed;
  }
  return kPaletteOk;
}

int SavePaletteFile(const std::string& path, const std::uint8_t rgb[kPaletteFileBytes]) {
  platform::PendingSave save;
  if (const int result = BeginPaletteSave(save, path, rgb)) return result;
  return platform::commitSave(save) == platform::kDosOk ? kPaletteOk : kPaletteWriteFailed;
}

}  // namespace flc
