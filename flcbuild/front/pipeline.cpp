#include "flcbuild/front/pipeline.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "flcbuild/front/tracked.h"
#include "flcbuild/imaging/gif_reader.h"
#include "flcbuild/imaging/inverse_map.h"
#include "flcbuild/imaging/memory_budget.h"
#include "flcbuild/imaging/palette_file.h"
#include "flcbuild/imaging/remap.h"
#include "flcbuild/imaging/text_overlay.h"
#include "flcbuild/imaging/tga_reader.h"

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

enum class ImageKind { Gif, Tga };

struct Probe {
  ImageKind kind = ImageKind::Gif;
  int width = 0;
  int height = 0;
  int depth = 0;  // TGA pixel depth, or the GIF's colour count
};

bool TryProbe(const std::string& path, Probe& probe) {
  // The content decides, never the name: a GIF probe first, then a TGA one.
  if (GetGIFInfo(path, probe.width, probe.height, probe.depth) == kGifOk) {
    probe.kind = ImageKind::Gif;
    return true;
  }
  if (GetTGAInfo(path, probe.width, probe.height, probe.depth) == kTgaOk) {
    probe.kind = ImageKind::Tga;
    return true;
  }
  return false;
}

bool IsTrueColour(const Probe& probe) {
  return probe.kind == ImageKind::Tga && probe.depth > kHighestPalettedDepth;
}

Probe ProbeImage(const std::string& path) {
  Probe probe;
  if (!TryProbe(path, probe)) Fatal("can't determine file type of %s", path.c_str());
  return probe;
}

void CheckGifColours(const Probe& probe) {
  if (probe.kind == ImageKind::Gif && probe.depth != kGifColours)
    Fatal("only 256 color GIFS supported");
}

std::uint8_t* AllocateChecked(std::uint64_t bytes) {
  if (!FitsInMemory(bytes)) Fatal("out of memory");
  // One byte at least, so an empty image still gets a distinct block.
  void* block = TrackedAlloc(static_cast<std::size_t>(std::max<std::uint64_t>(bytes, 1)), false);
  if (!block) Fatal("out of memory");
  return static_cast<std::uint8_t*>(block);
}

// Loads the probed image into `pixels` (capacity bytes) and its palette.
void LoadProbed(const Probe& probe, const std::string& path, std::uint8_t* pixels,
                std::uint64_t capacity, std::uint8_t* palette) {
  int width = 0;
  int height = 0;
  if (probe.kind == ImageKind::Tga) {
    if (LoadTGA(path, pixels, width, height, palette, capacity) != kTgaOk) Fatal("LoadTGA failure");
  } else {
    if (LoadGIF(path, pixels, width, height, palette, capacity) != kGifOk) Fatal("LoadGIF failure");
  }
}

// Case-sensitive: ".Tga" does not count.
bool HasTgaName(const std::string& name) {
  return name.find(".TGA") != std::string::npos || name.find(".tga") != std::string::npos;
}

bool HasPaletteFile(const RunSettings& settings) { return !settings.input_palette.empty(); }

// Tested at every visit: a true-colour frame can turn quantizing on in pass 1.
bool IsSamplingPass(const PipelineState& state, const RunSettings& settings) {
  return settings.quantize && state.pass == 1 && !HasPaletteFile(settings);
}

// A header is refused before anything is allocated when it declares far
// more pixels than its file could encode, or when `bytes`, everything the
// frame will need at once, would not leave the machine room.
void CheckFrameCost(const Probe& probe, const std::string& path, std::uint64_t bytes) {
  const std::uint64_t pixels = FrameBytes(probe.width, probe.height, 1);
  const std::uint64_t most = probe.kind == ImageKind::Tga ? TgaMostPixels(path) : GifMostPixels(path);
  if (!DeclaredSizeIsBelievable(pixels, most) || !FitsInMemory(bytes)) Fatal("out of memory");
}

void AllocateFrameBuffers(PipelineState& state, const Probe& probe, const std::string& path) {
  const std::uint64_t frameBytes = FrameBytes(state.width, state.height, 1);
  state.encoder_buffer_size = FlcEncoderBufferSize(state.width, state.height);
  const std::uint64_t trueColourBytes =
      IsTrueColour(probe) ? FrameBytes(state.width, state.height, kTrueColourBytes) : 0;
  CheckFrameCost(probe, path, 2 * frameBytes + state.encoder_buffer_size + trueColourBytes);
  state.current_frame = AllocateChecked(frameBytes);
  state.previous_frame = AllocateChecked(frameBytes);
  state.encoder_buffer = AllocateChecked(state.encoder_buffer_size);
}

