// What the peer tests share: finding and running the other tools, a source
// picture for them to encode, and their own decodings as raw R, G, B.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace peers {

using Bytes = std::vector<std::uint8_t>;

// The tool a user would get from PATH; empty when there is none.
inline std::string toolPath(const std::string& name) {
  if (name.front() == '/') return std::filesystem::exists(name) ? name : "";
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin";
  for (std::size_t at = 0; at <= folders.size();) {
    const std::size_t colon = std::min(folders.find(':', at), folders.size());
    const std::string candidate = folders.substr(at, colon - at) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = colon + 1;
  }
  return "";
}

// Runs a tool in `dir`; its standard output when it succeeds.
inline std::string run(const std::string& tool, const std::vector<std::string>& args,
                       const std::string& dir) {
  const std::string program = toolPath(tool);
  if (program.empty()) {
    ADD_FAILURE() << tool << " is not installed (scripts/setup.sh installs it)";
    return "";
  }
  const auto result = testing_support::runProgram(program, args, dir);
  EXPECT_EQ(result.exitCode, 0) << tool << ": " << result.err;
  return result.out;
}

inline Bytes asBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A photograph-like picture: smooth gradients, a hard edge and some noise,
// so encoders make long and short strings and more than 256 colours.
inline Bytes sourcePicture(int width, int height) {
  Bytes rgb;
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int n = static_cast<int>((noise >> 16) & 15);
      const bool edge = x > width / 2 && y < height / 3;
      rgb.push_back(static_cast<std::uint8_t>(edge ? 250 : (x * 255) / width));
      rgb.push_back(static_cast<std::uint8_t>((y * 255) / height ^ (edge ? 0 : n)));
      rgb.push_back(static_cast<std::uint8_t>(((x + y) * 3) & 0xFF));
    }
  }
  return rgb;
}

inline void writePpm(const std::string& path, int width, int height, const Bytes& rgb) {
  const std::string head =
      "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Bytes file(head.begin(), head.end());
  file.insert(file.end(), rgb.begin(), rgb.end());
  testing_support::writeBytes(path, file);
}

constexpr const char* kPython = "/usr/bin/python3";  // Debian's, with Pillow

// Pillow's decoding of the first image of a file, as R, G, B.
inline Bytes pillowRgb(const std::string& dir, const std::string& file) {
  return asBytes(run(kPython,
                     {"-c",
                      "import sys; from PIL import Image\n"
                      "im = Image.open(sys.argv[1]); im.seek(0)\n"
                      "sys.stdout.buffer.write(im.convert('RGB').tobytes())",
                      file},
                     dir));
}

// Runs a small Pillow program with `args` after it.
inline void pillow(const std::string& dir, const std::string& program,
                   const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-c", "import sys; from PIL import Image\n" + program};
  all.insert(all.end(), args.begin(), args.end());
  run(kPython, all, dir);
}

inline Bytes ffmpegRgb(const std::string& dir, const std::string& file) {
  return asBytes(
      run("ffmpeg",
          {"-v", "error", "-i", file, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
          dir));
}

}  // namespace peers
