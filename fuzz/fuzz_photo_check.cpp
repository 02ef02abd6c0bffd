// Photographs from anywhere: the check before the screens takes any file,
// and lets through exactly the layout the store and the frames rely on.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/engine_signals.h"
#include "valdor/engine/photo_check.h"

namespace {

// The accepted layout, spelled out apart from the checker.
bool acceptable(const std::uint8_t* d, std::size_t size) {
  return size >= 192018 && size <= 192512 && d[0] == 0 && d[1] == 0 && d[2] == 2 &&
         (d[12] | (d[13] << 8)) == 320 && (d[14] | (d[15] << 8)) == 200 && d[16] == 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/fuzz-photo-" + std::to_string(::getpid()) + ".tga";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  bool opened = false;
  const morph::PhotoFacts facts = morph::checkPhotoFile(path, opened);
  if (!opened) return 0;
  if ((facts.problem == morph::PhotoProblem::kNone) != acceptable(data, size)) __builtin_trap();
  if (facts.problem != morph::PhotoProblem::kNone &&
      morph::photoProblemMessage(path, facts, 2).find(path) == std::string::npos)
    __builtin_trap();
  return 0;
}