// Returns true for a true-colour frame, which lands in state.true_colour
// instead of state.current_frame.
bool LoadFrame(PipelineState& state, RunSettings& settings, const std::string& path) {
  if (!settings.quiet) std::printf("Loading %s...", path.c_str());
  // A GIF holding no image leaves the size as it was: the frame size so far,
  // or none (-1) at the first frame.
  Probe probe;
  probe.width = state.current_frame ? state.width : kNoSize;
  probe.height = state.current_frame ? state.height : kNoSize;
  if (!TryProbe(path, probe)) Fatal("can't determine file type of %s", path.c_str());
  if (probe.width == kNoSize) Fatal("no image in %s", path.c_str());
  if (!settings.quiet) std::printf("%dx%dx%d\n", probe.width, probe.height, probe.depth);
  CheckGifColours(probe);
  if (probe.width == 0 || probe.height == 0) {
    Fatal("%s is %dx%d: a frame needs at least one pixel", path.c_str(), probe.width, probe.height);
  }
  if (!state.current_frame) {
    // The first frame fixes the size; every later one must match it.
    state.width = probe.width;
    state.height = probe.height;
    AllocateFrameBuffers(state, probe, path);
  } else if (probe.width != state.width || probe.height != state.height) {
    Fatal("frames must all be the same size");
  }
  if (IsTrueColour(probe)) {
    const std::uint64_t trueColourBytes = FrameBytes(state.width, state.height, kTrueColourBytes);
    if (!state.true_colour) state.true_colour = AllocateChecked(trueColourBytes);
    LoadProbed(probe, path, state.true_colour, trueColourBytes, state.frame_palette);
    settings.quantize = true;
    return true;
  }
  LoadProbed(probe, path, state.current_frame, FrameBytes(state.width, state.height, 1),
             state.frame_palette);
  return false;
}

void DrawTextItems(PipelineState& state, RunSettings& settings) {
  // The TV reduction can change which entry is brightest: it happens first,
  // so the first frame's text has the colour of every later frame's.
  if (state.frames_written == 1) {
    if (IsGifName(settings.output_flc)) {
      StartGif(state.gif_writer, settings, state.width, state.height, state.final_palette);
    } else {
      StartFlc(state.writer, settings, state.width, state.height, state.final_palette);
    }
  }
  for (const std::string& item : settings.text_items) {
    // A malformed item or a missing "@" file draws nothing; the run goes on.
    DrawTextItem(item.c_str(), state.current_frame, state.width, state.height,
                 state.final_palette, state.frame_index);
  }
}

void WriteFrame(PipelineState& state, RunSettings& settings) {
  FlcFrameSource source;
  source.current = state.current_frame;
  source.previous = state.previous_frame;
  source.width = state.width;
  source.height = state.height;
  source.final_palette = state.final_palette;
  source.frames_written = state.frames_written;
  source.encoder_buffer = state.encoder_buffer;
  source.encoder_buffer_size = state.encoder_buffer_size;
  source.ring_frame = state.ring_step;
  if (IsGifName(settings.output_flc)) {
    WriteGifFrame(state.gif_writer, settings, source);
  } else {
    WriteFlcFrame(state.writer, settings, source);
  }
  std::swap(state.current_frame, state.previous_frame);
}

void Progress(const RunSettings& settings, const char* message) {
  if (!settings.quiet) std::fputs(message, stdout);
}

void ProcessTrueColourFrame(PipelineState& state, RunSettings& settings) {
  if (state.pass == 1 && !HasPaletteFile(settings)) {
    Progress(settings, "Scanning colors...\n");
    ScanRGBImage(state.colour, state.true_colour, state.width, state.height, kTrueColourDepth);
    return;
  }
  Progress(settings, "Remapping colors...\n");
  if (HasPaletteFile(settings)) {
    InvRemapRGBImage(state.colour, state.true_colour, state.width, state.height,
                     kTrueColourDepth, state.current_frame);
  } else {
    RemapRGBImage(state.colour, state.true_colour, state.width, state.height, kTrueColourDepth,
                  state.current_frame);
  }
  ++state.frames_written;
  const Background& background = state.background;
  if (background.remapped) {
    const BackgroundThresholds thresholds{settings.red_threshold, settings.green_threshold,
                                          settings.blue_threshold};
    CompositeBackground(state.current_frame, state.width, state.height, background.pixels,
                        background.width, background.height, state.final_palette, thresholds);
  }
  DrawTextItems(state, settings);
  WriteFrame(state, settings);
}

