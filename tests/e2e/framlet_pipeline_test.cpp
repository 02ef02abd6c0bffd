// Whole-program runs of framlet's build: its progress messages, the passes
// they reveal, its fatal errors and its one warning, the exit statuses, and
// that a failed run leaves an earlier animation as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "tests/e2e/flc_fixture.h"
#include "tests/framlet/app/framlet_banner.h"

namespace {

using namespace flc_fixture;

using front_test::kFramletBanner;
// Kept with its newline, since one test compares it with the whole of stderr: any further line
// would then fail the comparison.
const char kPaletteWarning[] = "warning: palette differs from first frame (try -k switch)\n";

// Red and green rise with the index while blue falls, so the colours are not plain greys. The mask
// wraps the sum: with offset 9, entry 0 is (9, 9, 246) and entry 247 is (0, 0, 255). A nonzero
// offset below 256 therefore gives a 256-entry table the same colours in other places, which
// differs at each index from the unshifted one.
std::vector<Rgb> greyTable(int entries, int offset = 0) {
  std::vector<Rgb> table;
  for (int i = 0; i < entries; ++i) {
    const auto v = static_cast<std::uint8_t>((i + offset) & 0xFF);
    table.push_back({v, v, static_cast<std::uint8_t>(255 - v)});
  }
  return table;
}

// Neighbouring pixels step by 3, and k shifts the whole frame so that frames differ. An 8x4 frame
// with k = 0 runs from 0 to 93, which also fits a 128-entry table; a 16x8 frame passes 255 and
// wraps.
Bytes ramp(int width, int height, int k) {
  Bytes indices;
  for (int i = 0; i < width * height; ++i)
    indices.push_back(static_cast<std::uint8_t>((i * 3 + k) % 256));
  return indices;
}

// The table's length and `bits` have to be changed together: 256 entries go with 8 bits, 128 with
// 7.
void writeGif(const TempDir& dir, const std::string& name, int width, int height, int k,
              std::vector<Rgb> table = greyTable(256), int bits = 8) {
  writeBytes(dir.file(name), makeGif(width, height, table, bits, ramp(width, height, k)));
}

// At 16x8 with k of 0 or 1 nothing wraps: red reaches 241 at most and green 112. Each frame then
// has 128 distinct colours, and the blue of 96 keeps black out of them.
Picture tgaFrame(int width, int height, int k) {
  Picture picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.at(x, y) = {static_cast<std::uint8_t>(x * 16 + k), static_cast<std::uint8_t>(y * 16),
                          96};
  return picture;
}

// Directory iteration has no fixed order, so the names are sorted to let two listings be compared
// directly.
std::vector<std::string> folder(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The search resumes one character after each match, so overlapping matches would count too.
// `part` should not be empty, as that would match at each position.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(FramletPipeline, GifFramesWithOnePaletteGoInOnePassWithTheirMessages) {
  TempDir dir;
  for (int k = 0; k < 3; ++k) writeGif(dir, "g" + std::to_string(k) + ".gif", 8, 4, k);
  const auto result = runProgram(framlet(), {"-o", "anim", "g*"}, dir.path());
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  // Comparing the whole output proves the single pass: a sampling or remapping line anywhere would
  // break it. The fourth load is the first file again, for the ring frame that closes the loop.
  EXPECT_EQ(result.out, std::string(kFramletBanner) +
                            "Loading ./g0.gif...8x4x256\n"
                            "Loading ./g1.gif...8x4x256\n"
                            "Loading ./g2.gif...8x4x256\n"
                            "Loading ./g0.gif...8x4x256\n"
                            "Done!\n");
  const Bytes flc = readBytes(dir.file("anim.flc"));
  // An FLC header holds the file's size at offset 0, the magic number at 4 and the frame count at
  // 6. The ring frame is not counted, so four loads still give 3.
  EXPECT_EQ(get16(flc, 4), 0xAF12u);
  EXPECT_EQ(get16(flc, 6), 3u);
  EXPECT_EQ(get32(flc, 0), flc.size());
  EXPECT_EQ(flcPalette(dir.file("anim.flc")), greyTable(256));
}

TEST(FramletPipeline, AFrameWithAnotherPaletteIsWarnedAboutAndStillWritten) {
  TempDir dir;
  writeGif(dir, "a.gif", 8, 4, 0);
  // Shifted by 9, b's table differs from a's at each index, while c uses the same table as a.
  writeGif(dir, "b.gif", 8, 4, 1, greyTable(256, 9));
  writeGif(dir, "c.gif", 8, 4, 2);
  const auto result = runProgram(framlet(), {"-q", "-o", "anim", "a", "b", "c"}, dir.path());
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  // Once, for b alone: the ring frame is a again.
  EXPECT_EQ(result.err, kPaletteWarning);
  EXPECT_EQ(get16(readBytes(dir.file("anim.flc")), 6), 3u);
}

TEST(FramletPipeline, AllTgaNamesQuantizeAndSaveTheResavedPalette) {
  TempDir dir;
  for (int k = 0; k < 2; ++k)
    writeTga24(dir.file("t" + std::to_string(k) + ".tga"), tgaFrame(16, 8, k));
  const auto result =
      runProgram(framlet(), {"-o", "anim", "-s", "final", "-k16", "t0.tga", "t1.tga"}, dir.path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The sampled frames are picked at random, so the output is searched for single messages here
  // instead of being compared whole.
  EXPECT_NE(result.out.find("Sampling 10% of images (random)...\n"), std::string::npos);
  EXPECT_NE(result.out.find("Quantizing to 16 colors...\n"), std::string::npos);
  EXPECT_NE(result.out.find("Saving final palette in final.pal...\nDone!\n"), std::string::npos);
  // The first frame's palette chunk was rewritten with the quantized palette.
  const Bytes saved = readBytes(dir.file("final.pal"));
  // 256 entries of three bytes each, with no header before them.
  ASSERT_EQ(saved.size(), 768u);
  const auto palette = flcPalette(dir.file("anim.flc"));
  for (std::size_t i = 0; i < 256; ++i)
    EXPECT_EQ((Rgb{saved[3 * i], saved[3 * i + 1], saved[3 * i + 2]}), palette[i]);
  // All source pixels have blue 96, so a black first entry would mean the palette chunk was never
  // filled in. Past the 16 colours asked for, the entries must have stayed black.
  EXPECT_NE(palette[0], Rgb{});
  for (std::size_t i = 16; i < 256; ++i) EXPECT_EQ(palette[i], Rgb{}) << i;
}

// A GIF listed before a true-colour TGA, without -k: the probes before the
// first pass turn quantizing on, so nothing is written until the palette exists.
TEST(FramletPipeline, AGifBeforeATrueColourTgaIsWrittenOnlyOnce) {
  TempDir dir;
  writeGif(dir, "a.gif", 16, 8, 0);
  writeTga24(dir.file("b.tga"), tgaFrame(16, 8, 0));
  const auto result = runProgram(framlet(), {"-z100", "-o", "anim", "a.gif", "b.tga"}, dir.path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // With -z100 both files are sampled in list order, so the whole output is predictable. Loading
  // a.gif again for the ring makes three remapped frames from two files.
  EXPECT_EQ(result.out, std::string(kFramletBanner) +
                            "Sampling 100% of images...\n"
                            "Loading ./a.gif...16x8x256\nScanning colors...\n"
                            "Loading ./b.tga...16x8x24\nScanning colors...\n"
                            "Quantizing to 256 colors...\n"
                            "Loading ./a.gif...16x8x256\nRemapping colors...\n"
                            "Loading ./b.tga...16x8x24\nRemapping colors...\n"
                            "Loading ./a.gif...16x8x256\nRemapping colors...\n"
                            "Done!\n");
  const Bytes flc = readBytes(dir.file("anim.flc"));
  EXPECT_EQ(get16(flc, 6), 2u);
  EXPECT_EQ(get32(flc, 0), flc.size());
}

// `args` follow a leading -q, and `err` is the complete stderr expected, newline included. `title`
// becomes part of the test's name, so it must be unique and hold only letters and digits.
struct FatalCase {
  const char* title;
  std::vector<std::string> args;
  std::string err;
};

// GoogleTest finds this by argument-dependent lookup and prints the title for a failing case;
// without it the struct would be shown as raw bytes.
void PrintTo(const FatalCase& fatalCase, std::ostream* out) { *out << fatalCase.title; }

class FramletPipelineFatal : public testing::TestWithParam<FatalCase> {};

// Each caller gets the full set of files, so a new file here also appears in the folder listings
// the tests take. Names containing "anim" must be avoided, because the fatal cases treat such a
// file as a leftover.
void writeFatalFixtures(const TempDir& dir) {
  writeGif(dir, "a.gif", 8, 4, 0);
  writeGif(dir, "b.gif", 8, 4, 1);
  writeGif(dir, "wide.gif", 9, 4, 0);
  writeGif(dir, "few.gif", 8, 4, 0, greyTable(128), 7);
  // A code size of 12 is outside what a GIF may hold: the decoder refuses it.
  writeBytes(dir.file("badcode.gif"), makeGif(8, 4, greyTable(256), 8, ramp(8, 4, 0), 12));
  writeBytes(dir.file("x.bmp"), Bytes{'B', 'M', 1, 2, 3});
  // The probe takes any depth; the loader reads none but 1, 8, 16, 24, 32.
  Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 4, 0, 20, 0};
  // Three bytes for each of the 32 pixels, 96 in all, so the file is not short of data and the
  // depth of 20 is what stops the run.
  tga.resize(tga.size() + 8 * 4 * 3);
  writeBytes(dir.file("depth20.tga"), tga);
  // The header, the screen descriptor and the global table, then the
  // trailer: a GIF with no image at all.
  Bytes empty = makeGif(8, 4, greyTable(256), 8, ramp(8, 4, 0));
  // 6 + 7 + 768 cuts the file at 781 bytes, just before its first block.
  empty.resize(6 + 7 + 768);
  empty.push_back(0x3B);
  writeBytes(dir.file("empty.gif"), empty);
  writeBytes(dir.file("zerowide.gif"), makeGif(0, 4, greyTable(256), 8, {}));
  // The width at offset 12 is 8 and the height at 14 is 0. With no pixels to store, the 18-byte
  // header is already the whole file.
  Bytes zeroHigh = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 24, 0};
  writeBytes(dir.file("zerohigh.tga"), zeroHigh);
  // 23 bytes declaring 65,535 x 65,535 pixels: true colour, run-length
  // encoded and 8-bit uncompressed.
  for (const auto& [name, type, depth] :
       {std::tuple{"huge.tga", 2, 24}, {"huge-rle.tga", 10, 24}, {"huge-grey.tga", 3, 8}}) {
    Bytes huge = {
        0,    0,    static_cast<std::uint8_t>(type),  0,   0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF,
        0xFF, 0xFF, static_cast<std::uint8_t>(depth), 0x20};
    // The 18 header bytes are padded with five of 0x81, which run-length data reads as a packet
    // repeating one pixel twice. At 24 bits the declared size would need 12,884,508,675 bytes.
    huge.resize(23, 0x81);
    writeBytes(dir.file(name), huge);
  }
  writeBytes(dir.file("huge.gif"), makeGif(65535, 65535, greyTable(256), 8, {}));
  // The expected message names x.bmp as the script spells it, without the "./" that files listed
  // as frames get.
  const std::string script = "[BACKGROUND]\nFILE=x.bmp\n";
  writeBytes(dir.file("back.txt"), Bytes(script.begin(), script.end()));
}

TEST_P(FramletPipelineFatal, StopsWithItsMessageAndStatusTwo) {
  TempDir dir;
  writeFatalFixtures(dir);
  std::vector<std::string> args = {"-q"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const auto result = runProgram(framlet(), args, dir.path());
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, GetParam().err);
  // No animation or temporary is left behind: one that was complete when the
  // palette failed is not renamed into place either.
  std::vector<std::string> left;
  // Matching on part of the name also catches a temporary whose name is built from the
  // animation's.
  for (const std::string& name : folder(dir))
    if (name.find("anim") != std::string::npos) left.push_back(name);
  EXPECT_EQ(left, std::vector<std::string>{});
}

// Several cases put the good a.gif before the bad file, so the run must still fail when its first
// frame is usable.
INSTANTIATE_TEST_SUITE_P(
    Messages, FramletPipelineFatal,
    testing::Values(
        FatalCase{"NeitherGifNorTga",
                  {"-o", "anim", "a", "x.bmp"},
                  "fatal: can't determine file type of ./x.bmp\n"},
        FatalCase{
            "GifOf128Colours", {"-o", "anim", "few"}, "fatal: only 256 color GIFS supported\n"},
        FatalCase{"SecondFrameOfAnotherSize",
                  {"-o", "anim", "a", "wide"},
                  "fatal: frames must all be the same size: ./wide.gif is 9x4, the frames "
                  "before it 8x4\n"},
        FatalCase{"TgaOfADepthNotRead", {"-o", "anim", "depth20.tga"}, "fatal: LoadTGA failure\n"},
        FatalCase{
            "GifWithABadCodeSize", {"-o", "anim", "a", "badcode"}, "fatal: LoadGIF failure\n"},
        FatalCase{
            "MissingPaletteFile", {"-p", "none", "-o", "anim", "a"}, "fatal: InvRGBMap failure\n"},
        FatalCase{"PaletteSaveInAMissingFolder",
                  {"-s", "nodir/out", "-o", "anim", "a"},
                  "fatal: error creating nodir/out.pal\n"},
        FatalCase{"AnimationInAMissingFolder",
                  {"-o", "nodir/anim", "a"},
                  "fatal: unable to create nodir/anim.flc (no such folder)\n"},
        FatalCase{"BackgroundOfNoKnownType",
                  {"-@back.txt", "-o", "anim", "a"},
                  "fatal: can't determine file type of x.bmp\n"},
        FatalCase{
            "FirstGifHasNoImage", {"-o", "anim", "empty", "a"}, "fatal: no image in ./empty.gif\n"},
        FatalCase{"GifOfWidthZero",
                  {"-o", "anim", "zerowide"},
                  "fatal: ./zerowide.gif is 0x4: a frame needs at least one pixel\n"},
        FatalCase{"TgaOfHeightZeroAfterAFrame",
                  {"-o", "anim", "a", "zerohigh.tga"},
                  "fatal: ./zerohigh.tga is 8x0: a frame needs at least one pixel\n"},
        FatalCase{"TinyTgaDeclaringHugeSize", {"-o", "anim", "huge.tga"}, "fatal: out of memory\n"},
        FatalCase{"TinyRunLengthTgaDeclaringHugeSize",
                  {"-o", "anim", "huge-rle.tga"},
                  "fatal: out of memory\n"},
        FatalCase{"TinyGifDeclaringHugeSize", {"-o", "anim", "huge"}, "fatal: out of memory\n"},
        FatalCase{"TinyGreyTgaDeclaringHugeSize",
                  {"-o", "anim", "huge-grey.tga"},
                  "fatal: out of memory\n"},
        FatalCase{"AnimationNamedAsAFolder",
                  {"-o", ".", "a"},
                  "fatal: unable to create . (it is a folder)\n"}),
    [](const testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.title); });

