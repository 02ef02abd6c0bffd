// Whole runs of valdor inside the test: a headless shell, the sample
// photographs and fonts in a fresh folder, and the user's hand as a script
// of pointer and key events.
#include "valdor/app/morph_driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/valdor/app/driver_fixture.h"
#include "valdor/engine/full_size_render.h"
#include "valdor/engine/full_size_tga.h"
#include "valdor/engine/image_resample.h"
#include "valdor/engine/photo_input.h"

namespace {

using namespace driver_fixture;

TEST_F(Driver, DraggedPointsReachTheSavedGridAndTheFrames) {
  const EditCase cases[] = {
      {"inner point by (10, 5)", 162, 101, 172, 106, 5, 5, {170, 105}},
      {"left border dragged diagonally: y only", 1, 61, 21, 71, 0, 3, {0, 70}},
      {"right photograph's top row: x only", 449, 2, 459, 30, 4, 0, {458, 0}},
      {"corner: nothing", 318, 2, 300, 40, 10, 0, {319, 0}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o =
        run({"photo1", "photo2", "3", "out"}, Hand::start().drag(c.x0, c.y0, c.x1, c.y1).key('g'));
    ASSERT_EQ(o.exitCode, 0) << o.err;
    morph::GridPair expected = defaultGrids();
    morph::ControlGrid& g = c.x0 > 320 ? expected.right : expected.left;
    g.points[morph::gridIndex(c.column, c.row)] = c.expected;
    const auto file = morph::encodeGridFile(expected);
    EXPECT_EQ(readBytes("save.gri"), Bytes(file.begin(), file.end()));
    const std::vector<Bytes> frames = expectedFrames(expected, sequence(3), false);
    EXPECT_EQ(tgaFiles(), (std::vector<std::string>{"out0.tga", "out1.tga", "out2.tga"}));
    for (int k = 0; k < 3; ++k)
      EXPECT_TRUE(readBytes("out" + std::to_string(k) + ".tga") == frames[k]) << k;
    if (c.column == 5) {  // a moved inner point shows in the in-between frame
      EXPECT_FALSE(frames[1] == expectedFrames(defaultGrids(), sequence(3), false)[1]);
    }
  }
}

TEST_F(Driver, FramesOnManyThreadsAreTheOneThreadFrames) {
  fs::copy_file(kData + "sample.gri", dir.file("grille.gri"));
  const auto expected = expectedFrames(
      [] {
        morph::GridPair g{};
        morph::loadGridFile(kData + "sample.gri", g);
        return g;
      }(),
      sequence(15), false);
  for (int threads : {1, 2, 16}) {
    SCOPED_TRACE(threads);
    program = {};
    program.threadCount = threads;
    const Outcome o = run({"photo1", "photo2", "15", "f", "grille"}, Hand::start().key('g'));
    ASSERT_EQ(o.exitCode, 0) << o.err;
    for (int k = 0; k < 15; ++k)
      EXPECT_TRUE(readBytes("f" + std::to_string(k) + ".tga") == expected[k]) << k;
  }
}

// Without a window a run draws nothing on the editing screen (the pointer
// aside); what it writes and says is the same as when it draws everything.
TEST_F(Driver, ARunThatNoWindowShowsDrawsNothingAndWritesTheSame) {
  fs::copy_file(kData + "sample.gri", dir.file("grille.gri"));
  struct Run {
    Outcome outcome;
    std::vector<Bytes> files;
    std::size_t drawnPixels;
  };
  const auto runOnce = [&](bool drawn) {
    program = {};
    drawUnseen = drawn;
    fs::copy_file(kData + "sample.gri", dir.file("grille.gri"),
                  fs::copy_options::overwrite_existing);
    Run r{run({"photo1", "photo2", "4", "f", "grille"}, Hand::start().key('g')), {}, 0};
    for (const char* name : {"f0.tga", "f1.tga", "f2.tga", "f3.tga", "grille.gri"})
      r.files.push_back(readBytes(name));
    r.drawnPixels = static_cast<std::size_t>(std::count_if(
        lastEditingScreen.begin(), lastEditingScreen.end(), [](std::uint8_t v) { return v != 0; }));
    for (int k = 0; k < 4; ++k) fs::remove(dir.file("f" + std::to_string(k) + ".tga"));
    return r;
  };
  const Run drawn = runOnce(true);
  const Run unseen = runOnce(false);
  ASSERT_EQ(drawn.outcome.exitCode, 0) << drawn.outcome.err;
  EXPECT_EQ(unseen.outcome.exitCode, 0);
  EXPECT_EQ(unseen.outcome.out, drawn.outcome.out);
  EXPECT_EQ(unseen.outcome.err, drawn.outcome.err);
  EXPECT_TRUE(unseen.files == drawn.files);
  EXPECT_GT(drawn.drawnPixels, static_cast<std::size_t>(2 * morph::kPhotoPixels));
  EXPECT_LE(unseen.drawnPixels, static_cast<std::size_t>(morph::kArrowPixels));
}

TEST_F(Driver, AFailedFrameWriteStopsThereWithTheEarlierFileIntact) {
  // A folder holding a file where frame 3 goes: it cannot be opened for
  // writing, so the save is refused as access denied (DOS error 5), in
  // words what it is.
  fs::create_directory(dir.file("f3.tga"));
  testing_support::writeBytes(dir.file("f3.tga") + "/kept", {1, 2, 3});
  for (int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    program = morph::MorphProgram{};
    program.threadCount = threads;
    const Outcome o = run({"photo1", "photo2", "15", "f"}, Hand::start().key('g'));
    EXPECT_EQ(o.exitCode, platform::kDosAccessDenied);
    EXPECT_EQ(o.err, "Runtime error 5\nvaldor: cannot write f3.tga: it is a folder\n");
    EXPECT_EQ(tgaFiles(), (std::vector<std::string>{"f0.tga", "f1.tga", "f2.tga", "f3.tga"}));
    EXPECT_TRUE(fs::is_directory(dir.file("f3.tga")));
    EXPECT_EQ(readBytes(dir.file("f3.tga") + "/kept"), (Bytes{1, 2, 3}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}),
              8);  // fnt, the photographs, save.gri, four frame names: no temporaries
    for (int k = 0; k < 3; ++k) fs::remove(dir.file("f" + std::to_string(k) + ".tga"));
  }
}

TEST_F(Driver, AGridFileIsReadAndSavedBackWithFiveArguments) {
  fs::copy_file(kData + "sample.gri", dir.file("grille.gri"));
  morph::GridPair sample{};
  ASSERT_EQ(morph::readGridFile("grille.gri", sample), 0);
  const Outcome o = run({"photo1", "photo2", "2", "out", "grille"},
                        Hand::start().drag(162, 101, 172, 106).key(' '));
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_FALSE(fileExists("save.gri"));
  morph::GridPair saved{};
  ASSERT_EQ(morph::readGridFile("grille.gri", saved), 0);
  const int k = morph::nearestGridPoint(sample.left, 162, 101);
  EXPECT_EQ(saved.left.points[k].x, sample.left.points[k].x + 10);
  EXPECT_EQ(saved.left.points[k].y, sample.left.points[k].y + 5);
  EXPECT_TRUE(readBytes("out0.tga") == expectedFrames(saved, sequence(2), false)[0]);
  EXPECT_NE(o.out.find("Time that you used VALDOR v3.0 was 0 h 0 min "), std::string::npos);
}

TEST_F(Driver, HighQualityGivesSmoothedFramesAndOutputModeThreeOneIntermediate) {
  Outcome o = run({"photo1", "photo2", "2", "out"}, Hand::start().click(500, 235).key('g'));
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(program.highQuality, 1);
  const auto smoothed = expectedFrames(defaultGrids(), sequence(2), true);
  EXPECT_TRUE(readBytes("out0.tga") == smoothed[0]);
  EXPECT_TRUE(readBytes("out1.tga") == smoothed[1]);
  EXPECT_FALSE(readBytes("out1.tga") == expectedFrames(defaultGrids(), sequence(2), false)[1]);

  fs::remove("out0.tga");
  fs::remove("out1.tga");
  program = {};
  o = run({"photo1", "photo2", "15", "mid"}, Hand::start().click(450, 345).key('g'));
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(program.outputMode, 3);
  EXPECT_EQ(tgaFiles(), std::vector<std::string>{"mid.tga"});
  EXPECT_TRUE(readBytes("mid.tga") == expectedFrames(defaultGrids(), {0.5}, false)[0]);

  // And back to one file per frame.
  fs::remove("mid.tga");
  program = {};
  o = run({"photo1", "photo2", "1", "one"}, Hand::start().click(450, 345).click(450, 325).key('g'));
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(tgaFiles(), std::vector<std::string>{"one0.tga"});
  // A run of one frame is the first photograph alone.
  EXPECT_TRUE(readBytes("one0.tga") == expectedFrames(defaultGrids(), {1.0}, false)[0]);
}

TEST_F(Driver, EscExitItemAndClosedWindowEndWithoutSavingOrFrames) {
  fs::copy_file(kData + "sample.gri", dir.file("grille.gri"));
  const Bytes grid = readBytes("grille.gri");
  struct Case {
    const char* what;
    Hand hand;
  };
  const Case cases[] = {
      {"Esc after a drag", Hand::start().drag(162, 101, 172, 106).key(27)},
      {"EXIT item", Hand::start().drag(162, 101, 172, 106).click(500, 365).key('g')},
      {"window closed in the middle of a drag", Hand::start().move(162, 101).quit().key('g')},
      {"window closed on the title screen", Hand{}.quit().key(13).key('g')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = run({"photo1", "photo2", "3", "out", "grille"}, c.hand);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(readBytes("grille.gri"), grid);
    EXPECT_TRUE(tgaFiles().empty());
    EXPECT_NE(o.out.find(kExitTime0), std::string::npos) << o.out;
  }
}

// The Enter that answers the language screen is that screen's: the editing
// screen still comes, and the grid saved is the one the hand placed.
TEST_F(Driver, TheLanguageScreensKeyDoesNotStartTheCalculation) {
  // The screens' polls take a few events each before the drag.
  Hand hand = Hand{}.key(13).key(13).move(300, 300).move(300, 300).move(300, 300);
  const Outcome o = run({"photo1", "photo2", "2", "out"}, hand.drag(162, 101, 172, 106).key('g'));
  ASSERT_EQ(o.exitCode, 0) << o.err;
  morph::GridPair moved = defaultGrids();
  moved.left.points[morph::gridIndex(5, 5)] = {170, 105};
  const auto f = morph::encodeGridFile(moved);
  EXPECT_EQ(readBytes("save.gri"), Bytes(f.begin(), f.end()));
}

// A press flips the quality once however many passes of the loop it lasts.
TEST_F(Driver, QualityFlipsOncePerPress) {
  struct Case {
    int presses;
    int heldPasses;
    std::uint8_t expected;
  } const cases[] = {{1, 1, 1}, {1, 5, 1}, {1, 6, 1}, {2, 3, 0}, {3, 4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.presses) + " presses held " + std::to_string(c.heldPasses));
    Hand hand = Hand::start();
    for (int p = 0; p < c.presses; ++p) {
      hand.move(470, 235);
      hand.events.push_back({InputKind::kPress, 0, 0, 0});
      for (int k = 0; k < c.heldPasses; ++k) hand.move(470, 235);
      hand.events.push_back({InputKind::kRelease, 0, 0, 0});
      hand.move(470, 235).move(470, 235);
    }
    const Outcome o = run({"photo1", "photo2", "1", "q"}, hand.key('g'));
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(program.highQuality, c.expected);
  }
}

// A long save name is drawn in its own space: a click on what shows of it is
// no click on EXIT.
TEST_F(Driver, AClickOnALongSaveNameIsNoExit) {
  const std::string name(40, 'n');
  const Outcome o = run({"photo1", "photo2", "1", name}, Hand::start().click(470, 366).key('g'));
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_TRUE(fileExists(name + "0.tga"));
}

// Closing the window during the calculation ends the run after the frame
// being written; the frames written so far are whole.
TEST_F(Driver, ClosingTheWindowStopsTheCalculationAfterTheFrameInHand) {
  // Frames one after another take one event between frames: the close comes
  // after a few frames, long before the last.  (Side by side, the events are
  // read whenever the display is refreshed, too seldom for a scripted count.)
  constexpr int kFrames = 40;
  program.threadCount = 1;
  Hand hand = Hand::start().key('g');
  for (int k = 0; k < 5; ++k) hand.move(10, 10);
  const Outcome o = run({"photo1", "photo2", std::to_string(kFrames), "c"}, hand.quit());
  EXPECT_EQ(o.exitCode, 1);
  const auto written = tgaFiles();
  ASSERT_GE(written.size(), 2u);
  ASSERT_LT(written.size(), 10u);
  const auto expected = expectedFrames(defaultGrids(), sequence(kFrames), false);
  for (std::size_t k = 0; k < written.size(); ++k) {
    const std::string name = "c" + std::to_string(k) + ".tga";
    ASSERT_TRUE(fileExists(name)) << name;
    EXPECT_TRUE(readBytes(name) == expected[k]) << name;
  }
  EXPECT_TRUE(fileExists("save.gri"));
  // The frame staged when the close came is dropped, not left as a temporary.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}),
            static_cast<long>(4 + written.size()));  // fnt, the photographs, save.gri, frames
  EXPECT_NE(o.out.find("Time that you used VALDOR v3.0 was"), std::string::npos) << o.out;
}

