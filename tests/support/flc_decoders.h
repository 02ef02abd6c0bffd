// The two FLC decoders no one here wrote, run the same way by every test
// that checks our animations against them: ffmpeg's flic decoder gives every
// frame, the ring frame included; Pillow's stops at the header's frame count
// and shows frame 1's palette.  Both print the frames as raw rgb24.
#pragma once

#include <string>

#include "tests/support/test_support.h"

namespace flc_decoders {

inline constexpr char kFfmpeg[] = "/usr/bin/ffmpeg";
inline constexpr char kPython[] = "/usr/bin/python3";

inline testing_support::RunResult ffmpegRgb(const std::string& flc, const std::string& dir) {
  return testing_support::runProgram(kFfmpeg,
                                     {"-v", "error", "-i", flc, "-fps_mode", "passthrough", "-f",
                                      "rawvideo", "-pix_fmt", "rgb24", "-"},
                                     dir);
}

inline testing_support::RunResult pillowRgb(const std::string& flc, const std::string& dir) {
  constexpr char kScript[] = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
out = sys.stdout.buffer
for i in range(im.n_frames):
    im.seek(i)
    out.write(im.convert("RGB").tobytes())
)";
  return testing_support::runProgram(kPython, {"-c", kScript, flc}, dir);
}

}  // namespace flc_decoders
