/*
 * Sends each output operation to the FLC or the GIF writer held in the variant.
 * ChooseAnimationFormat settles which one is held, and the later calls dispatch on it, by
 * std::visit where both formats have a matching function and by holds_alternative where they
 * differ. The choice has to come before StartAnimation, because the started file's state lives
 * inside the held writer.
 */
#include "framlet/writers/animation_writer.h"

#include <algorithm>

namespace flc {

namespace {

// std::visit over one lambda per format.
template <class... Formats>
struct ByFormat : Formats... {
  using Formats::operator()...;
};
// Lets ByFormat{...} deduce its bases from the lambdas, whose types have no names to write out.
template <class... Formats>
ByFormat(Formats...) -> ByFormat<Formats...>;

}  // namespace

void ChooseAnimationFormat(AnimationWriter& writer, const std::string& name) {
  if (IsGifName(name)) {
    // emplace destroys the writer held so far, and ~FlcWriter abandons its save, so choosing again
    // after the start would drop the file in progress.
    writer.format.emplace<GifWriter>();
  } else {
    writer.format.emplace<FlcWriter>();
  }
}

void StartAnimation(AnimationWriter& writer, const AnimationHeader& header) {
  std::visit(ByFormat{[&](FlcWriter& flc) { StartFlc(flc, header); },
                      [&](GifWriter& gif) { StartGif(gif, header); }},
             writer.format);
}

void WriteAnimationFrame(AnimationWriter& writer, const FrameSource& frame) {
  std::visit(ByFormat{[&](FlcWriter& flc) { WriteFlcFrame(flc, frame); },
                      [&](GifWriter& gif) { WriteGifFrame(gif, frame); }},
             writer.format);
}

ResaveResult ResaveAnimationPalette(AnimationWriter& writer, const Palette& palette) {
  return std::visit(ByFormat{[&](FlcWriter& flc) { return ResavePalette(flc, palette); },
                             [&](GifWriter& gif) { return ResaveGifPalette(gif, palette); }},
                    writer.format);
}

// Only the FLC takes `frames`: FinishFlc adds its held frames and stores the sum in the header.
void FinishAnimation(AnimationWriter& writer, int frames, const CompanionSave& companion) {
  std::visit(ByFormat{[&](FlcWriter& flc) { FinishFlc(flc, frames, companion); },
                      [&](GifWriter& gif) { FinishGif(gif, companion); }},
             writer.format);
}

std::size_t AnimationEncoderBufferSize(const AnimationWriter& writer, int width, int height) {
  // The GIF encoder keeps buffers of its own, grown to what a frame takes.
  return std::holds_alternative<FlcWriter>(writer.format) ? FlcEncoderBufferSize(width, height) : 0;
}

std::uint64_t AnimationEncoderBytes(const AnimationWriter& writer, int width, int height) {
  return std::holds_alternative<FlcWriter>(writer.format) ? FlcEncoderBufferSize(width, height)
                                                          : GifEncoderBytes(width, height);
}

bool AnimationHoldsRingFrame(const AnimationWriter& writer) {
  return std::holds_alternative<FlcWriter>(writer.format);
}

AheadEncoder AnimationAheadEncoder(const AnimationWriter& writer, const AnimationHeader& header) {
  const int width = header.width;
  const int height = header.height;
  if (std::holds_alternative<GifWriter>(writer.format)) {
    // Captured by value, so the encoder depends on neither `writer` nor `header` after the return.
    return [width, height, table = GifTableEntries(header.palette_entries)](
               const std::uint8_t* current, const std::uint8_t* previous) {
      std::vector<std::uint8_t> records;
      AppendGifLaterFrame(current, previous, width, height, table, records);
      return records;
    };
  }
  return [width, height](const std::uint8_t* current, const std::uint8_t* previous) {
    // Each worker encodes into a buffer of its own, kept for its frames, and
    // hands on only the bytes the delta takes.
    thread_local std::vector<std::uint8_t> buffer;
    // Never shrinks, so frames of differing sizes can share a thread's buffer. A 4 x 1 frame needs
    // 16 bytes: 2 for the line count, 6 for opening words and 8 for two words.
    buffer.resize(std::max(buffer.size(), FlcEncoderBufferSize(width, height)));
    const std::size_t length = EncodeDeltaFlc(current, previous, width, height, buffer.data());
    // An unchanged frame has length 0 and gives an empty vector, which writeLaterFrame turns into
    // a bare frame header.
    return std::vector<std::uint8_t>(buffer.begin(),
                                     buffer.begin() + static_cast<std::ptrdiff_t>(length));
  };
}

}  // namespace flc
