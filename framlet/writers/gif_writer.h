// framlet's GIF writer: the same animation as the FLC, for viewers that show
// nothing else.  One GIF89a file with a global colour table (the FLC's
// palette, as many entries as the frames use), an application extension
// that loops forever, and every frame of the FLC but its ring frame, each
// behind a graphic control extension with its delay.  A later frame carries
// only the rectangle that changed, drawn over the frame before, with the
// pixels that did not change inside it as a transparent index or as their
// own, whichever makes the LZW strings longer, so that their runs cost
// little.  Like the FLC, the file is written to a
// temporary beside the target and renamed over it only when finished.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framlet/core/palette.h"
#include "framlet/writers/animation_output.h"
#include "platform/files.h"

namespace flc {

// True for an output name ending in ".gif", in any case.
bool IsGifName(const std::string& name);

// The shortest delay a GIF gives, in hundredths of a second: browsers play
// anything shorter at a tenth of a second.
constexpr int kShortestGifDelay = 2;

// The delay of `delay_ms` in the GIF's hundredths of a second: rounded to
// the nearest, at least kShortestGifDelay and at most what the 16-bit field
// holds.
int GifDelayHundredths(std::int32_t delay_ms);

// Entries of the global colour table for a palette of `palette_entries`:
// the power of two that holds them (2 at least, 256 at most).
int GifTableEntries(int palette_entries);

struct GifRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The smallest rectangle holding every pixel where `current` and `previous`
// (width x height each) differ; the top-left pixel alone when none does.
GifRect ChangedRectangle(const std::uint8_t* current, const std::uint8_t* previous, int width,
                         int height);

// Appends the table-based image data of `rect` within `frame` (rows
// `frame_width` apart): the minimum code size that holds its indices, the
// LZW codes in data sub-blocks, the empty sub-block that ends them.
void EncodeGifImageData(const std::uint8_t* frame, int frame_width, const GifRect& rect,
                        std::vector<std::uint8_t>& out);

// A later frame's records as WriteGifFrame writes them: its graphic control
// and the rectangle where it differs from `previous`, for a colour table of
// `table_entries`.  Made ahead, they go to WriteGifFrame as the frame's
// `delta`, which sets their delay.  Nothing is appended for a frame that
// uses an index beyond the table: WriteGifFrame gives it a table of its own.
void AppendGifLaterFrame(const std::uint8_t* current, const std::uint8_t* previous, int width,
                         int height, int table_entries, std::vector<std::uint8_t>& out);

// The most the encoder holds for one frame of width x height: the frame's
// records, for a frame whose every pixel changed, and what the encoding
// thread keeps for it.
std::uint64_t GifEncoderBytes(int width, int height);

// The writer's state for a run, fresh per run like the FLC writer's, and
// like it removing its temporary when left unfinished.
struct GifWriter {
  GifWriter() = default;
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;
  ~GifWriter();

  platform::PendingSave save;
  bool open = false;
  AnimationHeader header;  // its name for the failure messages
  int table_entries = kPaletteEntries;
  std::vector<std::uint8_t> bytes;  // one frame's records, built then written at once
};

// Creates the file (fatal "unable to create %s"); the header, the colour
// table and the loop extension go out with the first frame, whose palette
// is the table.  A delay shorter than a GIF plays is raised, with a warning
// that says why.  Does nothing once the file is open.
void StartGif(GifWriter& writer, const AnimationHeader& header);

// Writes one frame in the FLC's writing order into a started file; the ring
// frame writes nothing.  A short write is fatal "write failure on %s".
void WriteGifFrame(GifWriter& writer, const FrameSource& frame);

// Rewrites the global colour table with `palette`, as ResavePalette does.
ResaveResult ResaveGifPalette(GifWriter& writer, const Palette& palette);

// Writes the trailer and renames the finished file over the target, together
// with the companion as FinishFlc does.  Without an opened file only the
// companion is committed; a failure is fatal "write failure on %s".
void FinishGif(GifWriter& writer, const CompanionSave& companion = {});

// Removes the unfinished file; safe on a writer finished or never opened.
void AbandonGif(GifWriter& writer);

}  // namespace flc
