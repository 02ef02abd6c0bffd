// What the FLC tests share: writing a frame sequence the way the pipeline
// does, and a small strict decoder of our own for round trips (the peer
// decoders check the same files independently).
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "framlet/core/palette.h"
#include "framlet/core/tracked.h"
#include "framlet/imaging/tv_reduction.h"
#include "framlet/writers/flc_writer.h"

namespace flc_test {

using Bytes = std::vector<std::uint8_t>;

inline std::uint32_t le32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
inline std::uint16_t le16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// The whole file, empty when it cannot be read; for the fuzz targets, which
// go without the test support library.
inline Bytes fileBytes(const std::string& path) {
  Bytes file;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::uint8_t chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
      file.insert(file.end(), chunk, chunk + n);
    std::fclose(f);
  }
  return file;
}

// The names in a folder, sorted: what a save left behind.
inline std::vector<std::string> folderEntries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Stands in for a full disk: writes past `bytes` fail instead of raising
// SIGXFSZ.  For death tests, whose child alone it limits.
inline void limitFileSize(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &limit);
}

inline Bytes noiseFrame(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes frame(size);
  for (auto& v : frame) v = static_cast<std::uint8_t>(random());
  return frame;
}

// Frames for the fuzz targets from their input: later frames take the bytes
// after the earlier ones, each value taken modulo `colours`; past the
// input's end a frame repeats the frame before, so small inputs still give
// partial changes.
inline std::vector<Bytes> imagesFromInput(const std::uint8_t* bytes, std::size_t available,
                                          int width, int height, int names,
                                          unsigned colours = 256) {
  const std::size_t frameSize = static_cast<std::size_t>(width * height);
  std::vector<Bytes> images;
  for (int k = 0; k < names; ++k) {
    Bytes image(frameSize);
    for (std::size_t p = 0; p < frameSize; ++p) {
      const std::size_t at = static_cast<std::size_t>(k) * frameSize + p;
      image[p] = at < available ? static_cast<std::uint8_t>(bytes[at] % colours)
                                : (k > 0 ? images.back()[p] : 0);
    }
    images.push_back(std::move(image));
  }
  return images;
}

inline Bytes greyPalette() {
  Bytes p(flc::kPaletteBytes);
  for (std::size_t k = 0; k < p.size(); ++k) p[k] = static_cast<std::uint8_t>(k / 3);
  return p;
}

struct Animation {
  int width = 0, height = 0;
  std::vector<Bytes> written;  // frames in writing order, ring frame included
  int input_count = 0;
  bool ping = false;
  int delay = 60;
};

inline flc::Palette toPalette(const Bytes& bytes) {
  flc::Palette palette;
  std::copy_n(bytes.begin(), std::min(bytes.size(), flc::kPaletteBytes), palette.bytes());
  return palette;
}

inline Bytes bytesOf(const flc::Palette& palette) {
  return Bytes(palette.bytes(), palette.bytes() + flc::kPaletteBytes);
}

// Runs `run` as framlet's main does: a fatal stop is reported and ends the
// process with its status (for the death tests).
template <class Run>
void asProgram(Run run) {
  try {
    run();
  } catch (const flc::FatalStop& stop) {
    std::exit(flc::ReportFatal(stop));
  }
  std::exit(0);
}

// What the pipeline lends a writer for written frame `k` of `a`.
inline flc::FrameSource frameSource(const Animation& a, std::size_t k, const flc::Palette& palette,
                                    Bytes& buffer) {
  flc::FrameSource frame;
  frame.current = a.written[k].data();
  frame.previous = k > 0 ? a.written[k - 1].data() : nullptr;
  frame.width = a.width;
  frame.height = a.height;
  frame.palette = &palette;
  frame.frames_written = static_cast<int>(k + 1);
  frame.encoder_buffer = buffer.data();
  frame.encoder_buffer_size = buffer.size();
  frame.ring_frame = k + 1 == a.written.size();
  return frame;
}

inline flc::AnimationHeader header(const std::string& path, const Animation& a) {
  return flc::AnimationHeader{path, a.width, a.height, a.delay};
}

inline int headerFrames(const Animation& a) {
  return a.ping ? 2 * a.input_count - 2 : a.input_count;
}

