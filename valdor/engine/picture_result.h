// What a picture reader tells of a file it could not turn into pixels.  The
// readers only find the problem; the photograph check words it, in the run's
// language, with the file's name.
#pragma once

#include <cstdint>
#include <string>

namespace morph {

enum class PictureProblem {
  kNone,
  kNotAPicture,     // neither PNG, JPEG nor TGA
  kTruncated,       // the file ends before its pixels do
  kCorrupt,         // `detail`: the decoder's own words
  kUnsupported,     // a TGA image type (`value`) valdor does not read
  kDepth,           // a TGA pixel or colour-map depth (`value`) valdor does not read
  kNoPixels,        // a width or height of 0
  kOverBudget,      // width × height needs more memory than a photograph may take
  kImplausible,     // width × height is more than the file's bytes could encode
  kUnreadable,      // opened but not read (a folder, an I/O error)
  kTooShort,        // fewer bytes than any picture's header
  kStoreOverflow,   // a stored-layout TGA longer than the store block
  kPixelsCutShort,  // a stored-layout TGA shorter than its `value` bytes
};

struct PictureResult {
  PictureProblem problem = PictureProblem::kNone;
  std::string detail;
  int value = 0;
  int width = 0;  // as the header claims, when it was read
  int height = 0;
};

inline PictureResult pictureProblem(PictureProblem problem, int width = 0, int height = 0) {
  PictureResult result;
  result.problem = problem;
  result.width = width;
  result.height = height;
  return result;
}

}  // namespace morph
