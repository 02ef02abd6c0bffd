/*
 * Reads and writes a palette as kPaletteBytes raw bytes with no header. Saving has two stages:
 * BeginPaletteSave writes and flushes a pending save, and the commit is left to the caller so it
 * can be grouped with others. SavePaletteFile does both for a single file.
 */
#include "framlet/imaging/palette_file.h"

#include "framlet/imaging/byte_reader.h"
#include "platform/files.h"

namespace flc {

PaletteFileResult ReadPaletteFile(const std::string& path, Palette& palette) {
  TrackedInputFile input(path);
  ByteReader& reader = input.reader;
  if (!reader.file) return PaletteFileResult::kCannotOpen;
  std::uint8_t* rgb = palette.bytes();
  // The length is not checked: a short file still ends in kOk, and bytes after the first
  // kPaletteBytes are ignored.
  for (std::size_t i = 0; i < kPaletteBytes; ++i) rgb[i] = ReadByteOr255(reader);
  return PaletteFileResult::kOk;
}

PaletteFileResult BeginPaletteSave(platform::PendingSave& save, const std::string& path,
                                   const Palette& palette) {
  if (platform::beginSave(save, path) != platform::kDosOk) return PaletteFileResult::kCannotCreate;
  // Flushed here, so that a full disk is this save's failure and not the
  // commit's, whichever files are committed with it.
  if (std::fwrite(palette.bytes(), kPaletteBytes, 1, save.stream) != 1 ||
      std::fflush(save.stream) != 0) {
    // The save is given up here, so after a failure the caller must not commit it.
    platform::abandonSave(save);
    return PaletteFileResult::kWriteFailed;
  }
  return PaletteFileResult::kOk;
}

PaletteFileResult SavePaletteFile(const std::string& path, const Palette& palette) {
  platform::PendingSave save;
  const PaletteFileResult result = BeginPaletteSave(save, path, palette);
  // A failed begin returns before the commit, keeping its own result code.
  if (result != PaletteFileResult::kOk) return result;
  return platform::commitSave(save) == platform::kDosOk ? PaletteFileResult::kOk
                                                        : PaletteFileResult::kWriteFailed;
}

}  // namespace flc
