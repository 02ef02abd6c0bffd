// Text items from anywhere, inline or as the lines of an "@" file: parsing,
// formatting and drawing stay inside the frame whatever the item holds, and
// no item text ever acts as a printf format.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framlet/imaging/text_overlay.h"
#include "fuzz/engine_signals.h"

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

  std::vector<flc::TextItem> items;
  flc::TextItemResult result;
  if (!bytes.empty() && bytes[0] == '@') {
    // The rest is the file's contents, read from memory; the fuzzer never
    // picks a name to open.
    std::string contents = bytes.substr(1);
    if (contents.empty()) return 0;  // a stream in memory needs a byte
    std::FILE* file = ::fmemopen(contents.data(), contents.size(), "r");
    if (!file) return 0;
    result = flc::ReadTextItemLines(file, items);
    std::fclose(file);
  } else {
    result = flc::ReadTextItems(bytes, items);
  }
  flc::DrawTextItems(items, frame.data(), kWidth, kHeight, palette.data(), frame_index);
  if (result != flc::TextItemResult::kOk && result != flc::TextItemResult::kMalformed)
    __builtin_trap();
  return 0;
}
