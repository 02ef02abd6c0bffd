// GIF files from anywhere: the probe and the loader take any bytes without
// reading or writing outside their buffers, whatever size a header claims.
// The load goes on from the probe's own parse, as a frame's visit does.
#include <cstdint>
#include <span>

#include "framlet/core/palette.h"
#include "framlet/imaging/gif_reader.h"
#include "fuzz/engine_signals.h"
#include "fuzz/reader_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static flc::ByteReader reader;  // 64 KiB: kept off the stack and out of the loop
  flc::AttachBytes(reader, std::span<const std::uint8_t>(data, size));
  flc::GifStart start;
  flc::Palette palette;
  if (flc::ReadGifStart(reader, start, palette.bytes()) != flc::GifResult::kOk) return 0;
  const std::size_t frameBytes =
      static_cast<std::size_t>(start.info.width) * static_cast<std::size_t>(start.info.height);
  if (frameBytes > reader_harness::kMaxFrameBytes) return 0;
  auto frame = reader_harness::guardedFrame(frameBytes);
  flc::ReadGifImage(reader, start, frame.data(), frameBytes);
  reader_harness::checkGuard(frame, frameBytes);
  return 0;
}
