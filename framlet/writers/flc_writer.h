// framlet's FLC writer: the first frame as the palette and a run-length
// image, every later frame as a line-by-line delta against the frame before
// (the ring frame included), then the final header.  The file is written
// to a temporary beside the target and renamed over it only when finished,
// so a failed run never replaces a good animation with a broken one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framlet/core/palette.h"
#include "framlet/writers/animation_output.h"
#include "framlet/writers/flc_format.h"
#include "platform/files.h"

namespace flc {

// The writer's state for a run, fresh per run; the pipeline owns one and
// passes it to every call.  A writer left unfinished, however the run ends
// (a fatal error's stop passing through), removes its temporary.
struct FlcWriter {
  FlcWriter() = default;
  FlcWriter(const FlcWriter&) = delete;
  FlcWriter& operator=(const FlcWriter&) = delete;
  ~FlcWriter();

  platform::PendingSave save;
  bool open = false;
  std::string name;  // the animation as the user named it, for messages
  // The file stops with a fatal error rather than grow past this; only a
  // test sets it lower than the format's own limit.
  std::uint64_t max_file_bytes = kMaxFlcFileBytes;
  std::uint8_t header[FlcHeader::kSize] = {};  // as it will be written by FinishFlc
  std::uint64_t position = 0;                  // file position: bytes written so far
  std::uint64_t palette_position = 0;          // first frame's palette bytes, for ResavePalette
  // --best: a later frame goes as a whole BYTE_RUN image when that is
  // smaller than its DELTA_FLC; `byte_run` is where it is encoded.
  bool byte_run_when_smaller = false;
  std::vector<std::uint8_t> byte_run;
  std::int32_t delay = 0;      // the header's, in milliseconds
  int held_frames = 0;         // empty frames written to hold one longer, counted by FinishFlc
  bool second_placed = false;  // the header's offset of the second frame is set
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

// Creates the file (fatal "unable to create %s") and writes the provisional
// header.  Does nothing once the file is open.
void StartFlc(FlcWriter& writer, const AnimationHeader& header);

// Writes one frame in animation order into a started file; a frame shown
// longer than the delay is followed by empty frames for the rest of its
// time, rounded to whole delays.  Every short
// write is fatal "write failure on %s", and a frame that would take the file
// past max_file_bytes is fatal too.
void WriteFlcFrame(FlcWriter& writer, const FrameSource& frame);

// Rewrites the first frame's palette with `palette`.  kSeekFailed too when
// no file is open.
ResaveResult ResavePalette(FlcWriter& writer, const Palette& palette);

// Writes the final header with `frames` (and the frames that held one
// longer) and renames the finished file over
// its target, together with the companion when it holds a save: both are
// complete before either is renamed, so a failure leaves every earlier file
// as it was.  Without an opened file only the companion is committed.  A
// failure is fatal "write failure on %s", naming the file.
void FinishFlc(FlcWriter& writer, int frames, const CompanionSave& companion = {});

// Removes the unfinished file.  Safe on a writer that is finished or never
// opened.
void AbandonFlc(FlcWriter& writer);

}  // namespace flc
