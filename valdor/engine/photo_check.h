// A photograph is looked at before any screen comes up: the store copies the
// file blindly and the frames reuse its header, so anything outside the one
// layout valdor reads would come out as garbage frames after the user had
// placed every grid point.
#pragma once

#include <cstdint>
#include <string>

namespace morph {

enum class PhotoProblem {
  kNone,
  kUnreadable,  // opened but not read (a folder, an I/O error)
  kNoHeader,    // shorter than the 18-byte header
  kIdField,     // an image identification field moves the pixels
  kColourMap,
  kImageType,      // not type 2, uncompressed true colour
  kDepth,          // not 24 bits per pixel
  kSize,           // not 320 × 200
  kPixelsMissing,  // the pixel data is cut short
  kTooLong,        // more than the store block holds
};

struct PhotoFacts {
  PhotoProblem problem = PhotoProblem::kNone;
  std::uint64_t fileBytes = 0;
  int value = 0;  // the id length, map type, image type or depth found
  int width = 0;
  int height = 0;
};

// Looks at `path` (a DOS-style name).  A file that cannot be opened is left
// to the loader and its own message: opened is false then.
PhotoFacts checkPhotoFile(const std::string& path, bool& opened);

// One line naming the file, what is wrong with it and what valdor accepts.
std::string photoProblemMessage(const std::string& name, const PhotoFacts& facts,
                                std::uint8_t language);

}  // namespace morph