// The palette a run with `tv` writes: reduced before the first frame as the
// pipeline does, unchanged without a TV type.
inline flc::Palette finishedPalette(const Bytes& palette, const flc::TvSettings& tv) {
  flc::Palette finished = toPalette(palette);
  if (tv.type == flc::TV_NONE) return finished;
  flc::TVReduction reduction;
  if (flc::ReducePaletteForTv(reduction, flc::WithTvDefaults(tv), finished) !=
      flc::TvBuildResult::kBuilt) {
    flc::Fatal("bad TV parameters");
  }
  return finished;
}

// Writes the frames as the pipeline does.  `resave`, when not empty, is
// given to ResavePalette before the finish (a quantized palette).  Returns
// the palette the file ends with.
inline Bytes writeAnimation(const std::string& path, const Animation& a,
                            const Bytes& palette = greyPalette(), const flc::TvSettings& tv = {},
                            const Bytes& resave = {}) {
  flc::FlcWriter writer;
  flc::StartFlc(writer, header(path, a));
  flc::Palette finished = finishedPalette(palette, tv);
  Bytes buffer(flc::FlcEncoderBufferSize(a.width, a.height));
  for (std::size_t k = 0; k < a.written.size(); ++k) {
    flc::WriteFlcFrame(writer, frameSource(a, k, finished, buffer));
  }
  if (!resave.empty()) {
    finished = toPalette(resave);
    flc::ResavePalette(writer, finished);
  }
  flc::FinishFlc(writer, headerFrames(a));
  return bytesOf(finished);
}

// The images in the pipeline's writing order: forward, back again with
// ping-pong (neither end twice), then the ring frame, the first once more.
inline Animation inWritingOrder(int width, int height, const std::vector<Bytes>& images,
                                bool ping) {
  const int names = static_cast<int>(images.size());
  Animation a{width, height, images, names, ping && names > 1};
  if (a.ping)
    for (int k = names - 2; k >= 1; --k) a.written.push_back(images[static_cast<std::size_t>(k)]);
  a.written.push_back(images[0]);
  return a;
}

