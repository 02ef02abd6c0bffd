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

int SavePaletteFile(const std::string& path, const std::uint8_t rgb[kPaletteFileBytes]) {
  platform::PendingSave save;
  if (platform::beginSave(save, path) != platform::kDosOk) return kPaletteCannotCreate;
  if (std::fwrite(rgb, kPaletteFileBytes, 1, save.stream) != 1) {
    platform::abandonSave(save);
    return kPaletteWriteFailed;
  }
  return platform::commitSave(save) == platform::kDosOk ? kPaletteOk : kPaletteWriteFailed;
}

}  // namespace flc