TEST_F(Driver, SixArgumentsIgnoreTheFifthAndSaveToSaveGri) {
  const Outcome o =
      run({"photo1", "photo2", "1", "out", "missing", "extra"}, Hand::start().key('g'));
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_TRUE(fileExists("save.gri"));
  EXPECT_FALSE(fileExists("missing.gri"));
}

TEST_F(Driver, MoreThan256FramesAreNotWrapped) {
  const Outcome o = run({"photo1", "photo2", "257", "f"}, Hand::start().key('g'));
  ASSERT_EQ(o.exitCode, 0) << o.err;
  const auto names = tgaFiles();
  EXPECT_EQ(names.size(), 257u);
  EXPECT_TRUE(fileExists("f256.tga"));
  EXPECT_TRUE(fileExists("f9.tga") && fileExists("f10.tga") && !fileExists("f09.tga"));
}

TEST(FrameCount, OneTo2048InTheOldNumberForms) {
  struct Case {
    const char* text;
    int count;  // 0: refused as not a number, -1: refused as out of range
  } const cases[] = {
      {"15", 15},   {"  15", 15}, {"\t7", 7},
      {"+3", 3},    {"$F", 15},   {"$800", 2048},
      {"-$1", -1},  {"1", 1},     {"2048", 2048},
      {"2049", -1}, {"0", -1},    {"-3", -1},
      {"300", 300}, {"15 ", 0},   {"1.5", 0},
      {"abc", 0},   {"", 0},      {"$", 0},
      {"-", 0},     {"12a", 0},   {"99999999999999999999", -1},
      {"$fff", -1}, {"0x10", 0},
  };
  for (const Case& c : cases) {
    int count = -1;
    const auto expected = c.count > 0    ? morph::FrameCount::kOk
                          : c.count == 0 ? morph::FrameCount::kNotANumber
                                         : morph::FrameCount::kOutOfRange;
    EXPECT_EQ(morph::parseFrameCount(c.text, count), expected) << '"' << c.text << '"';
    if (c.count > 0) {
      EXPECT_EQ(count, c.count) << c.text;
    }
  }
}

