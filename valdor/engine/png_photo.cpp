#include "valdor/engine/png_photo.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "valdor/engine/exif_orientation.h"

namespace morph {

namespace {

constexpr std::size_t kSignatureBytes = 8;
// Deflate cannot encode more than about 1032 bytes in one: a header claiming
// more rows than that many times the file's bytes is not a picture whose
// pixels the file holds.
constexpr std::uint64_t kMostDeflateRatio = 1033;
constexpr std::size_t kMessageBytes = 160;
constexpr unsigned kOpaque = 255;

// Everything the decoding shares with libpng's callbacks.  Nothing in it, and
// nothing on the stack of decodeRows, has a destructor: libpng leaves a
// failed decoding by longjmp, which would skip it.
struct PngJob {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
  std::uint64_t budgetBytes;
  bool truncated;
  bool overBudget;
  bool implausible;
  char message[kMessageBytes];
  std::uint32_t width;
  std::uint32_t height;
  int channels;  // after the transformations: 3, or 4 with alpha
  int orientation;
};

void readFromJob(png_structp png, png_bytep out, std::size_t count) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (count > job->size - job->position) {
    job->truncated = true;
    png_error(png, "the file ends before its pixels do");
  }
  std::memcpy(out, job->data + job->position, count);
  job->position += count;
}

[[noreturn]] void failDecoding(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  if (job->message[0] == '\0') {
    std::strncpy(job->message, message, kMessageBytes - 1);
    job->message[kMessageBytes - 1] = '\0';
  }
  png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// The caller's buffers grow here, between libpng calls; they belong to the
// caller, so a longjmp out of a later libpng call skips no destructor.
struct PngBuffers {
  std::vector<std::uint8_t>* rgb;     // the picture, grown row by row
  std::vector<std::uint8_t>* pixels;  // decoded rows: one, or all of an interlaced file
  std::vector<png_bytep>* rows;
};

void dropAlphaOverBlack(const std::uint8_t* rgba, std::uint8_t* rgb, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, rgba += 4, rgb += 3) {
    const unsigned alpha = rgba[3];
    for (int c = 0; c < 3; ++c)
      rgb[c] = static_cast<std::uint8_t>((rgba[c] * alpha + kOpaque / 2) / kOpaque);
  }
}

// Rows as they come: a file that stops early never had its whole picture's
// memory touched.
void readRowByRow(png_structp png, const PngJob& job, std::size_t rowBytes,
                  const PngBuffers& buffers) {
  const std::size_t rgbRow = static_cast<std::size_t>(job.width) * 3;
  buffers.rgb->reserve(rgbRow * job.height);
  if (job.channels == 4) buffers.pixels->resize(rowBytes);
  for (png_uint_32 y = 0; y < job.height; ++y) {
    const std::size_t done = buffers.rgb->size();
    buffers.rgb->resize(done + rgbRow);
    std::uint8_t* out = buffers.rgb->data() + done;
    png_read_row(png, job.channels == 4 ? buffers.pixels->data() : out, nullptr);
    if (job.channels == 4) dropAlphaOverBlack(buffers.pixels->data(), out, job.width);
  }
}

// Interlaced rows only come whole after the last pass.
void readWholeImage(png_structp png, const PngJob& job, std::size_t rowBytes,
                    const PngBuffers& buffers) {
  buffers.pixels->resize(rowBytes * job.height);
  buffers.rows->resize(job.height);
  for (png_uint_32 y = 0; y < job.height; ++y)
    (*buffers.rows)[y] = buffers.pixels->data() + rowBytes * y;
  png_read_image(png, buffers.rows->data());
  if (job.channels == 3) {
    buffers.rgb->swap(*buffers.pixels);
    return;
  }
  buffers.rgb->resize(static_cast<std::size_t>(job.width) * job.height * 3);
  dropAlphaOverBlack(buffers.pixels->data(), buffers.rgb->data(),
                     static_cast<std::size_t>(job.width) * job.height);
}

bool decodeRows(png_structp png, png_infop info, PngJob& job, const PngBuffers& buffers) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &job, readFromJob);
  png_set_sig_bytes(png, 0);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
  job.width = width;
  job.height = height;
  const std::uint64_t fileRowBits =
      static_cast<std::uint64_t>(width) * png_get_channels(png, info) * bitDepth;
  const std::uint64_t rawBytes = (fileRowBits / 8 + 2) * height;
  png_set_expand(png);  // palette to RGB, low grey depths to 8 bits, tRNS to alpha
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  job.channels = png_get_channels(png, info);
  const std::uint64_t rowBytes = png_get_rowbytes(png, info);
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
  // At most every decoded row, the picture made from them and its turned
  // copy, should an orientation come after the pixels.
  const std::uint64_t needed = rowBytes * height + pixels * 6;
  if (needed > job.budgetBytes || rowBytes < static_cast<std::uint64_t>(width) * 3) {
    job.overBudget = true;
    return false;
  }
  if (rawBytes / kMostDeflateRatio > job.size) {
    job.implausible = true;
    return false;
  }
  if (interlace == PNG_INTERLACE_NONE) {
    readRowByRow(png, job, static_cast<std::size_t>(rowBytes), buffers);
  } else {
    readWholeImage(png, job, static_cast<std::size_t>(rowBytes), buffers);
  }
  // An eXIf chunk may come after the pixels, as well as before.
  png_read_end(png, info);
  png_uint_32 exifBytes = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(png, info, &exifBytes, &exif) != 0 && exif)
    job.orientation = tiffOrientation({exif, exifBytes});
  return true;
}

}  // namespace

bool hasPngSignature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kSignatureBytes && png_sig_cmp(bytes.data(), 0, kSignatureBytes) == 0;
}

PictureResult decodePng(std::span<const std::uint8_t> bytes, std::uint64_t budgetBytes,
                        RgbImage& image) {
  image = {};
  PngJob job{};
  job.data = bytes.data();
  job.size = bytes.size();
  job.budgetBytes = budgetBytes;
  job.orientation = kUprightOrientation;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, failDecoding, ignoreWarning);
  if (!png) return pictureProblem(PictureProblem::kOverBudget);
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return pictureProblem(PictureProblem::kOverBudget);
  }
  std::vector<std::uint8_t> rgb;
  std::vector<std::uint8_t> pixels;
  std::vector<png_bytep> rows;
  const bool decoded = decodeRows(png, info, job, PngBuffers{&rgb, &pixels, &rows});
  png_destroy_read_struct(&png, &info, nullptr);
  const int width = static_cast<int>(job.width);
  const int height = static_cast<int>(job.height);
  if (!decoded) {
    if (job.overBudget) return pictureProblem(PictureProblem::kOverBudget, width, height);
    if (job.implausible) return pictureProblem(PictureProblem::kImplausible, width, height);
    if (job.truncated) return pictureProblem(PictureProblem::kTruncated, width, height);
    PictureResult result = pictureProblem(PictureProblem::kCorrupt, width, height);
    result.detail = job.message;
    return result;
  }
  image.rgb = std::move(rgb);
  image.width = width;
  image.height = height;
  applyOrientation(image, job.orientation);
  return {};
}

}  // namespace morph
