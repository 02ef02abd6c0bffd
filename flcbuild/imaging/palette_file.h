// Palette files (framlet's -p input and -s output): exactly 768 bytes, 256
// entries of red, green, blue, 0..255 each, no header.  The caller completes
// the name first (AddDefaultExtension(name, "pal")) and reports the failures
// in its own words: a read failure is "InvRGBMap failure" through InvRGBMap,
// a save failure "error creating %s" or "error saving palette".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace flc {

constexpr std::size_t kPaletteFileBytes = 768;

enum PaletteFileResult : int {
  kPaletteOk = 0,
  kPaletteCannotOpen = 1,    // reading: the file cannot be opened
  kPaletteCannotCreate = 1,  // saving: "error creating %s"
  kPaletteWriteFailed = 2,   // saving: "error saving palette"
};

// 768 single-byte reads in file order: a short file reads 255 past its end,
// a long one has the rest ignored.  The file goes through the tracked registry.
int ReadPaletteFile(const std::string& path, std::uint8_t rgb[kPaletteFileBytes]);

// Writes the 768 bytes to a temporary beside `path` and renames it over the
// target only when complete, so a failed save leaves an earlier file whole.
int SavePaletteFile(const std::string& path, const std::uint8_t rgb[kPaletteFileBytes]);

// The same without the rename: the 768 bytes are written to the temporary
// and flushed, for a caller that commits the palette together with other
// files.  On failure the temporary is already removed.
int BeginPaletteSave(platform::PendingSave& save, const std::string& path,
                     const std::uint8_t rgb[kPaletteFileBytes]);

}  // namespace flc