TEST_F(Driver, UsageBadCountAndMissingPhotograph) {
  const std::string usage =
      "VALDOR v3.0\n\nUsage : VALDOR image1 image2 nb_images save_file [grille_file]\n\n"
      "ex : VALDOR tga\\photo1 tga\\photo2 15 anim\\save gri\\grille\n\n";
  Outcome o = run({"photo1", "photo2", "15"}, Hand{});
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.out, usage);

  // A count outside 1..2048 is refused like a non-number, with its own message.
  const std::pair<const char*, const char*> refusals[] = {
      {"abc", "The 3rd parameter should be numeric\n"},
      {"0", "The 3rd parameter should be a number from 1 to 2048\n"},
      {"-4", "The 3rd parameter should be a number from 1 to 2048\n"},
      {"2049", "The 3rd parameter should be a number from 1 to 2048\n"},
  };
  for (const auto& [count, message] : refusals) {
    o = run({"photo1", "photo2", count, "out"}, Hand{});
    EXPECT_EQ(o.exitCode, 1) << count;
    EXPECT_EQ(o.err, message);
    EXPECT_EQ(o.out, usage);
  }

  o = run({"nope", "photo2", "3", "out"}, Hand::start());
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.err, "Impossible d'ouvrir le fichier nope.tga !\n");
  o = run({"photo1", "gone", "3", "out"}, Hand::startInEnglish());
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(program.language, morph::kEnglish);
  EXPECT_EQ(o.err, "File gone.tga not found !\n");
  EXPECT_TRUE(tgaFiles().empty());
  EXPECT_FALSE(fileExists("save.gri"));
}

