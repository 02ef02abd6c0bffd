#include "framlet/writers/flc_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/framlet/writers/flc_test_support.h"
#include "tests/support/test_support.h"

namespace {

using flc_test::Animation;
using flc_test::Bytes;
using flc_test::greyPalette;
using flc_test::le16;
using flc_test::le32;
using flc_test::writeAnimation;
using testing_support::readBytes;
using testing_support::TempDir;

Bytes byteRun(const Bytes& line) {
  Bytes out(flc::FlcEncoderBufferSize(static_cast<int>(line.size()), 1));
  out.resize(flc::EncodeByteRun(line.data(), static_cast<int>(line.size()), 1, out.data()));
  return out;
}

Bytes repeated(std::size_t count, std::uint8_t value) { return Bytes(count, value); }
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes counting(int count) {
  Bytes b;
  for (int k = 0; k < count; ++k) b.push_back(static_cast<std::uint8_t>(k));
  return b;
}

struct ByteRunCase {
  const char* name;
  Bytes line;
  Bytes expected;
};

Bytes literalOfCounting(int from, int count) {
  Bytes b{static_cast<std::uint8_t>(-count)};
  for (int k = from; k < from + count; ++k) b.push_back(static_cast<std::uint8_t>(k));
  return b;
}

std::vector<ByteRunCase> byteRunCases() {
  return {
      // count byte 2, a run of three 5s, a literal of one 7
      {"FiveFiveFiveSeven", {5, 5, 5, 7}, {2, 3, 5, 255, 7}},
      {"ThreeHundredEqual", repeated(300, 9), {3, 127, 9, 127, 9, 46, 9}},
      // the run's leftover pixel goes into a literal with the new one
      {"RunOf128ThenDifferent", concat(repeated(128, 4), {6}), {2, 127, 4, 254, 4, 6}},
      {"OnePixel", {42}, {1, 255, 42}},
      {"TwoEqualAreARun", {8, 8}, {1, 2, 8}},
      {"RunBetweenLiterals", {1, 2, 2, 3}, {3, 255, 1, 2, 2, 255, 3}},
      // 200 different pixels: literals of 127 and 73
      {"LongLiteral", counting(200),
       concat(concat({2}, literalOfCounting(0, 127)), literalOfCounting(127, 73))},
      // a run of 255 = 127 + 127 + 1: the single leftover joins the literal
      {"RunOf255ThenDifferent",
       concat(repeated(255, 3), {1, 2}),
       {3, 127, 3, 127, 3, 253, 3, 1, 2}},
      // at the end of the line a remainder of 1 is a one-pixel literal
      {"RunOf128AtTheEnd", repeated(128, 7), {2, 127, 7, 255, 7}},
  };
}

class ByteRunTest : public ::testing::TestWithParam<ByteRunCase> {};

TEST_P(ByteRunTest, EncodesTheLine) { EXPECT_EQ(byteRun(GetParam().line), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Lines, ByteRunTest, ::testing::ValuesIn(byteRunCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ByteRun, EveryLineHasItsOwnPacketCount) {
  const Bytes frame = {1, 1, 1, 2, 2, 2};  // 3 x 2
  Bytes out(flc::FlcEncoderBufferSize(3, 2));
  out.resize(flc::EncodeByteRun(frame.data(), 3, 2, out.data()));
  EXPECT_EQ(out, (Bytes{1, 3, 1, 1, 3, 2}));
}

// ---- DELTA_FLC ----

struct Change {
  int x, y;
  std::uint8_t value;
};

// The previous frame holds pixel pair k as the word (k, k), so a copied
// unchanged word shows which one it was.
Bytes pairPattern(int width, int height) {
  Bytes frame(static_cast<std::size_t>(width * height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      frame[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(x / 2);
  }
  return frame;
}

Bytes delta(int width, int height, const std::vector<Change>& changes) {
  const Bytes previous = pairPattern(width, height);
  Bytes current = previous;
  for (const Change& c : changes) current[static_cast<std::size_t>(c.y * width + c.x)] = c.value;
  Bytes out(flc::FlcEncoderBufferSize(width, height));
  out.resize(flc::EncodeDeltaFlc(current.data(), previous.data(), width, height, out.data()));
  return out;
}

std::vector<Change> row(int from, const Bytes& values, std::vector<Change> more = {}) {
  std::vector<Change> changes;
  for (std::size_t k = 0; k < values.size(); ++k)
    changes.push_back({from + static_cast<int>(k), 0, values[k]});
  changes.insert(changes.end(), more.begin(), more.end());
  return changes;
}

struct DeltaCase {
  const char* name;
  int width, height;
  std::vector<Change> changes;
  Bytes expected;  // the line count word first
};

// 300 changed words, each different from the one before: literals 127, 127, 46.
DeltaCase longLiteral() {
  DeltaCase c{"LongLiteral", 600, 1, {}, {1, 0, 3, 0}};
  for (int k = 0; k < 300; ++k) {
    c.changes.push_back({2 * k, 0, static_cast<std::uint8_t>(k + 1)});
    c.changes.push_back({2 * k + 1, 0, 77});
  }
  int word = 0;
  for (const int count : {127, 127, 46}) {
    c.expected.push_back(0);
    c.expected.push_back(static_cast<std::uint8_t>(count));
    for (int k = 0; k < count; ++k, ++word) {
      c.expected.push_back(static_cast<std::uint8_t>(word + 1));
      c.expected.push_back(77);
    }
  }
  return c;
}

std::vector<DeltaCase> deltaCases() {
  return {
      {"NoChange", 8, 4, {}, {}},
      // skip byte 150 (75 words), a repeat of one word 0x0101
      {"TwoPixelsAt150", 200, 1, {{150, 0, 1}, {151, 0, 1}}, {1, 0, 1, 0, 150, 255, 1, 1}},
      // the line-skip word -5
      {"OnlyLine5", 4, 8, {{0, 5, 3}}, {1, 0, 0xFB, 0xFF, 1, 0, 0, 255, 3, 0}},
      // the last-byte word 0x8007 and a packet count of 0
      {"OddWidthLastPixel", 5, 1, {{4, 0, 7}}, {1, 0, 0x07, 0x80, 0, 0}},
      // both opening words, then the packet count and the packets
      {"SkippedLinesAndLastPixel",
       5,
       3,
       {{4, 2, 9}, {0, 2, 1}},
       {1, 0, 0xFE, 0xFF, 0x09, 0x80, 1, 0, 0, 255, 1, 0}},
      // two lines, the second directly after the first: no line-skip word
      {"ConsecutiveLines",
       2,
       3,
       {{0, 1, 9}, {0, 2, 9}},
       {2, 0, 0xFF, 0xFF, 1, 0, 0, 255, 9, 0, 1, 0, 0, 255, 9, 0}},
      // two different changed words: one literal of two
      {"LiteralOfTwo", 4, 1, {{0, 0, 1}, {2, 0, 2}}, {1, 0, 1, 0, 0, 2, 1, 0, 2, 1}},
      // a, b, b, c: literal [a], repeat 2 of b, repeat 1 of c
      {"RepeatBetween",
       8,
       1,
       row(0, {1, 0, 2, 0, 2, 0, 3, 0}),
       {1, 0, 3, 0, 0, 1, 1, 0, 0, 254, 2, 0, 0, 255, 3, 0}},
      // the second segment's skip counts the unchanged word that ended the first
      {"TwoSegments", 8, 1, {{0, 0, 5}, {6, 0, 6}}, {1, 0, 2, 0, 0, 255, 5, 0, 4, 255, 6, 3}},
      // 290 unchanged words: long skips copying words 127 and 255, then 34 words
      {"LongSkips",
       600,
       1,
       {{580, 0, 4}},
       {1, 0, 3, 0, 254, 1, 127, 127, 254, 1, 255, 255, 68, 255, 4, 34}},
      // 128 equal words then another: repeats of 127 and 1 (never a literal), then 1
      {"RepeatOf128",
       258,
       1,
       row(0, repeated(256, 200), {{256, 0, 2}}),
       {1, 0, 3, 0, 0, 129, 200, 200, 0, 255, 200, 200, 0, 255, 2, 128}},
      longLiteral(),
  };
}

class DeltaTest : public ::testing::TestWithParam<DeltaCase> {};

TEST_P(DeltaTest, EncodesTheFrame) {
  const DeltaCase& c = GetParam();
  EXPECT_EQ(delta(c.width, c.height, c.changes), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Frames, DeltaTest, ::testing::ValuesIn(deltaCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- buffer size ----

// The patterns that cost the most per pixel: alternating values (one-pixel
// literals and two-pixel runs), isolated changed words, random noise.
TEST(EncoderBuffer, HoldsTheWorstCaseOfNarrowFrames) {
  std::mt19937 random(7);
  for (int width = 1; width <= 12; ++width) {
    const int height = 9;
    const std::size_t pixels = static_cast<std::size_t>(width * height);
    const std::size_t room = flc::FlcEncoderBufferSize(width, height);
    for (int pattern = 0; pattern < 4; ++pattern) {
      Bytes previous(pixels), current(pixels);
      for (std::size_t k = 0; k < pixels; ++k) {
        previous[k] = static_cast<std::uint8_t>(k % 3 == 0 ? 1 : 0);
        switch (pattern) {
          case 0:
            current[k] = static_cast<std::uint8_t>(k % 3 == 1 ? 2 : 3);
            break;
          case 1:
            current[k] = static_cast<std::uint8_t>((k / 2) % 2 ? previous[k] : 9);
            break;
          case 2:
            current[k] = static_cast<std::uint8_t>(k);
            break;
          default:
            current[k] = static_cast<std::uint8_t>(random() % 3);
            break;
        }
      }
      // Exactly `room` bytes, so the sanitizers catch any write past it.
      std::vector<std::uint8_t> out(room);
      EXPECT_LE(flc::EncodeByteRun(current.data(), width, height, out.data()), room);
      EXPECT_LE(flc::EncodeDeltaFlc(current.data(), previous.data(), width, height, out.data()),
                room);
    }
  }
  // A 2 x width x height rule is too small for a 1-pixel-wide frame.
  EXPECT_GT(flc::FlcEncoderBufferSize(1, 200), 2u * 200);
}

// ---- whole files ----

constexpr bool kNoPing = false;

using flc_test::folderEntries;

TEST(FlcFile, FirstFrameOfFourPixelsAndItsRing) {
  TempDir dir;
  const std::string path = dir.file("a.flc");
  const Bytes image = {5, 5, 5, 7};
  writeAnimation(path, {4, 1, {image, image}, 1, kNoPing, 100});
  const Bytes f = readBytes(path);
  const Bytes palette = greyPalette();

  ASSERT_EQ(f.size(), 128u + 805 + 16);
  EXPECT_EQ(le32(f, 0), f.size());
  EXPECT_EQ(le16(f, 4), 0xAF12);
  EXPECT_EQ(le16(f, 6), 1);  // frames: one name
  EXPECT_EQ(le16(f, 8), 4);
  EXPECT_EQ(le16(f, 10), 1);
  EXPECT_EQ(le16(f, 12), 8);
  EXPECT_EQ(le16(f, 14), 3);
  EXPECT_EQ(le32(f, 16), 100u);  // speed = delay
  EXPECT_EQ(le16(f, 38), 1);
  EXPECT_EQ(le16(f, 40), 1);
  EXPECT_EQ(le32(f, 80), 128u);
  EXPECT_EQ(le32(f, 84), 128u + 805);
  for (std::size_t at : {20, 42, 88}) EXPECT_EQ(f[at], 0) << at;

  // first frame: header, COLOR_256, BYTE_RUN
  EXPECT_EQ(le32(f, 128), 805u);
  EXPECT_EQ(le16(f, 132), 0xF1FA);
  EXPECT_EQ(le16(f, 134), 2);
  EXPECT_EQ(le32(f, 144), 778u);
  EXPECT_EQ(le16(f, 148), 4);
  EXPECT_EQ(le16(f, 150), 1);
  EXPECT_EQ(f[152], 0);
  EXPECT_EQ(f[153], 0);
  EXPECT_EQ(Bytes(f.begin() + 154, f.begin() + 922), palette);
  EXPECT_EQ(le32(f, 922), 11u);
  EXPECT_EQ(le16(f, 926), 15);
  EXPECT_EQ(Bytes(f.begin() + 928, f.begin() + 933), (Bytes{2, 3, 5, 255, 7}));
  // the ring frame, equal to the first: 16 bytes, no chunk
  EXPECT_EQ(Bytes(f.begin() + 933, f.end()),
            (Bytes{16, 0, 0, 0, 0xFA, 0xF1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(FlcFile, DeltaFrameLayout) {
  TempDir dir;
  const std::string path = dir.file("d.flc");
  Bytes first(200, 0), second(200, 0);
  second[150] = second[151] = 1;
  writeAnimation(path, {200, 1, {first, second, first}, 2});
  const Bytes f = readBytes(path);
  const std::size_t frame2 = le32(f, 84);
  // data (6 bytes): packet count 1, skip 150, repeat 1, word 0x0101; frame
  // size 6 + 24, chunk size 6 + 8, the line count 1 between them
  const Bytes want = {30, 0,  0, 0, 0xFA, 0xF1, 1, 0, 0, 0, 0, 0,   0,   0, 0,
                      0,  14, 0, 0, 0,    7,    0, 1, 0, 1, 0, 150, 255, 1, 1};
  EXPECT_EQ(
      Bytes(f.begin() + static_cast<long>(frame2), f.begin() + static_cast<long>(frame2 + 30)),
      want);
  EXPECT_EQ(le16(f, 6), 2);
  EXPECT_EQ(le32(f, 0), f.size());
}

TEST(FlcFile, FramesFieldCountsNamesNotTheRing) {
  struct Case {
    int names;
    bool ping;
    int writtenFrames;  // ring included
    int field;
  };
  for (const Case c : {Case{1, false, 2, 1}, Case{3, false, 4, 3}, Case{4, true, 7, 6}}) {
    TempDir dir;
    Animation a{2, 2, {}, c.names, c.ping};
    // 0, 1, .. n-1 (and back with ping-pong), then the ring frame 0
    std::vector<int> order;
    for (int k = 0; k < c.names; ++k) order.push_back(k);
    if (c.ping)
      for (int k = c.names - 2; k >= 1; --k) order.push_back(k);
    order.push_back(0);
    for (const int k : order) a.written.push_back(Bytes(4, static_cast<std::uint8_t>(k)));
    ASSERT_EQ(static_cast<int>(a.written.size()), c.writtenFrames);
    writeAnimation(dir.file("f.flc"), a);
    const Bytes f = readBytes(dir.file("f.flc"));
    EXPECT_EQ(le16(f, 6), c.field) << c.names;
    // walk the frames by their sizes: exactly the frames written
    std::size_t at = 128;
    int frames = 0;
    while (at + 16 <= f.size()) {
      EXPECT_EQ(le16(f, at + 4), 0xF1FA);
      at += le32(f, at);
      ++frames;
    }
    EXPECT_EQ(at, f.size());
    EXPECT_EQ(frames, c.writtenFrames);
  }
}

// A held frame is followed by empty frames for the rest of its time, in
// whole delays (100 ms here: 250 ms rounds to 3 delays, 2 more frames); the
// header counts them, and the loop's second frame is the first that holds
// the first image, so the hold comes round again after the ring frame.
TEST(FlcFile, HeldFramesRepeatAsEmptyFrames) {
  TempDir dir;
  const std::string path = dir.file("h.flc");
  const Animation a{2, 2, {Bytes(4, 1), Bytes(4, 2), Bytes(4, 3), Bytes(4, 1)}, 3, false, 100};
  const std::int32_t shown[] = {250, 0, 140, 0};  // the ring frame is never held
  flc::FlcWriter writer;
  flc::StartFlc(writer, flc_test::header(path, a));
  const flc::Palette palette = flc_test::toPalette(greyPalette());
  Bytes buffer(flc::FlcEncoderBufferSize(2, 2));
  for (std::size_t k = 0; k < a.written.size(); ++k) {
    flc::FrameSource frame = frameSource(a, k, palette, buffer);
    frame.shown_ms = shown[k];
    flc::WriteFlcFrame(writer, frame);
  }
  flc::FinishFlc(writer, 3);
  const Bytes f = readBytes(path);
  EXPECT_EQ(le16(f, 6), 3 + 2 + 0);  // 140 ms is one delay
  std::vector<std::size_t> sizes;
  std::vector<std::size_t> starts;
  for (std::size_t at = 128; at + 16 <= f.size(); at += le32(f, at)) {
    starts.push_back(at);
    sizes.push_back(le32(f, at));
  }
  ASSERT_EQ(sizes.size(), 6u);  // first, two holds, two deltas, the ring
  EXPECT_EQ(sizes[1], 16u);
  EXPECT_EQ(sizes[2], 16u);
  EXPECT_GT(sizes[3], 16u);
  EXPECT_EQ(le32(f, 84), starts[1]);
}

TEST(FlcFile, ResavePaletteRewritesTheFirstFramesPalette) {
  TempDir dir;
  const std::string path = dir.file("p.flc");
  const flc::Palette palette = flc_test::toPalette(greyPalette());
  flc::FlcWriter writer;
  flc::StartFlc(writer, {path, 2, 2, 60});
  const Bytes image = {1, 2, 3, 4};
  Bytes buffer(flc::FlcEncoderBufferSize(2, 2));
  flc::FrameSource frame{image.data(), nullptr, 2, 2, &palette, 1, buffer.data(), buffer.size()};
  flc::WriteFlcFrame(writer, frame);
  const Bytes quantized(flc::kPaletteBytes, 0x55);
  EXPECT_EQ(flc::ResavePalette(writer, flc_test::toPalette(quantized)), flc::ResaveResult::kOk);
  frame.previous = image.data();
  frame.frames_written = 2;
  flc::WriteFlcFrame(writer, frame);  // still appends after the resave
  flc::FinishFlc(writer, 1);
  const Bytes f = readBytes(path);
  EXPECT_EQ(Bytes(f.begin() + 154, f.begin() + 922), quantized);
  EXPECT_EQ(le32(f, 0), f.size());
  EXPECT_EQ(le32(f, 84), f.size() - 16);

  flc::FlcWriter never;
  EXPECT_EQ(flc::ResavePalette(never, palette), flc::ResaveResult::kSeekFailed);
  flc::FinishFlc(never, 1);  // nothing opened: nothing happens
}

TEST(FlcFile, TargetIsReplacedOnlyWhenFinished) {
  TempDir dir;
  const std::string path = dir.file("keep.flc");
  testing_support::writeBytes(path, {1, 2, 3});
  const flc::Palette palette = flc_test::toPalette(greyPalette());
  flc::FlcWriter writer;
  flc::StartFlc(writer, {path, 4, 4, 60});
  const Bytes image(16, 3);
  Bytes buffer(flc::FlcEncoderBufferSize(4, 4));
  flc::FrameSource frame{image.data(), nullptr, 4, 4, &palette, 1, buffer.data(), buffer.size()};
  flc::WriteFlcFrame(writer, frame);
  EXPECT_EQ(readBytes(path), (Bytes{1, 2, 3}));     // the earlier file, untouched
  EXPECT_EQ(folderEntries(dir.path()).size(), 2u);  // and the temporary beside it
  flc::FinishFlc(writer, 1);
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"keep.flc"});
  EXPECT_EQ(readBytes(path).size(), 128u + 800 + 4 * 3);
}

// A writer that a stop passes before it is finished removes its temporary;
// the earlier animation stays.
TEST(FlcFile, AnUnfinishedWriterRemovesItsTemporary) {
  TempDir dir;
  const std::string path = dir.file("keep.flc");
  testing_support::writeBytes(path, {1, 2, 3});
  {
    flc::FlcWriter writer;
    flc::StartFlc(writer, {path, 4, 4, 60});
    EXPECT_EQ(folderEntries(dir.path()).size(), 2u);
  }
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"keep.flc"});
  EXPECT_EQ(readBytes(path), (Bytes{1, 2, 3}));
}

TEST(FlcFile, BackslashNamesWork) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("anim"));
  const std::string dosName = dir.path() + "\\anim\\out.flc";
  writeAnimation(dosName, {2, 1, {{1, 1}, {1, 1}}, 1});
  EXPECT_TRUE(testing_support::fileExists(dir.file("anim/out.flc")));
}

using FlcFileDeathTest = ::testing::Test;
using flc_test::asProgram;

// A write that fails part-way (the file-size limit stands in for a full
// disk) is fatal, removes the temporary and leaves the earlier animation.
TEST(FlcFileDeathTest, WriteFailureKeepsTheEarlierFile) {
  TempDir dir;
  const std::string path = dir.file("good.flc");
  testing_support::writeBytes(path, {7, 7, 7});
  const Bytes noise = flc_test::noiseFrame(320 * 200, 3);
  const auto writeWithLimit = [&] {
    flc_test::limitFileSize(20000);
    writeAnimation(path, {320, 200, {noise}, 1});
  };
  EXPECT_EXIT(asProgram(writeWithLimit), ::testing::ExitedWithCode(2),
              "^fatal: write failure on " + path + "\n$");
  EXPECT_EQ(readBytes(path), (Bytes{7, 7, 7}));
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"good.flc"});
}

// The size fields are 32 bits: a run that would pass the limit (lowered
// here from 4 GiB) stops before the frame that would cross it, names the
// file, removes the temporary and keeps the earlier animation.
TEST(FlcFileDeathTest, AFileThatWouldPassTheSizeLimitStops) {
  TempDir dir;
  const std::string path = dir.file("big.flc");
  testing_support::writeBytes(path, {7, 7, 7});
  const auto writeFrames = [&] {
    flc::FlcWriter writer;
    // Exactly the header, the first frame (800 + 3 lines of 3 bytes) and one
    // unchanged frame: reaching the limit is allowed, passing it is not.
    writer.max_file_bytes = 128 + 800 + 3 * 3 + 16;
    flc::StartFlc(writer, {path, 4, 3, 60});
    Bytes frames[2] = {Bytes(12, 1), Bytes(12, 2)};
    const flc::Palette palette = flc_test::toPalette(greyPalette());
    Bytes buffer(flc::FlcEncoderBufferSize(4, 3));
    for (int k = 0; k < 4; ++k) {
      const Bytes& current = frames[k < 2 ? 0 : 1];
      const flc::FrameSource frame{current.data(), frames[0].data(), 4, 3, &palette, k + 1,
                                   buffer.data(),  buffer.size()};
      flc::WriteFlcFrame(writer, frame);
    }
  };
  EXPECT_EXIT(asProgram(writeFrames), ::testing::ExitedWithCode(2),
              "^fatal: " + path + " would pass 953 bytes, the largest FLC file\n$");
  EXPECT_EQ(readBytes(path), (Bytes{7, 7, 7}));
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"big.flc"});
}

// The animation and its palette file are renamed together: when one of them
// cannot be completed the message names that one, and both earlier files stay.
TEST(FlcFileDeathTest, AFailedFinishNamesTheFileThatFailed) {
  if (!testing_support::fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const bool companionFails : {true, false}) {
    TempDir dir;
    const std::string flcPath = dir.file("anim.flc");
    const std::string palPath = dir.file("anim.pal");
    testing_support::writeBytes(flcPath, {7});
    testing_support::writeBytes(palPath, {8});
    const auto finish = [&] {
      flc::FlcWriter writer;
      flc::StartFlc(writer, {flcPath, 2, 1, 60});
      platform::PendingSave companion;
      if (platform::beginSave(companion, palPath) != 0) std::abort();
      std::FILE* failing = companionFails ? companion.stream : writer.save.stream;
      if (!std::freopen("/dev/full", "wb", failing)) std::abort();
      const std::vector<char> big(1 << 16, 'x');
      std::fwrite(big.data(), 1, big.size(), failing);
      flc::FinishFlc(writer, 0, {&companion, palPath});
    };
    const std::string failed = companionFails ? palPath : flcPath;
    EXPECT_EXIT(asProgram(finish), ::testing::ExitedWithCode(2),
                "^fatal: write failure on " + failed + "\n$")
        << companionFails;
    EXPECT_EQ(readBytes(flcPath), Bytes{7});
    EXPECT_EQ(readBytes(palPath), Bytes{8});
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"anim.flc", "anim.pal"}));
  }
}

