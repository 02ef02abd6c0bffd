// Text items from anywhere, inline or as the lines of an "@" file: parsing,
// formatting and drawing stay inside the frame whatever the item holds, and
// no item text ever acts as a printf format.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "flcbuild/imaging/text_overlay.h"

namespace {
constexpr int kWidth = 37, kHeight = 23;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint8_t> palette = [] {
    std::vector<std::uint8_t> p(768);
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(i * 7);
    return p;
  }();
  std::vector<std::uint8_t> frame(kWidth * kHeight);
  const int frame_index = static_cast<int>(size % 5);
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  flc::TextItemResult result;
  if (!bytes.empty() && bytes[0] == '@') {
    // The rest becomes the file's contents; the fuzzer never picks the name.
    static const std::string path = "/tmp/fuzz-text-" + std::to_string(::getpid()) + ".txt";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(bytes.data() + 1, 1, bytes.size() - 1, f);
    std::fclose(f);
    result = flc::DrawTextItem(("@" + path).c_str(), frame.data(), kWidth, kHeight, palette.data(),
                               frame_index);
  } else {
    result = flc::DrawTextItem(bytes.c_str(), frame.data(), kWidth, kHeight, palette.data(),
                               frame_index);
  }
  if (result != flc::TextItemResult::kOk && result != flc::TextItemResult::kMalformed)
    __builtin_trap();
  return 0;
}