// A grid file or a frame folder that is not there stops the run before any
// screen (the fonts are not even read: without them the run still gets
// this far), with the stop the read or the first write would give and what
// to do about it.
TEST_F(Driver, AMissingGridFileOrFrameFolderIsFoundBeforeAnyScreen) {
  fs::remove_all(dir.file("fnt"));
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* err;
  } cases[] = {
      {{"photo1", "photo2", "3", "out", "absent"},
       2,
       "Runtime error 2\nvaldor: cannot read absent.gri: the file does not exist\n"
       "valdor: leave out the fifth argument to start from regular grids\n"},
      {{"photo1", "photo2", "3", "out", "gri\\absent"},
       3,
       "Runtime error 3\nvaldor: cannot read gri\\absent.gri: its folder does not exist\n"
       "valdor: leave out the fifth argument to start from regular grids\n"},
      {{"photo1", "photo2", "3", "nowhere\\f"},
       3,
       "Runtime error 3\nvaldor: cannot write nowhere\\f0.tga: its folder does not exist\n"
       "valdor: make the folder nowhere first (mkdir -p 'nowhere'), or name one that exists\n"},
      {{"photo1", "photo2", "3", "photo1.tga/f"},
       3,
       "Runtime error 3\nvaldor: cannot write photo1.tga/f0.tga: its folder does not exist\n"
       "valdor: make the folder photo1.tga first (mkdir -p 'photo1.tga'), or name one that "
       "exists\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Outcome o = run(c.args, Hand::start());
    EXPECT_EQ(o.exitCode, c.exitCode);
    EXPECT_EQ(o.err, c.err);
    EXPECT_TRUE(tgaFiles().empty());
    EXPECT_FALSE(fileExists("save.gri"));
  }
}

}  // namespace

