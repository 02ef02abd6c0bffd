#include "framlet/app/pipeline.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framlet/app/frames_ahead.h"
#include "framlet/core/palette.h"
#include "framlet/core/tracked.h"
#include "framlet/imaging/fine_palette.h"
#include "framlet/imaging/gif_reader.h"
#include "framlet/imaging/inverse_map.h"
#include "framlet/imaging/memory_budget.h"
#include "framlet/imaging/palette_file.h"
#include "framlet/imaging/remap.h"
#include "framlet/imaging/text_overlay.h"
#include "framlet/imaging/tga_reader.h"
#include "platform/files.h"
#include "platform/usable_cpus.h"

namespace flc {

namespace {

// Only tables of exactly 256 entries are accepted: the animation's palette is
// taken whole from the first frame.
constexpr int kGifColours = 256;
constexpr int kHighestPalettedDepth = 8;
// True-colour frames arrive from the TGA reader as 3 bytes R, G, B, whatever
// their depth in the file, and are scanned and remapped as such.
constexpr int kTrueColourDepth = 24;
constexpr int kTrueColourBytes = 3;
constexpr int kAllSampled = 100;
constexpr int kNoSize = -1;
// Past this many, more frame workers were measured to gain nothing: small
// frames lose to their start and wake-ups what large ones gain.
constexpr int kMostFrameWorkers = 8;
// Threads that scan the sampling pass's frames, beside its frame workers.
constexpr int kMostScanThreads = 8;
// Grouping a frame's pixels for the scanning threads costs more than the
// scan it spreads: on fewer CPUs than this, the frames were measured to go
// faster scanned whole on this thread, the workers only loading them.
constexpr int kFewestThreadsForScans = 4;
// What the frames in flight may hold at most; frames so large that not even
// one worker fits are loaded in turn, as with one thread.
constexpr std::uint64_t kFramesAheadBytes = 512ull << 20;
// A remap in place has its results overwrite pixels another band still reads.
constexpr int kInPlaceThreads = 1;

enum class ImageKind { kGif, kTga };

// One visit of an image file: opened once, probed once, and loaded on from
// where the probe's parse stopped.
struct ImageFile {
  // Opened through the tracked registry.
  explicit ImageFile(const std::string& name)
      : path(name), input(std::make_unique<TrackedInputFile>(name)), reader(input->reader) {}
  // A stream the caller opened and closes, outside the registry: any thread.
  ImageFile(const std::string& name, std::FILE* file)
      : path(name), own_reader(std::make_unique<ByteReader>()), reader(*own_reader) {
    AttachReader(reader, file);
  }

