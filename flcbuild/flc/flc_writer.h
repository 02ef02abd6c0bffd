// framlet's FLC writer: the first frame as the palette and a run-length
// image, every later frame as a line-by-line delta against the frame before
// (the ring frame included), then the final header.  The file is written
// to a temporary beside the target and renamed over it only when finished,
// so a failed run never replaces a good animation with a broken one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "flcbuild/flc/flc_format.h"
#include "flcbuild/front/run_settings.h"
#include "flcbuild/imaging/tv_reduction.h"
#include "platform/files.h"

namespace flc {

// What the pipeline lends the writer for one frame.
struct FlcFrameSource {
  const std::uint8_t* current = nullptr;   // width x height indices, top row first
  const std::uint8_t* previous = nullptr;  // the frame written before (unused for the first)
  int width = 0;
  int height = 0;
  // 768 bytes.  At the first frame a TV type reduces it in place, so the
  // pipeline's copy is the palette the animation really has.
  std::uint8_t* final_palette = nullptr;
  int frames_written = 0;  // this frame counted: 1 is the first frame
  std::uint8_t* encoder_buffer = nullptr;
  std::size_t encoder_buffer_size = 0;  // at least FlcEncoderBufferSize(width, height)
  bool ring_frame = false;  // the first image again, closing the loop
};

// The writer's state for a run.  Plain and fresh per run; the pipeline owns
// one and passes it to every call.
struct FlcWriter {
  platform::PendingSave save;
  bool open = false;
  std::string name;  // the animation as the user named it, for messages
  // The file stops with a fatal error rather than grow past this; only a
  // test sets it lower than the format's own limit.
  std::uint64_t max_file_bytes = kMaxFlcFileBytes;
  std::uint8_t header[FlcHeader::kSize] = {};  // as it will be written by FinishFlc
  std::uint64_t position = 0;                  // file position: bytes written so far
  std::uint64_t palette_position = 0;          // first frame's palette bytes, for ResavePalette
  TVReduction tv;
};

// Room the encoders need for one frame of any size, a 1-pixel-wide one
// included (each pixel can cost two bytes, plus each line's opening words).
std::size_t FlcEncoderBufferSize(int width, int height);

// BYTE_RUN data of a whole frame (every line, top to bottom); returns its length.
std::size_t EncodeByteRun(const std::uint8_t* frame, int width, int height, std::uint8_t* out);

// DELTA_FLC data: the 2-byte count of encoded lines, then the lines.
// Returns its length, or 0 when nothing changed.
std::size_t EncodeDeltaFlc(const std::uint8_t* current, const std::uint8_t* previous, int width,
                           int height, std::uint8_t* out);

// Creates the file (fatal "unable to create %s") and, when a TV type is set,
// puts the TV defaults into `settings`, reports them and reduces
// `final_palette` in place (fatal "bad TV parameters").  The pipeline calls
// it before the first frame's text is drawn, so the text's brightest entry
// is looked up in the palette the animation really has; the first frame's
// write calls it when nobody has.  Does nothing once the file is open.
void StartFlc(FlcWriter& writer, RunSettings& settings, int width, int height,
              std::uint8_t* final_palette);

// Writes one frame in animation order; the first call starts the file
// (StartFlc) unless that was done already.  Every short write is fatal
// "write failure on %s", and a frame that would take the file past
// max_file_bytes is fatal too.
// Returns 0.
int WriteFlcFrame(FlcWriter& writer, RunSettings& settings, const FlcFrameSource& frame);

// What the first frame does when a TV type is set: puts the TV defaults into
// `settings`, reports them unless quiet, and reduces the 768-byte `palette`
// in place (fatal "bad TV parameters").
void ReducePaletteForTV(TVReduction& tv, RunSettings& settings, std::uint8_t* palette);

// Rewrites the first frame's palette with `final_palette` as it now stands.
// 0 on success, 1 when the seek fails (or no file is open), 2 when the 768
// bytes cannot be written.
int ResavePalette(FlcWriter& writer, const std::uint8_t* final_palette);

// Writes the final header (frames: input_count, or 2 x input_count - 2 with
// ping-pong) and renames the finished file over `output_flc`, together with
// `companion` when it holds a save (the run's palette file, `output_palette`):
// both are complete before either is renamed, so a failure leaves every
// earlier file as it was.  Without an opened file only the companion is
// committed.  A failure is fatal "write failure on %s", naming the file.
void FinishFlc(FlcWriter& writer, const RunSettings& settings, int input_count,
               platform::PendingSave* companion = nullptr);

// Removes the unfinished file; what a fatal error does through the cleanup
// hook.  Safe on a writer that is finished or never opened.
void AbandonFlc(FlcWriter& writer);

}  // namespace flc
