// GIF frames for framlet, decoded from bytes: a probe that tells a GIF from
// anything else and sizes the frame buffers, and a loader that goes on from
// the probe's parse and decodes the first image of the file into 8-bit
// palette indices and a 768-byte palette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "framlet/imaging/byte_reader.h"
#include "framlet/imaging/lzw.h"

namespace flc {

enum class GifResult {
  kOk,
  kHeaderShort,
  kBadSignature,
  kGlobalTableShort,
  kDescriptorShort,
  kLocalTableShort,
  kNoCodeSize,
  kDecodeFailed,
  // Beyond the format's own codes: the first image needs more bytes than the caller's
  // buffer holds (the file changed since the probe, or a caller's mistake).
  kLargerThanBuffer,
};

// The parse that the probe and the load share: the header, the colour
// tables and the blocks up to the first image's data.
struct GifStart {
  // Width and height of the first image (as given when the file holds none)
  // and the entry count of the table that applies to it (0 without any).
  ImageInfo info;
  bool has_image = false;
  GifImageDescriptor descriptor;
  // A colour table that came up short: no failure for the probe, which only
  // reads the flags, but the load's.
  GifResult table_result = GifResult::kOk;
};

// Parses from the reader's position to the first image's data.  kOk when
// the bytes are a GIF.  The colour tables go over the start of `palette`
// (768 bytes; entries no table covers keep their bytes).  `start.info`
// keeps its width and height when there is no image.
GifResult ReadGifStart(ByteReader& reader, GifStart& start, std::uint8_t* palette);

// Goes on from ReadGifStart: decodes the first image into `pixels`
// (width × height bytes, top row first, `capacity` bytes at most).  Pixels
// the image does not reach keep their bytes.  A file with no image before
// its trailer is success with nothing written.  `filled`, when given, is set
// to whether the image wrote every one of its width × height pixels.
GifResult ReadGifImage(ByteReader& reader, const GifStart& start, std::uint8_t* pixels,
                       std::uint64_t capacity, bool* filled = nullptr);

// The probe of `bytes` alone: ReadGifStart with the tables read aside.
GifResult GetGIFInfo(std::span<const std::uint8_t> bytes, ImageInfo& info);

// Probe and load of `bytes` in one parse.
GifResult LoadGIF(std::span<const std::uint8_t> bytes, std::uint8_t* pixels, ImageInfo& info,
                  std::uint8_t* palette, std::uint64_t capacity = kBufferSizedByProbe);

// The bytes of the first image's code stream that the source holds (its
// sub-blocks' data, neither comments nor anything after it), counted from
// where ReadGifStart left the reader, which is then back there.
std::uint64_t GifImageDataBytes(ByteReader& reader);

// The most pixels `file_bytes` bytes of GIF could give: every code is at
// least 3 bits and none stands for more than 4096 pixels.
std::uint64_t GifMostPixels(std::uint64_t file_bytes);

}  // namespace flc
