// Any frames, any palette: the GIF the writer makes must read back, by our
// own GIF reader's LZW decoder, as exactly the frames shown (the ring frame
// left out) in exactly the palette given.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz/engine_signals.h"
#include "tests/framlet/writers/gif_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  // Wide enough for a frame to fill the string table now and then.
  const int width = 1 + (data[0] | (data[4] & 1) << 8) % 300;
  const int height = 1 + data[1] % 40;
  const int names = 1 + data[2] % 5;
  const bool ping = (data[3] & 1) != 0;
  // Few colours make long strings, many fill the table soon: 2 to 256.
  const unsigned colours = 2u << (data[4] >> 5);
  const std::uint8_t* bytes = data + 5;
  const std::size_t available = size - 5;

  flc_test::Bytes palette(flc::kPaletteBytes);
  for (std::size_t k = 0; k < palette.size(); ++k) {
    palette[k] = k < available ? bytes[available - 1 - k] : static_cast<std::uint8_t>(k);
  }
  const auto images = flc_test::imagesFromInput(bytes, available, width, height, names, colours);
  const flc_test::Animation a = flc_test::inWritingOrder(width, height, images, ping);

  static const std::string path = "/tmp/fuzz-gif-" + std::to_string(::getpid()) + ".gif";
  gif_test::writeGifAnimation(path, a, palette);
  const flc_test::Bytes file = flc_test::fileBytes(path);
  gif_test::DecodedGif decoded;
  if (!gif_test::decodeGif(file, decoded)) __builtin_trap();
  if (decoded.frames != gif_test::shownFrames(a)) __builtin_trap();
  if (decoded.palette != palette) __builtin_trap();
  return 0;
}
