// GIF files from anywhere: the probe and the loader take any bytes without
// reading or writing outside their buffers, whatever size a header claims.
#include <cstdint>

#include "flcbuild/imaging/gif_reader.h"
#include "fuzz/reader_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string* path = reader_harness::writeInput(".gif", data, size);
  if (!path) return 0;
  int width = 0, height = 0, colours = 0;
  if (flc::GetGIFInfo(*path, width, height, colours) != 0) return 0;
  const std::size_t frameBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (frameBytes > reader_harness::kMaxFrameBytes) return 0;
  auto frame = reader_harness::guardedFrame(frameBytes);
  std::uint8_t palette[768];
  flc::LoadGIF(*path, frame.data(), width, height, palette, frameBytes);
  reader_harness::checkGuard(frame, frameBytes);
  return 0;
}