TEST(FlcFileDeathTest, UnableToCreate) {
  TempDir dir;
  const std::string path = dir.file("no/such/folder/x.flc");
  EXPECT_EXIT(asProgram([&] {
                writeAnimation(path, {2, 1, {{1, 2}}, 1});
              }),
              ::testing::ExitedWithCode(2),
              "^fatal: unable to create " + path + " \\(no such folder\\)\n$");
}

TEST(FlcFileDeathTest, TooSmallEncoderBufferIsRefused) {
  TempDir dir;
  const auto writeFrame = [&] {
    flc::FlcWriter writer;
    flc::StartFlc(writer, {dir.file("small.flc"), 1, 200, 60});
    const Bytes image(200, 1);
    const flc::Palette palette = flc_test::toPalette(greyPalette());
    Bytes buffer(2 * 200);  // 2 x width x height of a 1 x 200 frame
    const flc::FrameSource frame{image.data(),  nullptr,      1, 200, &palette, 1,
                                 buffer.data(), buffer.size()};
    flc::WriteFlcFrame(writer, frame);
  };
  EXPECT_EXIT(asProgram(writeFrame), ::testing::ExitedWithCode(2), "^fatal: out of memory\n$");
  EXPECT_TRUE(folderEntries(dir.path()).empty());
}

