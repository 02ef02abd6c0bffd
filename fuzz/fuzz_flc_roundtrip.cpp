// Any frames, any size: what the FLC writer encodes must decode, by a strict
// decoder of our own, to exactly the frames written, ring frame included,
// and the encoders must stay inside the buffer they are given.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz/engine_signals.h"
#include "tests/framlet/writers/flc_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // Narrow and odd widths are where the packet rules have their corners.
  const int width = 1 + data[0] % 80;
  const int height = 1 + data[1] % 12;
  const int names = 1 + data[2] % 6;
  const bool ping = (data[3] & 1) != 0;
  const std::uint8_t* pixels = data + 4;
  const std::size_t available = size - 4;

  const auto images = flc_test::imagesFromInput(pixels, available, width, height, names);
  const flc_test::Animation a = flc_test::inWritingOrder(width, height, images, ping);

  static const std::string path = "/tmp/fuzz-flc-" + std::to_string(::getpid()) + ".flc";
  flc_test::writeAnimation(path, a);
  const flc_test::Bytes file = flc_test::fileBytes(path);
  flc_test::DecodedFlc decoded;
  if (!flc_test::decodeFlc(file, decoded)) __builtin_trap();
  if (decoded.frames != a.written) __builtin_trap();
  if (decoded.palette != flc_test::greyPalette()) __builtin_trap();
  return 0;
}