// At another frame size the driver hands the renderer the photographs as
// scaled to the frames and the frame weights of each output mode, writes
// upright 24-bit frames, and leaves the calculation screen at 320 × 200.
TEST_F(Driver, OtherFrameSizesGoThroughTheFullSizeRenderer) {
  constexpr int kWidth = 64, kHeight = 40;
  const auto sized = [&](const char* name) {
    morph::PhotoRead read = morph::readPhotograph(name, 64 << 20);
    return morph::coverCrop(read.image, kWidth, kHeight);
  };
  const morph::RgbImage first = sized("photo1.tga"), second = sized("photo2.tga");
  const auto expectedFile = [&](double weight) {
    morph::RgbImage frame;
    morph::renderFullSizeFrame(defaultGrids(), first, second, {weight, weight}, false, frame);
    return morph::encodeRgbTga(frame);
  };
  Outcome o = run({"--size", "64x40", "photo1", "photo2", "3", "out"}, Hand::start().key('g'));
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(tgaFiles(), (std::vector<std::string>{"out0.tga", "out1.tga", "out2.tga"}));
  for (int k = 0; k < 3; ++k)
    EXPECT_TRUE(readBytes("out" + std::to_string(k) + ".tga") ==
                expectedFile(morph::frameWeight(k, 2)))
        << k;
  EXPECT_EQ(readBytes("out0.tga")[17], 0x20);

  for (int k = 0; k < 3; ++k) fs::remove("out" + std::to_string(k) + ".tga");
  program = {};
  o = run({"--size", "64x40", "photo1", "photo2", "15", "mid"},
          Hand::start().click(450, 345).key('g'));
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(tgaFiles(), std::vector<std::string>{"mid.tga"});
  EXPECT_TRUE(readBytes("mid.tga") == expectedFile(0.5));
}
