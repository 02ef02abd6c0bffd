// Frames of any size as files: uncompressed 24-bit TGA whose header says
// the rows are stored top first, so every reader shows them upright.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "valdor/engine/rgb_image.h"

namespace morph {

// The whole file: the 18-byte header, then blue, green, red of each pixel,
// top row first.
std::vector<std::uint8_t> encodeRgbTga(const RgbImage& frame);

// Writes `name` + ".tga" and closes it, for platform::commitSave to put in
// place (or abandonSave to drop): into a temporary beside an earlier file,
// under its own name when there is none (SaveStart::kFreshUnderOwnName; until
// the commit, abandoning it or the run's end removes it).  Returns 0, or the
// DOS error with nothing left behind.  Safe on several threads at once, each with its save.
int stageRgbTgaFile(platform::PendingSave& save, const std::string& name, const RgbImage& frame);

// Staged and committed at once: 0 or the DOS error, the earlier file kept.
int writeRgbTgaFile(const std::string& name, const RgbImage& frame);

}  // namespace morph
