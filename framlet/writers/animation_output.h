// What both animation formats share: the header parameters a writer is
// started with, the frame the pipeline lends it, the palette rewrite of a
// quantized run and the commit that renames the finished file together with
// its companion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framlet/core/palette.h"
#include "platform/files.h"

namespace flc {

// What the header of an animation says: given when it is started.
struct AnimationHeader {
  std::string name;  // the animation as the user named it, for the file and messages
  int width = 0;
  int height = 0;
  std::int32_t delay = 0;  // milliseconds between frames
  // Every index a frame uses is below this: the quantizer's colours, or the
  // whole palette.  A GIF's colour table and codes fit it.
  int palette_entries = kPaletteEntries;
  // An FLC frame may be a whole byte-run image where that is smaller than
  // its line delta (--best); off, every later frame is a delta.
  bool byte_run_when_smaller = false;
};

// What the pipeline lends the writer for one frame.
struct FrameSource {
  const std::uint8_t* current = nullptr;   // width x height indices, top row first
  const std::uint8_t* previous = nullptr;  // the frame written before (unused for the first)
  int width = 0;
  int height = 0;
  const Palette* palette = nullptr;  // the animation's, finished before the first frame
  int frames_written = 0;            // this frame counted: 1 is the first frame
  std::uint8_t* encoder_buffer = nullptr;
  std::size_t encoder_buffer_size = 0;  // at least what the writer asks for (FLC only)
  bool ring_frame = false;              // the first image again, closing the loop
  // How long the frame stays on screen, in milliseconds, when it is held
  // longer (or shorter) than the header's delay; 0 for the delay.
  std::int32_t shown_ms = 0;
  // A later frame's data made ahead by the writer's own ahead encoder, or
  // null to have it encoded here.
  const std::vector<std::uint8_t>* delta = nullptr;
};

enum class ResaveResult { kOk, kSeekFailed, kWriteFailed };

// A companion file committed with the animation: the run's palette file.
struct CompanionSave {
  platform::PendingSave* save = nullptr;
  std::string name;  // for the failure message
};

// `bytes` bytes of the palette at `position` of an open animation
// rewritten, and the stream back at its end: the resave of either writer.
ResaveResult RewritePaletteAt(std::FILE* stream, std::uint64_t position, const Palette& palette,
                              std::size_t bytes = kPaletteBytes);

// Renames the finished animation (null when it was never opened) over its
// target together with the companion, both complete before either is
// renamed; a failure is fatal "write failure on %s", naming the file.
void CommitAnimation(platform::PendingSave* animation, const std::string& name,
                     const CompanionSave& companion);

}  // namespace flc
