// The driver tests' fixture: a headless shell, the sample photographs and
// fonts in a fresh folder, and the user's hand as a script of pointer and
// key events.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/test_support.h"
#include "valdor/app/morph_driver.h"
#include "valdor/engine/frame_compute.h"
#include "valdor/shell/grid_editor.h"

namespace driver_fixture {

namespace fs = std::filesystem;
using platform::InputEvent;
using platform::InputKind;
using testing_support::fileExists;
using testing_support::readBytes;
using Bytes = std::vector<std::uint8_t>;

inline const std::string kData = std::string(SUITE_SOURCE_DIR) + "/data/";

// The user's hand.  A click holds the button for two readings so that
// whichever poll takes the press, a later one still finds it down.
struct Hand {
  std::deque<InputEvent> events;
  Hand& key(std::uint8_t k) {
    events.push_back({InputKind::kKey, 0, 0, k});
    return *this;
  }
  Hand& move(int x, int y) {
    events.push_back({InputKind::kMove, x, y, 0});
    return *this;
  }
  Hand& click(int x, int y) {
    move(x, y);
    events.push_back({InputKind::kPress, 0, 0, 0});
    move(x, y).move(x, y);
    events.push_back({InputKind::kRelease, 0, 0, 0});
    return move(x, y);
  }
  Hand& drag(int x0, int y0, int x1, int y1) {
    move(x0, y0);
    events.push_back({InputKind::kPress, 0, 0, 0});
    move(x0, y0).move(x0, y0).move(x1, y1).move(x1, y1);
    events.push_back({InputKind::kRelease, 0, 0, 0});
    return move(x1, y1);
  }
  Hand& control(char letter) {  // upper case: with Shift
    events.push_back({InputKind::kControlKey, 0, 0, static_cast<std::uint8_t>(letter)});
    return *this;
  }
  Hand& extended(std::uint8_t scanCode) {
    events.push_back({InputKind::kExtendedKey, 0, 0, scanCode});
    return *this;
  }
  Hand& wheel(int notches) {  // > 0 towards the user
    events.push_back({InputKind::kWheel, 0, notches, 0});
    return *this;
  }
  Hand& quit() {
    events.push_back({InputKind::kQuit, 0, 0, 0});
    return *this;
  }
  // Enter on the title screen; the language screen's OK (French stays chosen).
  static Hand start() { return std::move(Hand{}.key(13).click(300, 305)); }
  static Hand startInEnglish() { return std::move(Hand{}.key(13).click(250, 195).click(300, 305)); }
};

struct Outcome {
  int exitCode;
  std::string out;
  std::string err;
};

struct Driver : ::testing::Test {
  testing_support::TempDir dir;
  fs::path before;
  morph::MorphProgram program;
  // The editing display as the last run left it.
  Bytes lastEditingScreen;
  // As Display::drawUnseen; a program run sets it false.
  bool drawUnseen = true;

  Driver() {
    before = fs::current_path();
    fs::copy(kData + "fnt", dir.file("fnt"));
    fs::copy_file(kData + "photo1.tga", dir.file("photo1.tga"));
    fs::copy_file(kData + "photo2.tga", dir.file("photo2.tga"));
    fs::current_path(dir.path());
  }
  ~Driver() override { fs::current_path(before); }

  Outcome run(const std::vector<std::string>& args, const Hand& hand) {
    morph::ShellState shell;
    morph::makeHeadlessForTests(shell);
    shell.display.script = hand.events;
    shell.display.drawUnseen = drawUnseen;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = morph::runMorphProgramToExit(args, shell, program);
    Outcome o{code, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
    lastEditingScreen.assign(
        shell.display.videoMemory.begin(),
        shell.display.videoMemory.begin() + platform::kEditingWidth * shell.display.editingRows);
    return o;
  }

  // The frames a run from `grids` must write, computed straight from the
  // photographs with one edge table and one set of planes for the sequence.
  std::vector<Bytes> expectedFrames(const morph::GridPair& grids,
                                    const std::vector<double>& weights, bool smooth) {
    std::vector<morph::FrameWeights> both;
    for (double t : weights) both.push_back({t, t});
    return weightedFrames(grids, both, smooth);
  }
  std::vector<Bytes> weightedFrames(const morph::GridPair& grids,
                                    const std::vector<morph::FrameWeights>& weights, bool smooth) {
    const Bytes first = readBytes("photo1.tga"), second = readBytes("photo2.tga");
    std::vector<std::uint8_t> planeBytes(3 * morph::kPhotoPixels, 0);
    morph::FramePlanes planes{{planeBytes.data(), planeBytes.data() + morph::kPhotoPixels,
                               planeBytes.data() + 2 * morph::kPhotoPixels}};
    morph::EdgeTable edges{};
    std::vector<Bytes> frames;
    for (const morph::FrameWeights& t : weights) {
      morph::computeFrameFromPhotos(grids, t, {first.data(), second.data()}, planes, edges);
      if (smooth) morph::smoothFrame(planes);
      Bytes file(first.begin(), first.begin() + morph::kTgaHeaderSize);
      for (int i = 0; i < morph::kPhotoPixels; ++i)
        for (int p = 0; p < 3; ++p) file.push_back(planes.plane[p][i]);
      frames.push_back(file);
    }
    return frames;
  }

  static morph::GridPair defaultGrids() {
    morph::GridPair g{};
    morph::makeDefaultGrid(g.left, 0, 0);
    morph::makeDefaultGrid(g.right, morph::RIGHT_GRID_OFFSET, 0);
    return g;
  }

  static std::vector<double> sequence(int count) {
    std::vector<double> t;
    for (int k = 0; k < count; ++k) t.push_back(morph::frameWeight(k, count - 1));
    return t;
  }

  std::vector<std::string> tgaFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().extension() == ".tga" && e.path().stem().string().rfind("photo", 0) != 0)
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

inline constexpr const char* kExitTime0 = "Time that you used VALDOR v3.0 was 0 h 0 min 0 s.";

struct EditCase {
  const char* what;
  int x0, y0, x1, y1;
  int column, row;  // the point that moves (left grid unless x0 > 320)
  morph::GridPoint expected;
};

}  // namespace driver_fixture
