#include "valdor/engine/jpeg_photo.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <cstring>
#include <vector>

#include "valdor/engine/exif_orientation.h"

namespace morph {

namespace {

constexpr std::uint8_t kMarkerStart = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr int kExifMarker = JPEG_APP0 + 1;
constexpr unsigned kMostMarkerBytes = 0xFFFF;
constexpr int kWarningLevel = -1;
constexpr unsigned kFullInk = 255;
// A file coded in several scans keeps every coefficient of the picture until
// its last scan: two bytes a sample.  Its first scan codes each block of the
// first component in at least one bit, so a header claiming more than this
// many pixels a byte (with room to spare) is not a picture its bytes hold.
constexpr std::uint64_t kCoefficientBytesPerSample = 2;
constexpr std::uint64_t kMostPixelsPerByteOfScans = 8 * 64 * 4;
constexpr std::size_t kMessageBytes = JMSG_LENGTH_MAX;

// libjpeg leaves a failed decoding by longjmp from error_exit: nothing here,
// and nothing on the stack of decodeRows, has a destructor to skip.
struct JpegJob {
  jpeg_error_mgr manager;  // first, so libjpeg's pointer to it is a pointer to the job
  std::jmp_buf failed;
  bool truncated;
  bool overBudget;
  bool implausible;
  char message[kMessageBytes];
  int orientation;
};

[[noreturn]] void failDecoding(j_common_ptr info) {
  auto* job = reinterpret_cast<JpegJob*>(info->err);
  if (job->message[0] == '\0') (*info->err->format_message)(info, job->message);
  std::longjmp(job->failed, 1);
}

// Data that ends early, or coded data that is broken, is a refusal: libjpeg
// would only warn and show the rest in grey.
void onMessage(j_common_ptr info, int level) {
  if (level != kWarningLevel) return;
  auto* job = reinterpret_cast<JpegJob*>(info->err);
  switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
      job->truncated = true;
      failDecoding(info);
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
      failDecoding(info);
    default:
      break;
  }
}

int orientationOf(const jpeg_decompress_struct& info) {
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
    if (marker->marker != kExifMarker) continue;
    const int orientation = exifOrientation({marker->data, marker->data_length});
    if (orientation != kUprightOrientation) return orientation;
  }
  return kUprightOrientation;
}

// Ink to light.  An Adobe file stores its inks inverted (0 is full ink),
// which is what libjpeg hands over for it.
void inksToRgb(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t pixels, bool inverted) {
  for (std::size_t i = 0; i < pixels; ++i, cmyk += 4, rgb += 3) {
    const unsigned k = inverted ? cmyk[3] : kFullInk - cmyk[3];
    for (int c = 0; c < 3; ++c) {
      const unsigned light = inverted ? cmyk[c] : kFullInk - cmyk[c];
      rgb[c] = static_cast<std::uint8_t>((light * k + kFullInk / 2) / kFullInk);
    }
  }
}

// The caller's buffers, grown between libjpeg calls.
struct JpegBuffers {
  std::vector<std::uint8_t>* rgb;
  std::vector<std::uint8_t>* inks;
};

bool decodeRows(jpeg_decompress_struct& info, JpegJob& job, std::span<const std::uint8_t> bytes,
                std::uint64_t budgetBytes, const JpegBuffers& buffers) {
  if (setjmp(job.failed)) return false;
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&info, kExifMarker, kMostMarkerBytes);
  jpeg_read_header(&info, TRUE);
  job.orientation = orientationOf(info);
  const bool inks = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = inks ? JCS_CMYK : JCS_RGB;
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(info.image_width) * static_cast<std::uint64_t>(info.image_height);
  std::uint64_t needed = pixels * 3;
  if (jpeg_has_multiple_scans(&info)) {
    if (pixels / kMostPixelsPerByteOfScans > bytes.size()) {
      job.implausible = true;
      return false;
    }
    needed += pixels * kCoefficientBytesPerSample * static_cast<std::uint64_t>(info.num_components);
  }
  // The picture and its turned copy.
  if (job.orientation != kUprightOrientation) needed += pixels * 3;
  if (needed > budgetBytes) {
    job.overBudget = true;
    return false;
  }
  info.mem->max_memory_to_use = static_cast<long>(budgetBytes);
  jpeg_start_decompress(&info);
  const std::size_t rowBytes = static_cast<std::size_t>(info.output_width) * 3;
  // Grown row by row, so a file that stops early never had its whole
  // picture's memory touched.
  buffers.rgb->reserve(rowBytes * info.output_height);
  if (inks) buffers.inks->resize(static_cast<std::size_t>(info.output_width) * 4);
  while (info.output_scanline < info.output_height) {
    const std::size_t done = buffers.rgb->size();
    buffers.rgb->resize(done + rowBytes);
    JSAMPROW row = inks ? buffers.inks->data() : buffers.rgb->data() + done;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) {
      job.truncated = true;
      return false;
    }
    if (inks)
      inksToRgb(buffers.inks->data(), buffers.rgb->data() + done, info.output_width,
                info.saw_Adobe_marker != 0);
  }
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace

bool hasJpegSignature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == kMarkerStart && bytes[1] == kStartOfImage &&
         bytes[2] == kMarkerStart;
}

PictureResult decodeJpeg(std::span<const std::uint8_t> bytes, std::uint64_t budgetBytes,
                         RgbImage& image) {
  image = {};
  JpegJob job{};
  job.orientation = kUprightOrientation;
  jpeg_decompress_struct info{};
  info.err = jpeg_std_error(&job.manager);
  job.manager.error_exit = failDecoding;
  job.manager.emit_message = onMessage;
  std::vector<std::uint8_t> rgb;
  std::vector<std::uint8_t> inks;
  jpeg_create_decompress(&info);
  const bool decoded = decodeRows(info, job, bytes, budgetBytes, JpegBuffers{&rgb, &inks});
  const int width = static_cast<int>(info.image_width);
  const int height = static_cast<int>(info.image_height);
  const int outputWidth = static_cast<int>(info.output_width);
  const int outputHeight = static_cast<int>(info.output_height);
  jpeg_destroy_decompress(&info);
  if (!decoded) {
    if (job.overBudget) return pictureProblem(PictureProblem::kOverBudget, width, height);
    if (job.implausible) return pictureProblem(PictureProblem::kImplausible, width, height);
    if (job.truncated) return pictureProblem(PictureProblem::kTruncated, width, height);
    PictureResult result = pictureProblem(PictureProblem::kCorrupt, width, height);
    result.detail = job.message;
    return result;
  }
  image.width = outputWidth;
  image.height = outputHeight;
  image.rgb = std::move(rgb);
  applyOrientation(image, job.orientation);
  return {};
}

}  // namespace morph