// Frames that change the way animations do: filled rectangles, noisy
// patches, a moved stripe, sometimes nothing, sometimes everything; then the
// writing order of the pipeline (forward, back with ping-pong, the ring).
inline Animation randomAnimation(int width, int height, int names, unsigned seed,
                                 bool ping = false) {
  std::mt19937 random(seed);
  const auto below = [&](int n) {
    return n <= 1 ? 0 : static_cast<int>(random() % static_cast<unsigned>(n));
  };
  std::vector<Bytes> images;
  Bytes image(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (auto& v : image) v = static_cast<std::uint8_t>(below(4));
  for (int k = 0; k < names; ++k) {
    const int kind = below(10);
    if (kind == 0) {
      for (auto& v : image) v = static_cast<std::uint8_t>(random());
    } else if (kind > 1) {
      for (int op = below(6) + 1; op > 0; --op) {
        const int x0 = below(width), y0 = below(height);
        const int x1 = std::min(width, x0 + 1 + below(width)),
                  y1 = std::min(height, y0 + 1 + below(height));
        const auto colour = static_cast<std::uint8_t>(random());
        const bool noisy = below(3) == 0;
        for (int y = y0; y < y1; ++y) {
          for (int x = x0; x < x1; ++x) {
            image[static_cast<std::size_t>(y * width + x)] =
                noisy ? static_cast<std::uint8_t>(below(3) + colour) : colour;
          }
        }
      }
    }  // kind 1: the same image again
    images.push_back(image);
  }
  return inWritingOrder(width, height, images, ping);
}

struct DecodedFlc {
  int width = 0, height = 0, frames_field = 0;
  Bytes palette = Bytes(flc::kPaletteBytes, 0);
  std::vector<Bytes> frames;  // every frame in the file, the ring frame included
};

namespace detail {

struct Reader {
  const Bytes& data;
  std::size_t at;
  std::size_t end;
  bool ok = true;
  std::uint8_t byte() {
    if (at + 1 > end) {
      ok = false;
      return 0;
    }
    return data[at++];
  }
  std::uint16_t word() {
    const std::uint8_t lo = byte();
    return static_cast<std::uint16_t>(lo | (byte() << 8));
  }
};

inline bool colors(Reader r, Bytes& palette) {
  const int packets = r.word();
  int index = 0;
  for (int k = 0; k < packets && r.ok; ++k) {
    index += r.byte();
    int count = r.byte();
    if (count == 0) count = 256;
    if (index + count > 256) return false;
    for (int c = 0; c < 3 * count; ++c) palette[static_cast<std::size_t>(3 * index + c)] = r.byte();
    index += count;
  }
  return r.ok && r.at == r.end;
}

inline bool byteRun(Reader r, int w, int h, Bytes& image) {
  for (int y = 0; y < h; ++y) {
    const int count = r.byte();
    int packets = 0;
    for (int x = 0; x < w && r.ok; ++packets) {
      const auto c = static_cast<std::int8_t>(r.byte());
      const int n = c < 0 ? -c : c;
      if (n == 0 || x + n > w) return false;
      if (c > 0) {
        const std::uint8_t v = r.byte();
        for (int k = 0; k < n; ++k) image[static_cast<std::size_t>(y * w + x++)] = v;
      } else {
        for (int k = 0; k < n; ++k) image[static_cast<std::size_t>(y * w + x++)] = r.byte();
      }
    }
    if ((packets & 0xFF) != count) return false;
  }
  return r.ok && r.at == r.end;
}

inline bool deltaFlc(Reader r, int w, int h, Bytes& image) {
  const int lines = r.word();
  int y = 0;
  for (int l = 0; l < lines && r.ok; ++l, ++y) {
    int opcode = r.word();
    if ((opcode & 0xC000) == 0xC000) {
      y += 0x10000 - opcode;
      opcode = r.word();
    }
    if (y >= h) return false;
    std::uint8_t* line = image.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    if ((opcode & 0xC000) == 0x8000) {
      if (w % 2 == 0) return false;  // only odd widths need it
      line[w - 1] = static_cast<std::uint8_t>(opcode);
      opcode = r.word();
    }
    if (opcode & 0xC000) return false;
    int x = 0;
    for (int p = 0; p < opcode && r.ok; ++p) {
      x += r.byte();
      const auto c = static_cast<std::int8_t>(r.byte());
      const int words = c < 0 ? -c : c;
      if (words == 0 || x + 2 * words > w - w % 2) return false;
      if (c > 0) {
        for (int k = 0; k < 2 * words; ++k) line[x++] = r.byte();
      } else {
        const std::uint8_t lo = r.byte(), hi = r.byte();
        for (int k = 0; k < words; ++k) line[x++] = lo, line[x++] = hi;
      }
    }
  }
  return r.ok && r.at == r.end;
}

}  // namespace detail

// Strict: a byte out of place, a count that does not match or data beyond a
// chunk's end is a failure, since our writer should never produce one.
inline bool decodeFlc(const Bytes& f, DecodedFlc& out) {
  if (f.size() < flc::FlcHeader::kSize || le16(f, 4) != 0xAF12 || le32(f, 0) != f.size())
    return false;
  out.width = le16(f, 8);
  out.height = le16(f, 10);
  out.frames_field = le16(f, 6);
  Bytes image(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
  std::size_t at = flc::FlcHeader::kSize;
  while (at < f.size()) {
    if (at + 16 > f.size()) return false;
    const std::size_t size = le32(f, at);
    if (size < 16 || at + size > f.size() || le16(f, at + 4) != 0xF1FA) return false;
    const int chunks = le16(f, at + 6);
    std::size_t chunk = at + 16;
    for (int k = 0; k < chunks; ++k) {
      if (chunk + 6 > at + size) return false;
      const std::size_t chunkSize = le32(f, chunk);
      if (chunkSize < 6 || chunk + chunkSize > at + size) return false;
      const detail::Reader r{f, chunk + 6, chunk + chunkSize};
      bool ok = false;
      switch (le16(f, chunk + 4)) {
        case flc::COLOR_256:
          ok = detail::colors(r, out.palette);
          break;
        case flc::BYTE_RUN:
          ok = detail::byteRun(r, out.width, out.height, image);
          break;
        case flc::DELTA_FLC:
          ok = detail::deltaFlc(r, out.width, out.height, image);
          break;
        default:
          break;
      }
      if (!ok) return false;
      chunk += chunkSize;
    }
    if (chunk != at + size) return false;
    out.frames.push_back(image);
    at += size;
  }
  return true;
}

}  // namespace flc_test
