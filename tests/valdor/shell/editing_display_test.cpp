/*
 * Checks the palettes, the drawing of pixels and pictures and the choice of screen mode, reading
 * the results straight from the display state in memory. Palettes are looked at as red, green,
 * blue triplets and pixels as bytes at y * 640 + x. The drawing tests use the shell that
 * HeadlessShell provides, while the mode tests build their own, since refusal flags, scripted keys
 * or the environment must be in place before tryChooseEditingMode runs. What that call prints is
 * captured and compared too.
 */
#include "valdor/shell/editing_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/valdor/shell/shell_fixture.h"
#include "valdor/engine/photo_store.h"
#include "valdor/shell/logo.h"

namespace {

using morph::Palette;
using shell_test::HeadlessShell;
using shell_test::lines;

struct Rgb {
  int n, r, g, b;
};

TEST(EditingPalette, EntriesOfEveryRange) {
  const Palette p = morph::buildEditingPalette();
  // The rows sit on the edges of the ranges and inside them: single colours from 0 to 15, white
  // from 16 to 63, blue n - 64 from 64, grey n - 128 from 128, blue n - 192 from 192. Entry 100
  // gives 100 - 64 = 36 blue, and entry 160 gives 160 - 128 = 32 in all three channels.
  const Rgb expected[] = {
      {0, 0, 0, 0},     {1, 0, 0, 42},    {2, 0, 42, 0},     {3, 0, 42, 42},    {4, 42, 0, 0},
      {5, 42, 0, 42},   {6, 42, 21, 0},   {7, 42, 42, 42},   {8, 21, 21, 21},   {9, 21, 21, 63},
      {10, 21, 63, 21}, {11, 21, 63, 63}, {12, 63, 21, 21},  {13, 63, 21, 63},  {14, 63, 63, 21},
      {15, 63, 63, 63}, {16, 63, 63, 63}, {63, 63, 63, 63},  {64, 0, 0, 0},     {100, 0, 0, 36},
      {127, 0, 0, 63},  {128, 0, 0, 0},   {160, 32, 32, 32}, {191, 63, 63, 63}, {192, 0, 0, 0},
      {255, 0, 0, 63},
  };
  for (const Rgb& e : expected) {
    SCOPED_TRACE(e.n);
    EXPECT_EQ(p[3 * e.n], e.r);
    EXPECT_EQ(p[3 * e.n + 1], e.g);
    EXPECT_EQ(p[3 * e.n + 2], e.b);
  }
}

TEST(EditingPalette, XorWithC0ShowsGreyAsBlueOfTheSameBrightness) {
  const Palette p = morph::buildEditingPalette();
  for (int n = 128; n < 192; ++n) {
    // Flipping the top two bits carries 128..191 onto 64..127 and back: 160 is 0xA0, which becomes
    // 0x60 or 96, whose blue is 96 - 64 = 32, the level of grey 160.
    const int x = n ^ 0xC0;
    ASSERT_TRUE(x >= 64 && x < 128);
    EXPECT_EQ(p[3 * x], 0);
    EXPECT_EQ(p[3 * x + 1], 0);
    EXPECT_EQ(p[3 * x + 2], p[3 * n]) << n;  // blue of the grey's level
    EXPECT_EQ(x ^ 0xC0, n);
  }
  // Indices below 64 have both top bits clear, so here the XOR adds 192: 7 becomes 199, a blue of
  // level 7.
  for (int n = 0; n < 64; ++n) {
    const int x = n ^ 0xC0;
    EXPECT_EQ(x, 192 + n);
    EXPECT_EQ(p[3 * x + 2], n);  // a text colour turns into the blue of its index
  }
}

TEST(GreyPalette, QuarterOfTheIndex) {
  const Palette p = morph::buildGreyPalette();
  for (int n = 0; n < 256; ++n) {
    // Integer division brings 0..255 down to six-bit levels, four neighbours to a level: 252 to
    // 255 give 63.
    EXPECT_EQ(p[3 * n], n / 4);
    EXPECT_EQ(p[3 * n + 1], n / 4);
    EXPECT_EQ(p[3 * n + 2], n / 4);
  }
}

using Pixels = HeadlessShell;

TEST_F(Pixels, PutAndXorFollowTheDisplayAddress) {
  morph::putPixel(shell, 10, 2, 7);
  EXPECT_EQ(shell.display.videoMemory[2 * 640 + 10], 7);
  // Past the right edge is the next row, as display memory is one line after another.
  morph::putPixel(shell, 700, 0, 9);
  // The address is 0 * 640 + 700 = 640 + 60, so the pixel turns up at x 60 of row 1.
  EXPECT_EQ(morph::pixelAt(shell, 60, 1), 9);
  // The address is -640 + 5 = -635; without a range check the write would land before the start of
  // the memory.
  morph::putPixel(shell, 5, -1, 9);  // below the memory: dropped
  morph::putPixel(shell, 0, 32000, 9);
  // The first XOR turns 7 into 199 and the second brings 7 back, which is how lines drawn this way
  // are taken off again.
  morph::xorPixel(shell, 10, 2, 0xC0);
  EXPECT_EQ(morph::pixelAt(shell, 10, 2), 7 ^ 0xC0);
  morph::xorPixel(shell, 10, 2, 0xC0);
  EXPECT_EQ(morph::pixelAt(shell, 10, 2), 7);
  int set = 0;
  // Counting over the whole memory proves that the dropped writes landed nowhere: the two non-zero
  // bytes are (10, 2) and (60, 1).
  for (std::uint8_t v : shell.display.videoMemory) set += v != 0;
  EXPECT_EQ(set, 2);
}

TEST_F(Pixels, PaletteKeepsSixBits) {
  Palette p{};
  // A level keeps its low six bits: 0xFF becomes 63, while 0x40 has just bit 6 set and becomes 0.
  p[0] = 0xFF;
  p[767] = 0x40;
  morph::setPalette(shell, p);
  EXPECT_EQ(shell.display.palette[0], 63);
  EXPECT_EQ(shell.display.palette[767], 0);
}

// The channels stand in the order in which they are written to the file bytes; index is the
// palette entry expected on the screen.
struct PhotoCase {
  std::uint8_t blue, green, red;
  int index;
};

TEST_F(Pixels, ShowPhotoDrawsGreyFromTheFileOrder) {
  // The grey is cut to six bits and moved into the grey range as 128 + grey / 4: 76 gives 128 + 19
  // = 147, 28 gives 128 + 7 = 135.
  const PhotoCase cases[] = {
      {0, 0, 255, 147},      // pure red: grey 76
      {255, 0, 0, 135},      // pure blue: grey 28
      {255, 255, 255, 191},  // white: grey 255
      {0, 255, 0, 128 + 150 / 4}, {0, 0, 0, 128},
  };
  const platform::StoreHandle photo = platform::storeAllocate(morph::kPhotoBlockKb);
  ASSERT_NE(photo, 0);
  // The vector starts as zeros, so pixels that are not set below are black.
  std::vector<std::uint8_t> file(morph::kPhotoFileSize);
  for (int i = 0; i < 5; ++i) {
    const std::uint32_t at = morph::photoPixelOffset(i, 0);
    file[at] = cases[i].blue;
    file[at + 1] = cases[i].green;
    file[at + 2] = cases[i].red;
  }
  // The last pixel of the file is the bottom right one: the origin bits are not looked at.
  file[2] = 0x20;
  file[morph::photoPixelOffset(319, 199) + 2] = 255;
  // A length, then handle and offset of the source, then of the destination. With handle 0 the
  // offset is an ordinary memory address, here that of the vector.
  const platform::StoreMove move{static_cast<std::uint32_t>(file.size()), 0,
                                 reinterpret_cast<std::uintptr_t>(file.data()), photo, 0};
  ASSERT_TRUE(platform::storeMove(move));

  morph::showPhoto(shell, 320, 0, photo);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(morph::pixelAt(shell, 320 + i, 0), cases[i].index) << i;
  EXPECT_EQ(morph::pixelAt(shell, 639, 199), 147);
  // Drawn black is 128, so it can be told from the 0 of untouched memory, which the next two
  // checks expect left of x 320 and below row 199.
  EXPECT_EQ(morph::pixelAt(shell, 320, 1), 128);
  EXPECT_EQ(morph::pixelAt(shell, 319, 0), 0);  // the left half is untouched
  EXPECT_EQ(morph::pixelAt(shell, 320, 200), 0);
  platform::storeFree(photo);
}

TEST_F(Pixels, LogoCoversOneColumnRightOfItsOrigin) {
  morph::drawLogo(shell, 220, 220);
  // Logo pixels are at least 128, so a 0 means not drawn. That must hold for the origin column
  // 220, for column 413 past the right edge, and for rows 219 and 247 above and below.
  for (int r = 0; r < morph::kLogoRows; ++r) {
    EXPECT_EQ(morph::pixelAt(shell, 220, 220 + r), 0);
    EXPECT_EQ(morph::pixelAt(shell, 413, 220 + r), 0);
    for (int k = 1; k <= morph::kLogoColumns; ++k)
      ASSERT_EQ(morph::pixelAt(shell, 220 + k, 220 + r), 128 + morph::kLogoPixels[r][k - 1] / 4);
  }
  EXPECT_EQ(morph::pixelAt(shell, 300, 219), 0);
  EXPECT_EQ(morph::pixelAt(shell, 300, 247), 0);
}

TEST_F(Pixels, ModesClearTheirMemory) {
  ASSERT_EQ(morph::tryChooseEditingMode(shell, morph::kEnglish), 0);
  // The 5 and the 9 are planted so that a mode switch that kept old contents would show them.
  morph::putPixel(shell, 1, 1, 5);
  morph::calcPixels(shell)[63999] = 9;
  morph::setCalcMode(shell);
  EXPECT_EQ(shell.display.mode, platform::ScreenMode::kCalc);
  EXPECT_EQ(morph::calcPixels(shell)[63999], 0);
  morph::setTextMode(shell);
  EXPECT_EQ(shell.display.mode, platform::ScreenMode::kText);
  ASSERT_EQ(morph::tryChooseEditingMode(shell, morph::kEnglish), 0);
  EXPECT_EQ(morph::pixelAt(shell, 1, 1), 0);
}

// One way through the mode choice. mode and rows are compared when exitCode is 0, so the failing
// cases leave them at 0.
struct ModeCase {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  bool vesa, refuse400, refuse480;
  std::uint8_t language;
  int exitCode;
  std::uint16_t mode;
  int rows;
  std::string err;  // the failure messages
  bool exitScreen;  // shown on standard output after them
};

const std::string kExitScreenAtZero =
    lines({"", "", "Time that you used VALDOR v3.0 was 0 h 0 min 0 s.", "",
           "Have fun with VALDOR3 version 30 Apr 94", "",
           "Use FRAMLET to generate .FLC animation file", "Use REELVIEW to see .FLC file"});

// The parameter takes the place of a shared fixture shell, so the test body builds a fresh one for
// each case.
class ChooseEditingMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ChooseEditingMode, FallsBackWithItsMessages) {
  const ModeCase& c = GetParam();
  morph::ShellState shell;
  morph::makeHeadlessForTests(shell);
  shell.display.vesaPresent = c.vesa;
  shell.display.refuse640x400 = c.refuse400;
  shell.display.refuse640x480 = c.refuse480;
  // Both streams are captured and compared in every case, so a stray message on a path that should
  // be silent fails the test as well.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int exitCode = morph::tryChooseEditingMode(shell, c.language);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(exitCode, c.exitCode);
  EXPECT_EQ(err, c.err);
  EXPECT_EQ(out, c.exitScreen ? kExitScreenAtZero : "");
  if (c.exitCode == 0) {
    EXPECT_EQ(shell.displayMode, c.mode);
    EXPECT_EQ(shell.display.editingRows, c.rows);
    EXPECT_EQ(shell.display.mode, platform::ScreenMode::kEditing);
  } else {
    EXPECT_EQ(shell.display.mode, platform::ScreenMode::kText);
  }
}

