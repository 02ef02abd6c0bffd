// Palette files (framlet's -p input and -s output): exactly 768 bytes, 256
// entries of red, green, blue, 0..255 each, no header.  The caller completes
// the name first (AddDefaultExtension(name, "pal")) and reports the failures
// in its own words: a read failure is "InvRGBMap failure" through InvRGBMap,
// a save failure "error creating %s" or "error saving palette".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "framlet/core/palette.h"
#include "platform/files.h"

namespace flc {

enum class PaletteFileResult {
  kOk,
  kCannotOpen,    // reading: the file cannot be opened
  kCannotCreate,  // saving: "error creating %s"
  kWriteFailed,   // saving: "error saving palette"
};

// 768 single-byte reads in file order: a short file reads 255 past its end,
// a long one has the rest ignored.  The file goes through the tracked registry.
PaletteFileResult ReadPaletteFile(const std::string& path, Palette& palette);

// Writes the 768 bytes to a temporary beside `path` and renames it over the
// target only when complete, so a failed save leaves an earlier file whole.
PaletteFileResult SavePaletteFile(const std::string& path, const Palette& palette);

// The same without the rename: the 768 bytes are written to the temporary
// and flushed, for a caller that commits the palette together with other
// files.  On failure the temporary is already removed.
PaletteFileResult BeginPaletteSave(platform::PendingSave& save, const std::string& path,
                                   const Palette& palette);

}  // namespace flc