// The palette save failure happens after the animation is finished: that
// animation stays, complete.
TEST(FramletPipeline, FailedRunsLeaveTheEarlierAnimationAsItWas) {
  TempDir dir;
  writeFatalFixtures(dir);
  ASSERT_EQ(runProgram(framlet(), {"-q", "-o", "anim", "a", "b"}, dir.path()).exitCode, 0);
  const Bytes good = readBytes(dir.file("anim.flc"));
  // Taken after the good run, so the listing includes anim.flc itself. Both failing runs are held
  // to this one snapshot, and a leftover from the first would show up in the second as well.
  const auto before = folder(dir);
  // Fails at its second frame, with the first already written; then once
  // more in a quantized run, after the sampling pass.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-q", "-o", "anim", "b", "wide"},
        std::vector<std::string>{"-q", "-k", "-o", "anim", "a", "b", "badcode"}}) {
    const auto result = runProgram(framlet(), args, dir.path());
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(readBytes(dir.file("anim.flc")), good);
    EXPECT_EQ(folder(dir), before);
  }
}

// A GIF with no image after other frames keeps the frame size: the run
// goes on, and that frame adds no pixels of its own.
TEST(FramletPipeline, AGifWithNoImageKeepsTheSizeSoFar) {
  TempDir dir;
  writeFatalFixtures(dir);
  // The order matters: with the empty GIF first there is no earlier size to keep, and the run is
  // fatal.
  const auto result = runProgram(framlet(), {"-o", "anim", "a", "empty"}, dir.path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(count(result.out, "Loading ./empty.gif...8x4x256\n"), 1u);
  // The frame without an image still counts as one of the two.
  EXPECT_EQ(get16(readBytes(dir.file("anim.flc")), 6), 2u);
}

TEST(FramletPipeline, QuietSilencesProgressButNeverWarningsOrFatalErrors) {
  TempDir dir;
  writeGif(dir, "a.gif", 8, 4, 0);
  writeGif(dir, "b.gif", 8, 4, 1, greyTable(256, 1));
  const auto warned = runProgram(framlet(), {"-q", "-o", "anim", "a", "b"}, dir.path());
  EXPECT_EQ(warned.exitCode, 0);
  EXPECT_EQ(warned.out, "");
  EXPECT_EQ(count(warned.err, kPaletteWarning), 1u);
  // -k brings every frame to one palette: no warning.
  const auto quantized = runProgram(framlet(), {"-k", "-o", "anim", "a", "b"}, dir.path());
  EXPECT_EQ(quantized.exitCode, 0);
  EXPECT_EQ(quantized.err, "");
  EXPECT_EQ(count(quantized.out, "Remapping colors...\n"), 3u);
}

}  // namespace