// Mode numbers 256 and 257 are the VESA modes 0x100 and 0x101, 640 x 400 and 640 x 480 in 256
// colours. The 480 and Neither cases script no keys, so the wait for a key has to end by itself
// when there is nothing to read.
INSTANTIATE_TEST_SUITE_P(
    AllPaths, ChooseEditingMode,
    ::testing::Values(
        ModeCase{"Mode400", true, false, false, morph::kEnglish, 0, 256, 400, "", false},
        ModeCase{"NoVesaEnglish", false, false, false, morph::kEnglish, 1, 0, 0,
                 lines({"VESA DRIVER NOT FOUND"}), false},
        ModeCase{"NoVesaFrench", false, false, false, morph::kFrench, 1, 0, 0,
                 lines({"DRIVER VESA NON TROUVE"}), false},
        ModeCase{"Mode480English", true, true, false, morph::kEnglish, 0, 257, 480,
                 lines({"MODE 640 x 400 256 COLORS NOT SUPPORTED",
                        "PRESS ANY KEY TO TRY 640 x 480 256 COLORS MODE"}),
                 false},
        ModeCase{"Mode480French", true, true, false, morph::kFrench, 0, 257, 480,
                 lines({"MODE 640 x 400 256 COULEURS NON SUPPORTE",
                        "PRESSEZ UNE TOUCHE POUR ESSAYER LE MODE 640 x 480 256 COULEURS"}),
                 false},
        ModeCase{"NeitherEnglish", true, true, true, morph::kEnglish, 1, 0, 0,
                 lines({"MODE 640 x 400 256 COLORS NOT SUPPORTED",
                        "PRESS ANY KEY TO TRY 640 x 480 256 COLORS MODE",
                        "MODE 640 x 480 256 COLORS NOT SUPPORTED",
                        "GO TO HELL OR BUY A STANDARD VIDEO CARD !"}),
                 true},
        ModeCase{"NeitherFrench", true, true, true, morph::kFrench, 1, 0, 0,
                 lines({"MODE 640 x 400 256 COULEURS NON SUPPORTE",
                        "PRESSEZ UNE TOUCHE POUR ESSAYER LE MODE 640 x 480 256 COULEURS",
                        "MODE 640 x 480 256 COULEURS NON SUPPORTE",
                        "ALLEZ EN ENFER OU BIEN ACHETEZ UNE CARTE VIDEO STANDARD !"}),
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChooseEditingModeWait, WaitsForEnterFromTheKeysBeforeTrying480) {
  morph::ShellState shell;
  morph::makeHeadlessForTests(shell);
  shell.display.refuse640x400 = true;
  // Typed keys before Enter belong to the thrown-away line; the key after stays.
  for (std::uint8_t k : {std::uint8_t{'a'}, std::uint8_t{'b'}, std::uint8_t{13}, std::uint8_t{'z'}})
    shell.display.script.push_back({platform::InputKind::kKey, 0, 0, k});
  // The capture keeps the fallback messages out of the test output; their text is checked by the
  // parameterised cases.
  testing::internal::CaptureStderr();
  EXPECT_EQ(morph::tryChooseEditingMode(shell, morph::kEnglish), 0);
  testing::internal::GetCapturedStderr();
  // An assertion, not an expectation, because front() on an empty script would be undefined.
  ASSERT_EQ(shell.display.script.size(), 1u);
  EXPECT_EQ(shell.display.script.front().key, 'z');
}

}  // namespace

namespace {

// Sets an environment variable for one test and puts the old value back.
struct EnvSetting {
  std::string name;
  // Tells an unset variable from one set to an empty value, so that each is put back as it was.
  bool had;
  // A copy, since the pointer from getenv may no longer be valid once setenv or unsetenv has run.
  std::string old;
  EnvSetting(const char* n, const char* value) : name(n), had(std::getenv(n) != nullptr) {
    if (had) old = std::getenv(n);
    // A null value asks for the variable to be removed for the length of the test.
    if (value) {
      ::setenv(n, value, 1);
    } else {
      ::unsetenv(n);
    }
  }
  // Runs on an early return from a failed ASSERT too, so later tests see the old environment.
  ~EnvSetting() {
    if (had) {
      ::setenv(name.c_str(), old.c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
};

class NoDisplay : public ::testing::TestWithParam<const char*> {};

TEST_P(NoDisplay, RunsWithoutAWindowAndSaysSoOnce) {
  // With both variables gone SDL finds neither an X nor a Wayland display to open a window on.
  EnvSetting display("DISPLAY", nullptr);
  EnvSetting wayland("WAYLAND_DISPLAY", nullptr);
  // A parameter without characters removes the variable, which leaves the choice of driver to SDL.
  EnvSetting driver("SDL_VIDEODRIVER", GetParam()[0] ? GetParam() : nullptr);
  morph::ShellState shell;
  shell.keys.inputFd = -1;  // a window is wanted, as in the shipped program
  testing::internal::CaptureStderr();
  ASSERT_EQ(morph::tryChooseEditingMode(shell, morph::kEnglish), 0);
  // The mode is chosen twice to show that the second call adds no message: the captured text must
  // hold exactly one newline.
  ASSERT_EQ(morph::tryChooseEditingMode(shell, morph::kEnglish), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(platform::windowIsOpen(shell.display));
  EXPECT_EQ(shell.displayMode, 256);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("running without a window"), std::string::npos) << err;
  // Same framebuffers as with a window.
  morph::putPixel(shell, 3, 4, 77);
  EXPECT_EQ(shell.display.videoMemory[4 * 640 + 3], 77);
}

INSTANTIATE_TEST_SUITE_P(Drivers, NoDisplay, ::testing::Values("dummy", "offscreen", ""));

}  // namespace