void ProcessPalettedFrame(PipelineState& state, RunSettings& settings) {
  if (IsSamplingPass(state, settings)) {
    Progress(settings, "Scanning colors...\n");
    ScanPalettedImage(state.colour, state.current_frame, state.width, state.height,
                      state.frame_palette);
    return;
  }
  if (!settings.quantize) {
    if (state.frames_written == 0) {
      std::memcpy(state.final_palette, state.frame_palette, kRgbPaletteBytes);
      std::memcpy(state.first_palette, state.frame_palette, kRgbPaletteBytes);
    } else if (std::memcmp(state.frame_palette, state.first_palette, kRgbPaletteBytes) != 0) {
      // The frame keeps its own pixel values, shown in the first frame's colours.
      Warning("palette differs from first frame (try -k switch)");
    }
  }
  ++state.frames_written;
  if (settings.quantize && !HasPaletteFile(settings)) {
    Progress(settings, "Remapping colors...\n");
    RemapPalettedImage(state.colour, state.current_frame, state.width, state.height,
                       state.frame_palette, state.current_frame);
  } else if (HasPaletteFile(settings)) {
    Progress(settings, "Remapping colors...\n");
    InvRemapPalettedImage(state.colour, state.current_frame, state.width, state.height,
                          state.frame_palette, state.current_frame);
  }
  DrawTextItems(state, settings);
  WriteFrame(state, settings);
}

void RunPass(PipelineState& state, RunSettings& settings, const InputList& inputs) {
  const int count = static_cast<int>(inputs.input_files.size());
  state.frame_index = 0;
  state.ring_step = false;
  state.backward = false;
  while (true) {
    if (state.backward && state.frame_index == 0) {
      state.ring_step = true;
    } else if (state.frame_index == count) {
      if (settings.ping) {
        state.frame_index = count - 2;
        state.backward = true;
        if (state.frame_index <= 0) {
          state.frame_index = 0;
          state.ring_step = true;
        }
      } else {
        state.ring_step = true;
        state.frame_index = 0;
      }
    }
    bool visit = true;
    if (IsSamplingPass(state, settings)) {
      // One draw at every visit of a sampling pass, skipped visits included.
      if (ShouldScanFrame(state.colour.random, settings.sample_palettes, state.sampled,
                          state.ring_step, state.backward)) {
        ++state.sampled;
      } else {
        visit = false;
        if (!state.backward) ++state.frame_index;
        else if (state.frame_index > 0) --state.frame_index;
      }
    }
    if (visit) {
      const std::string& path = inputs.input_files[static_cast<std::size_t>(state.frame_index)];
      if (LoadFrame(state, settings, path)) ProcessTrueColourFrame(state, settings);
      else ProcessPalettedFrame(state, settings);
      state.frame_index += state.backward ? -1 : 1;
    }
    if (state.ring_step) return;
  }
}

// The background joins the histogram and is then remapped in place to the
// quantized palette: a true-colour buffer shrinks to its first w × h bytes.
void ScanBackground(PipelineState& state, const RunSettings& settings) {
  Background& background = state.background;
  Progress(settings, "Scanning background colors...\n");
  if (background.true_colour) {
    ScanRGBImage(state.colour, background.pixels, background.width, background.height,
                 kTrueColourDepth);
  } else {
    ScanPalettedImage(state.colour, background.pixels, background.width, background.height,
                      background.palette);
  }
}

void RemapBackground(PipelineState& state, const RunSettings& settings) {
  Background& background = state.background;
  const bool inverse = HasPaletteFile(settings);
  if (background.true_colour) {
    (inverse ? InvRemapRGBImage : RemapRGBImage)(state.colour, background.pixels,
                                                 background.width, background.height,
                                                 kTrueColourDepth, background.pixels);
  } else {
    (inverse ? InvRemapPalettedImage : RemapPalettedImage)(
        state.colour, background.pixels, background.width, background.height,
        background.palette, background.pixels);
  }
  background.remapped = true;
}

// Loaded once at the start with the frames' probes and loaders.  With a
// palette file it is brought to that palette at once; when quantizing it
// waits for the end of the sampling pass.  Without either it is never used:
// only true-colour frames are composed, and those always mean one of the two.
void LoadBackground(PipelineState& state, const RunSettings& settings) {
  Background& background = state.background;
  const std::string& path = settings.background_file;
  const Probe probe = ProbeImage(path);
  CheckGifColours(probe);
  background.width = probe.width;
  background.height = probe.height;
  background.true_colour = IsTrueColour(probe);
  const std::uint64_t bytes =
      FrameBytes(probe.width, probe.height, background.true_colour ? kTrueColourBytes : 1);
  CheckFrameCost(probe, path, bytes);
  background.pixels = AllocateChecked(bytes);
  LoadProbed(probe, path, background.pixels, bytes, background.palette);
  if (HasPaletteFile(settings)) RemapBackground(state, settings);
}