  const std::string& path;
  std::unique_ptr<TrackedInputFile> input;
  std::unique_ptr<ByteReader> own_reader;
  ByteReader& reader;
  ImageKind kind = ImageKind::kGif;
  ImageInfo info;  // depth: TGA pixel depth, or the GIF's colour count
  GifStart gif;
  TgaStart tga;
};

// The content decides, never the name: a GIF parse first, then a TGA one.
// A GIF's colour tables go into `palette` as they are met.
bool tryProbe(ImageFile& image, Palette& palette) {
  ByteReader& reader = image.reader;
  if (!reader.file) return false;
  image.gif.info = image.info;
  if (ReadGifStart(reader, image.gif, palette.bytes()) == GifResult::kOk) {
    image.kind = ImageKind::kGif;
    image.info = image.gif.info;
    return true;
  }
  if (!RewindReader(reader) || ReadTgaStart(reader, image.tga) != TgaResult::kOk) return false;
  image.kind = ImageKind::kTga;
  image.info = image.tga.info;
  return true;
}

bool isTrueColour(const ImageFile& image) {
  return image.kind == ImageKind::kTga && image.info.depth > kHighestPalettedDepth;
}

void probeImage(ImageFile& image, Palette& palette) {
  if (!tryProbe(image, palette)) Fatal("can't determine file type of %s", image.path.c_str());
}

void checkGifColours(const ImageFile& image) {
  if (image.kind == ImageKind::kGif && image.info.depth != kGifColours)
    Fatal("only 256 color GIFS supported");
}

TrackedBuffer allocateChecked(std::uint64_t bytes) {
  if (!FitsInMemory(bytes)) Fatal("out of memory");
  // One byte at least, so an empty image still gets a distinct block.
  TrackedBuffer block =
      TrackedBuffer::Allocate(static_cast<std::size_t>(std::max<std::uint64_t>(bytes, 1)), false);
  if (!block) Fatal("out of memory");
  return block;
}

// Loads the probed image into `pixels` (capacity bytes) and its palette.
void loadProbed(ImageFile& image, std::uint8_t* pixels, std::uint64_t capacity, Palette& palette) {
  ByteReader& reader = image.reader;
  if (image.kind == ImageKind::kTga) {
    if (ReadTgaImage(reader, image.tga, pixels, palette.bytes(), capacity) != TgaResult::kOk)
      Fatal("LoadTGA failure");
  } else {
    if (ReadGifImage(reader, image.gif, pixels, capacity) != GifResult::kOk)
      Fatal("LoadGIF failure");
  }
}

// Case-sensitive: ".Tga" does not count.
bool hasTgaName(const std::string& name) {
  return name.find(".TGA") != std::string::npos || name.find(".tga") != std::string::npos;
}

bool hasPaletteFile(const RunSettings& settings) { return !settings.input_palette.empty(); }

// Tested at every visit: a true-colour frame can turn quantizing on in pass 1.
bool isSamplingPass(const PipelineState& state, const RunSettings& settings) {
  return state.quantize && state.pass == 1 && !hasPaletteFile(settings);
}

// A header is refused before anything is allocated when it declares far
// more pixels than its file could encode, or when `bytes`, everything the
// frame will need at once, would not leave the machine room.  A GIF's
// pixels come from its image's code stream alone: a comment as long as one
// encodes none.
void checkFrameCost(ImageFile& image, std::uint64_t bytes) {
  const std::uint64_t pixels = FrameBytes(image.info.width, image.info.height, 1);
  const std::uint64_t most = image.kind == ImageKind::kTga
                                 ? TgaMostPixels(image.tga, FileBytes(image.reader))
                                 : GifMostPixels(GifImageDataBytes(image.reader));
  if (!DeclaredSizeIsBelievable(pixels, most) || !FitsInMemory(bytes)) Fatal("out of memory");
}

void allocateFrameBuffers(PipelineState& state, ImageFile& image) {
  const std::uint64_t frameBytes = FrameBytes(state.width, state.height, 1);
  const std::uint64_t encoderBytes =
      AnimationEncoderBufferSize(state.writer, state.width, state.height);
  const std::uint64_t trueColourBytes =
      isTrueColour(image) ? FrameBytes(state.width, state.height, kTrueColourBytes) : 0;
  checkFrameCost(image, 2 * frameBytes +
                            AnimationEncoderBytes(state.writer, state.width, state.height) +
                            trueColourBytes);
  state.current_frame = allocateChecked(frameBytes);
  state.previous_frame = allocateChecked(frameBytes);
  state.encoder_buffer = allocateChecked(encoderBytes);
}

void printLoading(const RunSettings& settings, const std::string& path) {
  if (!settings.quiet) std::printf("Loading %s...", path.c_str());
}

void printSize(const RunSettings& settings, const ImageInfo& info) {
  if (!settings.quiet) std::printf("%dx%dx%d\n", info.width, info.height, info.depth);
}

void allocateTrueColour(PipelineState& state) {
  if (!state.true_colour.data())
    state.true_colour = allocateChecked(FrameBytes(state.width, state.height, kTrueColourBytes));
}

// Returns true for a true-colour frame, which lands in state.true_colour
// instead of state.current_frame.
bool loadFrame(PipelineState& state, const RunSettings& settings, const std::string& path) {
  printLoading(settings, path);
  // A GIF holding no image leaves the size as it was: the frame size so far,
  // or none (-1) at the first frame.
  ImageFile image(path);
  image.info.width = state.current_frame ? state.width : kNoSize;
  image.info.height = state.current_frame ? state.height : kNoSize;
  probeImage(image, state.frame_palette);
  const ImageInfo& info = image.info;
  if (info.width == kNoSize) Fatal("no image in %s", path.c_str());
  printSize(settings, info);
  checkGifColours(image);
  if (info.width == 0 || info.height == 0) {
    Fatal("%s is %dx%d: a frame needs at least one pixel", path.c_str(), info.width, info.height);
  }
  if (!state.current_frame.data()) {
    // The first frame fixes the size; every later one must match it.
    state.width = info.width;
    state.height = info.height;
    allocateFrameBuffers(state, image);
  } else if (info.width != state.width || info.height != state.height) {
    Fatal("frames must all be the same size: %s is %dx%d, the frames before it %dx%d", path.c_str(),
          info.width, info.height, state.width, state.height);
  }
  if (isTrueColour(image)) {
    allocateTrueColour(state);
    loadProbed(image, state.true_colour.data(),
               FrameBytes(state.width, state.height, kTrueColourBytes), state.frame_palette);
    state.quantize = true;
    return true;
  }
  loadProbed(image, state.current_frame.data(), FrameBytes(state.width, state.height, 1),
             state.frame_palette);
  return false;
}

enum class FrameRemap { kNone, kCellTable, kInverseMap, kNearest };

// Where a pass is: the build's own fields, or a plan's copies of them.
struct VisitCursor {
  int& frame_index;
  bool& ring_step;
  bool& backward;
  int& sampled;
};

// What a worker needs to load a frame of the pass: all of it stays as it is
// while the pass runs.
struct FrameJob {
  const ColourState* colour = nullptr;
  const NearestRemap* nearest = nullptr;
  FrameRemap remap = FrameRemap::kNone;
  int width = 0;  // of the frames so far
  int height = 0;
  int scan_parts = 0;         // the scanning threads' parts, when they take the frames
  bool sort_colours = false;  // --best's sampling pass: the frame's colours sorted
};

// How a pass that writes every visit brings a frame to the animation's
// palette, as processTrueColourFrame and processPalettedFrame do.
FrameRemap passRemap(const PipelineState& state, const RunSettings& settings) {
  if (state.nearest.ready) return FrameRemap::kNearest;
  if (hasPaletteFile(settings)) return FrameRemap::kInverseMap;
  return state.quantize ? FrameRemap::kCellTable : FrameRemap::kNone;
}

std::size_t pixelCount(int width, int height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// A frame of indices into `palette`, in place; dithering goes through the
// colours, so each worker keeps a buffer for them.
void remapNearestPaletted(const NearestRemap& nearest, std::uint8_t* indices, int width, int height,
                          const std::uint8_t* palette) {
  const std::size_t count = pixelCount(width, height);
  if (nearest.dither.kind == DitherKind::kNone) {
    RemapNearestPaletted(nearest.map, indices, count, palette, indices);
    return;
  }
  thread_local std::vector<std::uint8_t> colours;
  colours.resize(kTrueColourBytes * count);
  for (std::size_t i = 0; i < count; ++i)
    std::memcpy(&colours[kTrueColourBytes * i], palette + kTrueColourBytes * indices[i],
                kTrueColourBytes);
  DitherRGBImage(nearest.map, nearest.dither, colours.data(), width, height, indices);
}

// A stream opened as the tracked registry opens one, closed with its scope.
struct WorkerInput {
  explicit WorkerInput(const std::string& path) : file(OpenUntracked(path.c_str(), "rb")) {}
  ~WorkerInput() {
    if (file) std::fclose(file);
  }
  WorkerInput(const WorkerInput&) = delete;
  WorkerInput& operator=(const WorkerInput&) = delete;
  std::FILE* file;
};

// A worker's load of one frame.  It is prepared only when the build's own
// load would succeed and give exactly these pixels and palette whatever the
// frames before it left behind: the size of the frames so far, a GIF image
// that writes every pixel under a full 256-entry table (which overwrites the
// whole palette), or a true-colour TGA (whose palette is the grey ramp).
PreparedFrame prepareFrame(const std::string& path, const FrameJob& job) {
  PreparedFrame frame;
  const WorkerInput input(path);
  if (!input.file) return frame;
  ImageFile image(path, input.file);
  image.info.width = job.width;
  image.info.height = job.height;
  if (!tryProbe(image, frame.palette) || image.reader.failed) return frame;
  if (image.info.width != job.width || image.info.height != job.height) return frame;
  const std::uint64_t pixels = FrameBytes(job.width, job.height, 1);
  // The frame's indices, or its colours kept as they are.
  std::vector<std::uint8_t> made;
  const ColourState& colour = *job.colour;
  if (image.kind == ImageKind::kGif) {
    made.resize(static_cast<std::size_t>(pixels));
    std::uint8_t* indices = made.data();
    bool filled = false;
    if (image.info.depth != kGifColours ||
        ReadGifImage(image.reader, image.gif, indices, pixels, &filled) != GifResult::kOk ||
        !filled || image.reader.failed)
      return frame;
    const std::uint8_t* palette = frame.palette.bytes();
    if (job.scan_parts > 0) {
      // The indices stay the frame's: what a later frame in turn leaves
      // unwritten keeps them.  The scans take their colours.
      std::vector<std::uint8_t> colours(kTrueColourBytes * made.size());
      for (std::size_t i = 0; i < made.size(); ++i)
        std::memcpy(&colours[kTrueColourBytes * i], palette + kTrueColourBytes * made[i],
                    kTrueColourBytes);
      frame.grouped = std::make_shared<const GroupedPixels>(
          GroupForScans(colours.data(), made.size(), job.scan_parts));
    }
    if (job.remap == FrameRemap::kCellTable)
      RemapPalettedImage(colour, indices, job.width, job.height, palette, indices);
    if (job.remap == FrameRemap::kInverseMap)
      InvRemapPalettedImage(colour, indices, job.width, job.height, palette, indices);
    if (job.remap == FrameRemap::kNearest)
      remapNearestPaletted(*job.nearest, indices, job.width, job.height, palette);
  } else {
    if (!isTrueColour(image)) return frame;
    // Colours that are remapped here are not needed after: each worker keeps
    // one buffer for them.  What it held does not matter, as the read writes
    // every pixel (those past the end of the file as 255s).
    thread_local std::vector<std::uint8_t> remapped;
    std::vector<std::uint8_t> kept;
    const bool keep = job.remap == FrameRemap::kNone && job.scan_parts == 0;
    std::vector<std::uint8_t>& rgb = keep ? kept : remapped;
    const std::uint64_t rgbBytes = FrameBytes(job.width, job.height, kTrueColourBytes);
    if (rgb.size() < rgbBytes) rgb.resize(static_cast<std::size_t>(rgbBytes));
    if (ReadTgaImage(image.reader, image.tga, rgb.data(), frame.palette.bytes(), rgbBytes) !=
            TgaResult::kOk ||
        image.reader.failed)
      return frame;
    if (job.sort_colours) {
      auto runs = std::make_shared<ColourRuns>();
      SortRGBColours(rgb.data(), static_cast<std::size_t>(pixels), *runs);
      frame.colour_runs = std::move(runs);
    }
    if (job.scan_parts > 0) {
      frame.grouped = std::make_shared<const GroupedPixels>(
          GroupForScans(rgb.data(), static_cast<std::size_t>(pixels), job.scan_parts));
    } else if (job.remap == FrameRemap::kNone) {
      made = std::move(rgb);
    } else if (job.remap == FrameRemap::kNearest) {
      made.resize(static_cast<std::size_t>(pixels));
      DitherRGBImage(job.nearest->map, job.nearest->dither, rgb.data(), job.width, job.height,
                     made.data());
    } else {
      made.resize(static_cast<std::size_t>(pixels));
      (job.remap == FrameRemap::kCellTable ? RemapRGBImage : InvRemapRGBImage)(
          colour, rgb.data(), job.width, job.height, kTrueColourDepth, made.data(), 1);
    }
  }
  frame.remapped = job.remap != FrameRemap::kNone;
  frame.true_colour = image.kind == ImageKind::kTga;
  frame.info = image.info;
  if (!frame.grouped || !frame.true_colour)
    frame.pixels = std::make_shared<const std::vector<std::uint8_t>>(std::move(made));
  frame.prepared = true;
  return frame;
}

// What loadFrame does and prints for a frame a worker has loaded.  Its
// checks cannot fail: the worker's load matched the frames so far.  Colours
// not remapped are read where the worker left them, not copied.
bool takePrepared(PipelineState& state, const RunSettings& settings, const std::string& path,
                  const PreparedFrame& frame) {
  printLoading(settings, path);
  printSize(settings, frame.info);
  state.frame_palette = frame.palette;
  if (frame.true_colour) {
    allocateTrueColour(state);
    state.quantize = true;
    if (!frame.remapped) return true;
  }
  std::memcpy(state.current_frame.data(), frame.pixels->data(), frame.pixels->size());
  return frame.true_colour;
}

// What the writer is started with.  A quantized frame holds only the
// quantizer's colours; any other may use the whole palette.
AnimationHeader animationHeader(const PipelineState& state, const RunSettings& settings) {
  const bool fewerColours = state.quantize && !hasPaletteFile(settings);
  return AnimationHeader{settings.output_name,
                         state.width,
                         state.height,
                         settings.delay,
                         fewerColours ? state.colours_used : kPaletteEntries,
                         settings.best};
}

// At the first frame: the file is created, then the palette is finished
// (the TV defaults, their report and the reduction), so that the text and
// every frame written see the palette the animation really has.
void startAnimation(PipelineState& state, const RunSettings& settings) {
  StartAnimation(state.writer, animationHeader(state, settings));
  if (settings.tv.type == TV_NONE) return;
  const TvSettings tv = WithTvDefaults(settings.tv);
  if (!settings.quiet) std::fputs(TVReport(tv).c_str(), stdout);
  if (ReducePaletteForTv(state.tv, tv, state.final_palette) != TvBuildResult::kBuilt) {
    Fatal("bad TV parameters");
  }
}

void stampTextItems(PipelineState& state, const RunSettings& settings) {
  // The TV reduction can change which entry is brightest: it happens first,
  // so the first frame's text has the colour of every later frame's.
  if (state.frames_written == 1) startAnimation(state, settings);
  for (const std::vector<TextItem>& items : state.text_items) {
    DrawTextItems(items, state.current_frame.data(), state.width, state.height,
                  state.final_palette.bytes(), state.frame_index);
  }
}

// How long the frame being written stays on screen when it is held: the
// first, and the last input's, where the animation ends or turns back.
std::int32_t shownMs(const PipelineState& state, const RunSettings& settings) {
  if (state.ring_step) return 0;
  std::int32_t shown = 0;
  if (state.frames_written == 1) shown = settings.hold_first_ms;
  if (state.frame_index == state.last_frame_index && !state.backward)
    shown = std::max(shown, settings.hold_last_ms);
  return shown;
}

// `frame` is what a worker made of it, or nothing for a frame loaded in turn.
void writeFrame(PipelineState& state, const RunSettings& settings, const PreparedFrame& frame) {
  FrameSource source;
  source.current = state.current_frame.data();
  source.previous = state.previous_frame.data();
  source.width = state.width;
  source.height = state.height;
  source.palette = &state.final_palette;
  source.frames_written = state.frames_written;
  source.encoder_buffer = state.encoder_buffer.data();
  source.encoder_buffer_size = state.encoder_buffer.size();
  source.ring_frame = state.ring_step;
  source.shown_ms = shownMs(state, settings);
  if (frame.has_delta) source.delta = &frame.delta;
  WriteAnimationFrame(state.writer, source);
  std::swap(state.current_frame, state.previous_frame);
}

void progress(const RunSettings& settings, const char* message) {
  if (!settings.quiet) std::fputs(message, stdout);
}

// A frame the build scans itself comes after those the scanning threads
// have been given.
void finishScans(PipelineState& state) {
  if (state.scans) FinishScans(*state.scans);
}

// --best's histogram takes a frame's colours on its own thread, made at the
// first frame it counts.
void countColours(PipelineState& state, std::shared_ptr<const ColourRuns> runs) {
  NearestRemap& nearest = state.nearest;
  if (!nearest.counts) {
    if (!FitsInMemory(kColourCountsMostBytes)) Fatal("out of memory");
    nearest.counts = std::make_unique<ColourCounts>();
    nearest.counting = std::make_unique<ColourCountThread>(*nearest.counts);
  }
  HandOverColours(*nearest.counting, std::move(runs));
}

void countRGBColours(PipelineState& state, const std::uint8_t* rgb, std::size_t pixels) {
  auto runs = std::make_shared<ColourRuns>();
  SortRGBColours(rgb, pixels, *runs);
  countColours(state, std::move(runs));
}

void countPalettedColours(PipelineState& state, const std::uint8_t* indices, std::size_t pixels,
                          const std::uint8_t* palette) {
  auto runs = std::make_shared<ColourRuns>();
  PalettedColourRuns(indices, pixels, palette, *runs);
  countColours(state, std::move(runs));
}

void processTrueColourFrame(PipelineState& state, const RunSettings& settings,
                            const PreparedFrame& frame) {
  // Colours a worker kept as they are are read in its buffer, not copied.
  const std::uint8_t* rgb = frame.prepared && frame.pixels && !frame.remapped
                                ? frame.pixels->data()
                                : state.true_colour.data();
  if (state.pass == 1 && !hasPaletteFile(settings)) {
    progress(settings, "Scanning colors...\n");
    if (settings.best) {
      if (frame.colour_runs)
        countColours(state, frame.colour_runs);
      else
        countRGBColours(state, rgb, pixelCount(state.width, state.height));
    } else if (frame.grouped) {
      HandOverScan(*state.scans, frame.grouped);
    } else {
      finishScans(state);
      ScanRGBImage(state.colour, rgb, state.width, state.height, kTrueColourDepth);
    }
    return;
  }
  progress(settings, "Remapping colors...\n");
  if (frame.remapped) {
    // The worker has brought it to the palette already.
  } else if (state.nearest.ready) {
    DitherRGBImage(state.nearest.map, state.nearest.dither, rgb, state.width, state.height,
                   state.current_frame.data());
  } else if (hasPaletteFile(settings)) {
    InvRemapRGBImage(state.colour, rgb, state.width, state.height, kTrueColourDepth,
                     state.current_frame.data(), state.worker_threads);
  } else {
    RemapRGBImage(state.colour, rgb, state.width, state.height, kTrueColourDepth,
                  state.current_frame.data(), state.worker_threads);
  }
  ++state.frames_written;
  const Background& background = state.background;
  if (background.remapped) {
    const BackgroundThresholds thresholds{settings.red_threshold, settings.green_threshold,
                                          settings.blue_threshold};
    CompositeBackground(state.current_frame.data(), state.width, state.height,
                        background.pixels.data(), background.width, background.height,
                        state.final_palette, thresholds);
  }
  stampTextItems(state, settings);
  writeFrame(state, settings, frame);
}

void processPalettedFrame(PipelineState& state, const RunSettings& settings,
                          const PreparedFrame& frame) {
  if (isSamplingPass(state, settings)) {
    progress(settings, "Scanning colors...\n");
    if (settings.best) {
      countPalettedColours(state, state.current_frame.data(), pixelCount(state.width, state.height),
                           state.frame_palette.bytes());
    } else if (frame.grouped) {
      HandOverScan(*state.scans, frame.grouped);
    } else {
      finishScans(state);
      ScanPalettedImage(state.colour, state.current_frame.data(), state.width, state.height,
                        state.frame_palette.bytes());
    }
    return;
  }
  if (!state.quantize) {
    if (state.frames_written == 0) {
      state.final_palette = state.frame_palette;
      state.first_frame_palette = state.frame_palette;
    } else if (state.frame_palette != state.first_frame_palette) {
      // The frame keeps its own pixel values, shown in the first frame's colours.
      Warning("palette differs from first frame (try -k switch)");
    }
  }
  ++state.frames_written;
  if (state.quantize && state.nearest.ready) {
    progress(settings, "Remapping colors...\n");
    if (!frame.remapped)
      remapNearestPaletted(state.nearest, state.current_frame.data(), state.width, state.height,
                           state.frame_palette.bytes());
  } else if (state.quantize && !hasPaletteFile(settings)) {
    progress(settings, "Remapping colors...\n");
    if (!frame.remapped)
      RemapPalettedImage(state.colour, state.current_frame.data(), state.width, state.height,
                         state.frame_palette.bytes(), state.current_frame.data());
  } else if (hasPaletteFile(settings)) {
    progress(settings, "Remapping colors...\n");
    if (!frame.remapped)
      InvRemapPalettedImage(state.colour, state.current_frame.data(), state.width, state.height,
                            state.frame_palette.bytes(), state.current_frame.data());
  }
  stampTextItems(state, settings);
  writeFrame(state, settings, frame);
}

// Steps a pass to its next frame: the turn at either end and, in a sampling
// pass, the draw that decides whether the frame is visited.  Returns false
// for a frame passed over, which is stepped past already.
bool stepToFrame(VisitCursor cursor, RandomGenerator& random, int count, bool sampling,
                 const RunSettings& settings) {
  if (cursor.backward && cursor.frame_index == 0) {
    cursor.ring_step = true;
  } else if (cursor.frame_index == count) {
    if (settings.ping) {
      cursor.frame_index = count - 2;
      cursor.backward = true;
      if (cursor.frame_index <= 0) {
        cursor.frame_index = 0;
        cursor.ring_step = true;
      }
    } else {
      cursor.ring_step = true;
      cursor.frame_index = 0;
    }
  }
  if (!sampling) return true;
  // One draw at every visit of a sampling pass, skipped visits included.
  if (ShouldScanFrame(random, settings.sample_palettes, cursor.sampled, cursor.ring_step,
                      cursor.backward)) {
    ++cursor.sampled;
    return true;
  }
  if (!cursor.backward)
    ++cursor.frame_index;
  else if (cursor.frame_index > 0)
    --cursor.frame_index;
  return false;
}

void stepPastFrame(VisitCursor cursor) { cursor.frame_index += cursor.backward ? -1 : 1; }

// Whether the pass visits the closing ring frame: a sampling pass does, and
// so does one that writes into a file holding it.
bool visitsRingFrame(const PipelineState& state, const RunSettings& settings) {
  return isSamplingPass(state, settings) || AnimationHoldsRingFrame(state.writer);
}

// The frames the pass visits from the one it is at, in order, as the pass
// will step to them: on a copy of the cursor and of the random generator.
std::vector<std::string> plannedVisits(const PipelineState& state, const RunSettings& settings,
                                       const InputList& inputs) {
  const std::vector<std::string>& names = inputs.input_files;
  int frameIndex = state.frame_index;
  bool ringStep = state.ring_step;
  bool backward = state.backward;
  int sampled = state.sampled;
  RandomGenerator random = state.colour.random;
  const VisitCursor cursor{frameIndex, ringStep, backward, sampled};
  const bool sampling = isSamplingPass(state, settings);
  const bool withRing = visitsRingFrame(state, settings);
  const int count = static_cast<int>(names.size());
  std::vector<std::string> visits = {names[static_cast<std::size_t>(frameIndex)]};
  bool visited = true;
  while (!ringStep) {
    if (visited) stepPastFrame(cursor);
    visited = stepToFrame(cursor, random, count, sampling, settings);
    if (visited && !(ringStep && !withRing))
      visits.push_back(names[static_cast<std::size_t>(frameIndex)]);
  }
  return visits;
}

// Whether a prepared frame of this pass is written exactly as a worker left
// it, so that a worker can encode it against the visit before: a writing
// pass with nothing composed or drawn on the frames.
bool writesPreparedAsTheyAre(const PipelineState& state, const RunSettings& settings) {
  const bool drawn = std::any_of(state.text_items.begin(), state.text_items.end(),
                                 [](const std::vector<TextItem>& items) { return !items.empty(); });
  return !isSamplingPass(state, settings) && !drawn && settings.background_file.empty();
}

// How the workers encode the frames of a pass that writes them as they are:
// as the writer would encode them here.
EncodeDelta deltaEncoder(const PipelineState& state, const RunSettings& settings) {
  if (!writesPreparedAsTheyAre(state, settings)) return {};
  return [encode = AnimationAheadEncoder(state.writer, animationHeader(state, settings))](
             const std::vector<std::uint8_t>& current, const std::vector<std::uint8_t>& previous) {
    return encode(current.data(), previous.data());
  };
}

// Frames are loaded ahead once the first frame has fixed the size.  In a
// sampling pass with many pixels to scan, the scanning threads start with
// the workers, which group each frame's colours for them; otherwise the
// scans stay on this thread, in turn.
std::unique_ptr<FramesAhead> startFramesAhead(PipelineState& state, const RunSettings& settings,
                                              const InputList& inputs) {
  if (state.worker_threads <= 1 || !state.current_frame.data()) return nullptr;
  // Each worker's frames in the window (true colour at most, 3 bytes a
  // pixel, and a delta of at most 2 bytes a pixel) and the one it is making
  // (colours, indices and its encoder's buffer).
  const int bytesPerPixel =
      (kTrueColourBytes + 2) * static_cast<int>(kFramesPerWorker) + kTrueColourBytes + 1 + 2;
  const std::uint64_t perWorker = FrameBytes(state.width, state.height, bytesPerPixel);
  const auto fitting = static_cast<int>(std::min<std::uint64_t>(
      kFramesAheadBytes / std::max<std::uint64_t>(perWorker, 1), kMostFrameWorkers));
  const int workers = std::min(state.worker_threads, fitting);
  if (workers < 1) return nullptr;
  std::vector<std::string> visits = plannedVisits(state, settings, inputs);
  const bool sampling = isSamplingPass(state, settings);
  // --best counts on this thread: its counters take a frame in a fraction of
  // the time grouping it for the scanning threads would.
  const bool scanThreads =
      sampling && !settings.best && state.worker_threads >= kFewestThreadsForScans &&
      visits.size() * FrameBytes(state.width, state.height, 1) >= state.pixels_worth_scan_threads;
  const int scanThreadCount = std::min(state.worker_threads, kMostScanThreads);
  const FrameRemap remap = sampling ? FrameRemap::kNone : passRemap(state, settings);
  const int scanParts = scanThreads ? ScanParts(scanThreadCount) : 0;
  const FrameJob job{&state.colour, &state.nearest,           remap, state.width, state.height,
                     scanParts,     sampling && settings.best};
  // A worker more than there are frames would only start and stop.
  const int started = static_cast<int>(std::min<std::size_t>(visits.size(), workers));
  auto ahead = std::make_unique<FramesAhead>(
      std::move(visits), [job](const std::string& path) { return prepareFrame(path, job); },
      started, deltaEncoder(state, settings));
  // The workers load and group the first frames while the scanning threads
  // start: the first scans wait for a batch of frames anyway.
  if (scanThreads) state.scans = std::make_unique<ColourScans>(state.colour, scanThreadCount);
  return ahead;
}

void runPass(PipelineState& state, const RunSettings& settings, const InputList& inputs) {
  const int count = static_cast<int>(inputs.input_files.size());
  state.frame_index = 0;
  state.ring_step = false;
  state.backward = false;
  const VisitCursor cursor{state.frame_index, state.ring_step, state.backward, state.sampled};
  std::unique_ptr<FramesAhead> ahead;
  bool aheadTried = false;
  bool aheadSampling = false;
  while (true) {
    if (stepToFrame(cursor, state.colour.random, count, isSamplingPass(state, settings),
                    settings)) {
      if (state.ring_step && !visitsRingFrame(state, settings)) return;
      const std::string& path = inputs.input_files[static_cast<std::size_t>(state.frame_index)];
      if (!aheadTried && state.current_frame.data()) {
        aheadTried = true;
        aheadSampling = isSamplingPass(state, settings);
        ahead = startFramesAhead(state, settings, inputs);
      }
      // A frame found true colour can turn pass 1 into a sampling pass.
      if (isSamplingPass(state, settings) != aheadSampling) ahead.reset();
      PreparedFrame frame;
      if (ahead) frame = TakeFrame(*ahead, path);
      const bool trueColour = frame.prepared ? takePrepared(state, settings, path, frame)
                                             : loadFrame(state, settings, path);
      if (trueColour)
        processTrueColourFrame(state, settings, frame);
      else
        processPalettedFrame(state, settings, frame);
      stepPastFrame(cursor);
    }
    if (state.ring_step) return;
  }
}

// The background joins the histogram and is then remapped in place to the
// quantized palette: a true-colour buffer shrinks to its first w × h bytes.
void scanBackground(PipelineState& state, const RunSettings& settings) {
  Background& background = state.background;
  progress(settings, "Scanning background colors...\n");
  if (settings.best) {
    const std::size_t count = pixelCount(background.width, background.height);
    if (background.true_colour)
      countRGBColours(state, background.pixels.data(), count);
    else
      countPalettedColours(state, background.pixels.data(), count, background.palette.bytes());
  } else if (background.true_colour) {
    ScanRGBImage(state.colour, background.pixels.data(), background.width, background.height,
                 kTrueColourDepth);
  } else {
    ScanPalettedImage(state.colour, background.pixels.data(), background.width, background.height,
                      background.palette.bytes());
  }
}

void remapBackground(PipelineState& state, const RunSettings& settings) {
  Background& background = state.background;
  const bool inverse = hasPaletteFile(settings);
  // The background is not dithered: its pixels show only where a frame's
  // are transparent, and the dither's pattern would not line up with theirs.
  if (state.nearest.ready) {
    const std::size_t count = pixelCount(background.width, background.height);
    if (background.true_colour)
      RemapNearestRGB(state.nearest.map, background.pixels.data(), count, background.pixels.data());
    else
      RemapNearestPaletted(state.nearest.map, background.pixels.data(), count,
                           background.palette.bytes(), background.pixels.data());
  } else if (background.true_colour) {
    (inverse ? InvRemapRGBImage : RemapRGBImage)(
        state.colour, background.pixels.data(), background.width, background.height,
        kTrueColourDepth, background.pixels.data(), kInPlaceThreads);
  } else {
    (inverse ? InvRemapPalettedImage : RemapPalettedImage)(
        state.colour, background.pixels.data(), background.width, background.height,
        background.palette.bytes(), background.pixels.data());
  }
  background.remapped = true;
}

// Loaded once at the start with the frames' probes and loaders.  With a
// palette file it is brought to that palette at once; when quantizing it
// waits for the end of the sampling pass.  Without either it is never used:
// only true-colour frames are composed, and those always mean one of the two.
void loadBackground(PipelineState& state, const RunSettings& settings) {
  Background& background = state.background;
  ImageFile image(settings.background_file);
  probeImage(image, background.palette);
  checkGifColours(image);
  background.width = image.info.width;
  background.height = image.info.height;
  background.true_colour = isTrueColour(image);
  const std::uint64_t bytes = FrameBytes(image.info.width, image.info.height,
                                         background.true_colour ? kTrueColourBytes : 1);
  checkFrameCost(image, bytes);
  background.pixels = allocateChecked(bytes);
  loadProbed(image, background.pixels.data(), bytes, background.palette);
  if (hasPaletteFile(settings)) remapBackground(state, settings);
}

int helperThreads(const PipelineState& state) {
  return std::clamp(state.worker_threads, 1, kMostFrameWorkers);
}

// The map from the first `entries` entries of the final palette.
void buildNearestRemap(PipelineState& state, const RunSettings& settings, int entries) {
  NearestRemap& nearest = state.nearest;
  BuildNearestColourMap(nearest.map, state.final_palette.entries.data(), entries);
  nearest.dither = MakeDitherPlan(nearest.map, settings.dither);
  nearest.ready = true;
}

// The palette from the exact histogram; every colour counted gets its entry
// before the first frame is remapped.  Entries past those made stay black.
void buildBestPalette(PipelineState& state, const RunSettings& settings) {
  NearestRemap& nearest = state.nearest;
  nearest.counting.reset();                     // every frame handed over is added
  if (!nearest.counts) Fatal("out of memory");  // nothing was scanned
  ColourCounts& counts = *nearest.counts;
  FinePaletteOptions options{settings.colors, helperThreads(state)};
  const std::vector<Rgb> entries = BuildFinePalette(counts, options);
  if (entries.empty()) Fatal("out of memory");  // nothing was counted
  std::copy(entries.begin(), entries.end(), state.final_palette.entries.begin());
  state.colours_used = static_cast<int>(entries.size());
  buildNearestRemap(state, settings, state.colours_used);
  CacheCountedColours(state.nearest.map, std::move(counts), helperThreads(state));
  state.nearest.counts.reset();
}

// Returns true when a writing pass follows the sampling pass just ended.
bool endPass(PipelineState& state, const RunSettings& settings) {
  finishScans(state);
  state.scans.reset();
  ++state.pass;
  if (state.pass != 2 || !state.quantize || hasPaletteFile(settings)) return false;
  const bool hasBackground = !settings.background_file.empty();
  if (hasBackground) scanBackground(state, settings);
  if (!settings.quiet) std::printf("Quantizing to %d colors...\n", settings.colors);
  if (settings.best) {
    buildBestPalette(state, settings);
  } else {
    // Remapping through a cell table that was never built would read nothing
    // valid; the only way it fails besides memory is a histogram left empty.
    if (QuantizeColors(state.colour, settings.colors) != QuantizeResult::kOk)
      Fatal("out of memory");
    GetWorkPalette(state.colour, state.final_palette.bytes());
    // Dithering picks among the colours made only: the entries past them
    // are black fillers that the frames must not use.
    state.colours_used = state.colour.colours;
    if (settings.dither != DitherKind::kNone)
      buildNearestRemap(state, settings, state.colours_used);
  }
  if (hasBackground) {
    progress(settings, "Remapping background colors...\n");
    remapBackground(state, settings);
  }
  return true;
}

void start(PipelineState& state, const RunSettings& settings, const InputList& inputs) {
  ChooseAnimationFormat(state.writer, settings.output_name);
  state.last_frame_index = static_cast<int>(inputs.input_files.size()) - 1;
  if (state.worker_threads <= 0) state.worker_threads = platform::usableCpus();
  state.quantize = settings.quantize;
  if (hasPaletteFile(settings)) {
    if (!settings.quiet)
      std::printf("Generating inverse palette from %s...\n", settings.input_palette.c_str());
    if (InvRGBMap(state.colour, settings.input_palette.c_str(), helperThreads(state)) !=
        InvRGBMapResult::kOk)
      Fatal("InvRGBMap failure");
    GetWorkPalette(state.colour, state.final_palette.bytes());
    state.quantize = true;
    if (settings.best || settings.dither != DitherKind::kNone)
      buildNearestRemap(state, settings, kPaletteEntries);
  }
  const auto& names = inputs.input_files;
  if (std::all_of(names.begin(), names.end(), hasTgaName)) state.quantize = true;
  // Every input is probed before the first pass, so that a GIF listed before
  // a true-colour TGA is not written once in pass 1 and again in pass 2.
  // A file no probe recognises is left for its load to report.
  for (std::size_t i = 0; i < names.size() && !state.quantize; ++i) {
    ImageFile image(names[i]);
    Palette aside;
    if (tryProbe(image, aside) && isTrueColour(image)) state.quantize = true;
  }
  if (state.quantize && !settings.quiet && !hasPaletteFile(settings)) {
    std::printf("Sampling %d%% of images%s...\n", settings.sample_palettes,
                settings.sample_palettes == kAllSampled ? "" : " (random)");
  }
  if (!settings.background_file.empty()) loadBackground(state, settings);
  // A malformed item or a missing "@" file draws nothing; the run goes on.
  for (const std::string& entry : settings.text_items) {
    ReadTextItems(entry, state.text_items.emplace_back());
  }
}

void finish(PipelineState& state, const RunSettings& settings, const InputList& inputs) {
  if (state.quantize &&
      ResaveAnimationPalette(state.writer, state.final_palette) != ResaveResult::kOk)
    Fatal("unable to resave palette");
  platform::PendingSave palette;
  if (!settings.output_palette.empty()) {
    if (!settings.quiet)
      std::printf("Saving final palette in %s...\n", settings.output_palette.c_str());
    const PaletteFileResult result =
        BeginPaletteSave(palette, settings.output_palette, state.final_palette);
    if (result == PaletteFileResult::kCannotCreate)
      Fatal("error creating %s", settings.output_palette.c_str());
    if (result != PaletteFileResult::kOk) Fatal("error saving palette");
  }
  // The animation and the palette are renamed together, once both are whole:
  // a failed run leaves every earlier file as it was.
  const CompanionSave companion{&palette, settings.output_palette};
  const int inputCount = static_cast<int>(inputs.input_files.size());
  FinishAnimation(state.writer, settings.ping ? 2 * inputCount - 2 : inputCount, companion);
  progress(settings, "Done!\n");
}

}  // namespace

void CompositeBackground(std::uint8_t* frame, int frameWidth, int frameHeight,
                         const std::uint8_t* background, int backgroundWidth, int backgroundHeight,
                         const Palette& palette, const BackgroundThresholds& thresholds) {
  // Which indices are transparent is a property of the palette alone.
  bool transparent[kPaletteEntries];
  for (int i = 0; i < kPaletteEntries; ++i) {
    const Rgb& entry = palette.entries[static_cast<std::size_t>(i)];
    transparent[i] = entry.red <= thresholds.red && entry.green <= thresholds.green &&
                     entry.blue <= thresholds.blue;
  }
  const int columns = std::min(frameWidth, backgroundWidth);
  const int rows = std::min(frameHeight, backgroundHeight);
  for (int y = 0; y < rows; ++y) {
    std::uint8_t* line = frame + static_cast<std::size_t>(y) * static_cast<std::size_t>(frameWidth);
    const std::uint8_t* under =
        background + static_cast<std::size_t>(y) * static_cast<std::size_t>(backgroundWidth);
    for (int x = 0; x < columns; ++x) {
      if (transparent[line[x]]) line[x] = under[x];
    }
  }
}

int RunBuild(PipelineState& state, const RunSettings& settings, const InputList& inputs) {
  // The writer keeps the animation in a temporary until it is finished and
  // removes it when a fatal stop passes, so a failed run leaves an earlier
  // file whole.
  start(state, settings, inputs);
  do {
    runPass(state, settings, inputs);
  } while (endPass(state, settings));
  finish(state, settings, inputs);
  TrackedCloseAll();
  TrackedFreeAll();
  return 0;
}

int RunBuild(const RunSettings& settings, const InputList& inputs) {
  auto state = std::make_unique<PipelineState>();
  return RunBuild(*state, settings, inputs);
}

}  // namespace flc
