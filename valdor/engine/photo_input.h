// The photographs as users have them: PNG, JPEG or TGA at any size, read
// whole before any screen comes up, so a file valdor cannot use is refused
// before the user has placed a single grid point.  What the run then works
// from is set up here: the 320 × 200 picture the photo store holds for the
// editing screen (and for the frames, at that size), and at any other frame
// size the photographs scaled to the frames.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/memstore.h"
#include "valdor/engine/picture_result.h"
#include "valdor/engine/rgb_image.h"

namespace morph {

// A name with one of the extensions valdor reads, in any case: .tga, .png,
// .jpg, .jpeg.
bool hasPictureExtension(const std::string& name);

// The file an image argument names: the argument as typed when it has a
// picture extension and the file exists, else the argument with ".tga"
// appended (the name valdor has always looked for).
std::string photoPath(const std::string& argument);

// The name messages give: the path, or the argument as typed when it has a
// picture extension and neither file exists (that is the file the user meant).
std::string photoShownName(const std::string& argument);

// Half of the machine's physical memory: what one photograph's decoding may
// take, so a header claiming a gigantic picture is refused before anything
// is allocated.
std::uint64_t photographBudget();

struct PhotoRead {
  bool opened = false;
  PictureResult result;  // what is wrong, when the file was opened but not read
  std::uint64_t fileBytes = 0;
  // An uncompressed 24-bit 320 × 200 TGA without colour map is kept as
  // valdor has always kept it: its header (with an identification field
  // left out) and its pixels in stored order, first row on top whatever the
  // origin bit says.  Empty for every other picture.
  std::vector<std::uint8_t> storedFile;
  RgbImage image;  // upright
};

// Reads `path` (a DOS-style name), choosing the decoder by the file's first
// bytes.  `budgetBytes` bounds the memory of the decoding.
PhotoRead readPhotograph(const std::string& path, std::uint64_t budgetBytes);
PhotoRead readPhotographBytes(std::span<const std::uint8_t> bytes, std::uint64_t budgetBytes);

constexpr int kStoredSide = 2;  // the two photographs

// Both photographs, read side by side.
std::array<PhotoRead, kStoredSide> readPhotographs(
    const std::array<std::string, kStoredSide>& paths, std::uint64_t budgetBytes);

// One line naming the file, what is wrong with it and what valdor reads.
std::string photoProblemMessage(const std::string& name, const PhotoRead& photo,
                                std::uint8_t language);

struct PhotoSetup {
  // Frames at frameWidth × frameHeight through the full-size renderer; when
  // false, the 320 × 200 engine on the photo store.
  bool fullSize = false;
  int frameWidth = 0;
  int frameHeight = 0;
  // What the photo store holds for each photograph: a 320 × 200 TGA file.
  std::array<std::vector<std::uint8_t>, kStoredSide> storeFiles;
  // fullSize only: the photographs at the frame size.
  std::array<RgbImage, kStoredSide> frameSized;
};

// The frames have the first photograph's size, or the size asked for
// (`requestedWidth` 0: none).  At 320 × 200 with no size asked for, the
// frames are today's; any photograph of another size than the frames' is
// scaled to cover them and centre-cropped.  The reads' images are taken.
PhotoSetup setUpPhotographs(std::array<PhotoRead, kStoredSide>& photos, int requestedWidth,
                            int requestedHeight);

// A 320 × 200 picture as the photo store holds a photograph: an uncompressed
// 24-bit TGA file, rows top first and its header saying so.
std::vector<std::uint8_t> storeFileOf(const RgbImage& picture);

// Copies `file` into block `handle` from offset 0; a failed move stops the
// run through reportStoreError.
void storePhotoFile(std::span<const std::uint8_t> file, platform::StoreHandle handle);
// The same, the block taking the file's buffer when the file fits (no copy).
void storePhotoFile(std::vector<std::uint8_t>&& file, platform::StoreHandle handle);

}  // namespace morph
