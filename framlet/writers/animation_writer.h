// framlet's output: one animation writer, FLC or GIF, chosen once from the
// output's name.  Everything after the choice goes through the operations
// below, so the pipeline never needs to know which format it writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "framlet/core/palette.h"
#include "framlet/writers/animation_output.h"
#include "framlet/writers/flc_writer.h"
#include "framlet/writers/gif_writer.h"

namespace flc {

struct AnimationWriter {
  // An FLC until the choice says otherwise; a writer that is neither
  // started nor finished removes nothing and commits only the companion.
  std::variant<FlcWriter, GifWriter> format;
};

// Picks the format for `name` (a GIF for a name ending in ".gif", in any
// case; an FLC for every other).  Made once, before the first frame.
void ChooseAnimationFormat(AnimationWriter& writer, const std::string& name);

// Creates the file (fatal "unable to create %s").  Does nothing once started.
void StartAnimation(AnimationWriter& writer, const AnimationHeader& header);

// One frame in the pipeline's writing order (the ring frame last).
void WriteAnimationFrame(AnimationWriter& writer, const FrameSource& frame);

// Rewrites the animation's palette with the quantized one.
ResaveResult ResaveAnimationPalette(AnimationWriter& writer, const Palette& palette);

// Ends the file (`frames` is the header's frame count, the ring frame not
// counted) and renames it over its target together with the companion.
void FinishAnimation(AnimationWriter& writer, int frames, const CompanionSave& companion = {});

// The buffer a frame source lends the writer: this many bytes at least.
std::size_t AnimationEncoderBufferSize(const AnimationWriter& writer, int width, int height);

// Everything the writer may hold for one frame at most, the lent buffer
// included: what a frame's budget counts for it.
std::uint64_t AnimationEncoderBytes(const AnimationWriter& writer, int width, int height);

// A later frame's data made on another thread, exactly as the writer would
// make it itself from `current` and `previous` (width x height indices each);
// handed to WriteAnimationFrame as the frame's `delta`.
using AheadEncoder = std::function<std::vector<std::uint8_t>(const std::uint8_t* current,
                                                             const std::uint8_t* previous)>;
AheadEncoder AnimationAheadEncoder(const AnimationWriter& writer, const AnimationHeader& header);

// Whether the file holds the ring frame (the first image again, closing the
// loop): an FLC does, a GIF loops back to its first frame by itself.
bool AnimationHoldsRingFrame(const AnimationWriter& writer);

}  // namespace flc