// Returns true when a writing pass follows the sampling pass just ended.
bool EndPass(PipelineState& state, const RunSettings& settings) {
  ++state.pass;
  if (state.pass != 2 || !settings.quantize || HasPaletteFile(settings)) return false;
  const bool hasBackground = !settings.background_file.empty();
  if (hasBackground) ScanBackground(state, settings);
  if (!settings.quiet) std::printf("Quantizing to %d colors...\n", settings.colors);
  // Remapping through a cell table that was never built would read nothing
  // valid; the only way it fails besides memory is a histogram left empty.
  if (QuantizeColors(state.colour, settings.colors) != QUANTIZE_OK) Fatal("out of memory");
  GetWorkPalette(state.colour, state.final_palette);
  if (hasBackground) {
    Progress(settings, "Remapping background colors...\n");
    RemapBackground(state, settings);
  }
  return true;
}

void Start(PipelineState& state, RunSettings& settings, const InputList& inputs) {
  if (HasPaletteFile(settings)) {
    AddDefaultExtension(settings.input_palette, "pal");
    if (!settings.quiet)
      std::printf("Generating inverse palette from %s...\n", settings.input_palette.c_str());
    if (InvRGBMap(state.colour, settings.input_palette.c_str()) != INVMAP_OK)
      Fatal("InvRGBMap failure");
    GetWorkPalette(state.colour, state.final_palette);
    settings.quantize = true;
  }
  const auto& names = inputs.input_files;
  if (std::all_of(names.begin(), names.end(), HasTgaName)) settings.quantize = true;
  // Every input is probed before the first pass, so that a GIF listed before
  // a true-colour TGA is not written once in pass 1 and again in pass 2.
  // A file no probe recognises is left for its load to report.
  for (std::size_t i = 0; i < names.size() && !settings.quantize; ++i) {
    Probe probe;
    if (TryProbe(names[i], probe) && IsTrueColour(probe)) settings.quantize = true;
  }
  if (settings.quantize && !settings.quiet && !HasPaletteFile(settings)) {
    std::printf("Sampling %d%% of images%s...\n", settings.sample_palettes,
                settings.sample_palettes == kAllSampled ? "" : " (random)");
  }
  if (!settings.background_file.empty()) LoadBackground(state, settings);
}

void Finish(PipelineState& state, RunSettings& settings, const InputList& inputs) {
  const bool gif = IsGifName(settings.output_flc);
  if (settings.quantize && (gif ? ResaveGifPalette(state.gif_writer, state.final_palette)
                                : ResavePalette(state.writer, state.final_palette)) != 0)
    Fatal("unable to resave palette");
  platform::PendingSave palette;
  if (!settings.output_palette.empty()) {
    AddDefaultExtension(settings.output_palette, "pal");
    if (!settings.quiet)
      std::printf("Saving final palette in %s...\n", settings.output_palette.c_str());
    const int result = BeginPaletteSave(palette, settings.output_palette, state.final_palette);
    if (result == kPaletteCannotCreate) Fatal("error creating %s", settings.output_palette.c_str());
    if (result != kPaletteOk) Fatal("error saving palette");
  }
  // The animation and the palette are renamed together, once both are whole:
  // a failed run leaves every earlier file as it was.
  if (gif) {
    FinishGif(state.gif_writer, settings, &palette);
  } else {
    FinishFlc(state.writer, settings, static_cast<int>(inputs.input_files.size()), &palette);
  }
  Progress(settings, "Done!\n");
}

}  // namespace

void CompositeBackground(std::uint8_t* frame, int frameWidth, int frameHeight,
                         const std::uint8_t* background, int backgroundWidth,
                         int backgroundHeight, const std::uint8_t* palette,
                         const BackgroundThresholds& thresholds) {
  // Which indices are transparent is a property of the palette alone.
  bool transparent[kPaletteEntries];
  for (int i = 0; i < kPaletteEntries; ++i) {
    const std::uint8_t* entry = palette + 3 * i;
    transparent[i] = entry[0] <= thresholds.red && entry[1] <= thresholds.green &&
                     entry[2] <= thresholds.blue;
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

int RunBuild(PipelineState& state, RunSettings& settings, InputList& inputs) {
  // The writer keeps the animation in a temporary until FinishFlc and hooks
  // its removal into Fatal, so a failed run leaves an earlier file whole.
  Start(state, settings, inputs);
  do {
    RunPass(state, settings, inputs);
  } while (EndPass(state, settings));
  Finish(state, settings, inputs);
  TrackedCloseAll();
  TrackedFreeAll();
  return 0;
}

int RunBuild(RunSettings& settings, InputList& inputs) {
  auto state = std::make_unique<PipelineState>();
  return RunBuild(*state, settings, inputs);
}

}  // namespace flc