// --best: a later frame that changes nearly everywhere goes as a whole
// BYTE_RUN image when that is smaller than its delta; an unchanged frame
// stays empty; without the flag every later frame is a delta.
TEST(FlcWriter, ByteRunWhenSmallerIsChosenPerFrame) {
  const int w = 64, h = 20;
  const Bytes noise = flc_test::noiseFrame(static_cast<std::size_t>(w * h), 3);
  Bytes rows(static_cast<std::size_t>(w * h));
  for (int y = 0; y < h; ++y)
    std::fill_n(rows.begin() + y * w, w, static_cast<std::uint8_t>(y * 7));
  Bytes dot = rows;
  dot[5] = 200;
  // noise, rows (all changed, long runs), rows (nothing), dot (one pixel), ring
  const Animation a{w, h, {noise, rows, rows, dot, noise}, 4, false, 60};
  for (bool flag : {false, true}) {
    TempDir dir;
    const std::string path = dir.file("a.flc");
    flc::FlcWriter writer;
    flc::AnimationHeader header = flc_test::header(path, a);
    header.byte_run_when_smaller = flag;
    flc::StartFlc(writer, header);
    const flc::Palette palette = flc_test::toPalette(greyPalette());
    Bytes buffer(flc::FlcEncoderBufferSize(w, h));
    for (std::size_t k = 0; k < a.written.size(); ++k)
      flc::WriteFlcFrame(writer, flc_test::frameSource(a, k, palette, buffer));
    flc::FinishFlc(writer, 4);
    const Bytes file = readBytes(path);
    flc_test::DecodedFlc decoded;
    ASSERT_TRUE(flc_test::decodeFlc(file, decoded)) << flag;
    EXPECT_EQ(decoded.frames, a.written) << flag;
    // The chunk type of each later frame: 0 for an empty frame.
    std::vector<unsigned> kinds;
    std::size_t at = flc::FlcHeader::kSize;
    at += le32(file, at);
    while (at < file.size()) {
      kinds.push_back(le16(file, at + 6) == 0 ? 0u : le16(file, at + 16 + 4));
      at += le32(file, at);
    }
    const unsigned whole = flag ? flc::BYTE_RUN : flc::DELTA_FLC;
    EXPECT_EQ(kinds, (std::vector<unsigned>{whole, 0, flc::DELTA_FLC, whole})) << flag;
  }
}

}  // namespace
