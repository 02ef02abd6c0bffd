// The editing screen's own keys in whole runs: undo and redo, saving the
// grids without computing, the edits kept when a session ends unsaved, the
// arrows' nudges, and the keys that never start the calculation.
#include "valdor/app/editing_session.h"

#include <gtest/gtest.h>

#include "tests/valdor/app/driver_fixture.h"
#include "valdor/engine/point_matcher.h"

namespace {

using namespace driver_fixture;

constexpr std::uint8_t kUp = 72, kPageUp = 73, kLeft = 75, kRight = 77, kDown = 80, kPageDown = 81,
                       kF11 = 133, kF1 = 59;

// Two drags on the left photograph: point (5, 5) by (10, 5), point (2, 3) by (4, -6).
Hand twoDrags() { return Hand::start().drag(162, 101, 172, 106).drag(65, 61, 69, 55); }

morph::GridPair afterFirst() {
  morph::GridPair g = Driver::defaultGrids();
  g.left.points[morph::gridIndex(5, 5)] = {170, 105};
  return g;
}

morph::GridPair afterBoth() {
  morph::GridPair g = afterFirst();
  g.left.points[morph::gridIndex(2, 3)] = {68, 54};
  return g;
}

Bytes fileOf(const morph::GridPair& g) {
  const auto bytes = morph::encodeGridFile(g);
  return Bytes(bytes.begin(), bytes.end());
}

TEST_F(Driver, UndoAndRedoStepThroughTheChangesOfTheSession) {
  struct Case {
    const char* what;
    std::vector<char> keys;
    morph::GridPair expected;
  };
  const Case cases[] = {
      {"nothing undone", {}, afterBoth()},
      {"one undo", {'z'}, afterFirst()},
      {"two undos", {'z', 'z'}, defaultGrids()},
      {"more undos than changes", {'z', 'z', 'z', 'z'}, defaultGrids()},
      {"undo, redo with Ctrl+Y", {'z', 'z', 'y'}, afterFirst()},
      {"undo, redo with Ctrl+Shift+Z", {'z', 'Z'}, afterBoth()},
      {"more redos than undos", {'z', 'y', 'y', 'Z'}, afterBoth()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    program = {};
    Hand hand = twoDrags();
    for (char k : c.keys) hand.control(k);
    const Outcome o = run({"photo1", "photo2", "2", "f"}, hand.key('g'));
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(readBytes("save.gri"), fileOf(c.expected));
    EXPECT_TRUE(readBytes("f1.tga") == expectedFrames(c.expected, sequence(2), false)[1]);
    // Every line went off where it was and on where it is: the screen is the
    // one of a session that made those grids directly.
  }
  // A new change after an undo forgets what could be redone.
  program = {};
  const Outcome o = run({"photo1", "photo2", "2", "f"},
                        twoDrags().control('z').drag(32, 21, 40, 21).control('y').key('g'));
  ASSERT_EQ(o.exitCode, 0) << o.err;
  morph::GridPair expected = afterFirst();
  expected.left.points[morph::gridIndex(1, 1)] = {40, 20};
  EXPECT_EQ(readBytes("save.gri"), fileOf(expected));
}

TEST_F(Driver, UndoLeavesTheScreenOfTheGridsItGivesBack) {
  program = {};
  ASSERT_EQ(
      run({"photo1", "photo2", "2", "f"}, Hand::start().drag(162, 101, 162, 101).key(27)).exitCode,
      1);
  const Bytes untouched = lastEditingScreen;
  program = {};
  ASSERT_EQ(run({"photo1", "photo2", "2", "f"},
                twoDrags().control('z').control('z').drag(162, 101, 162, 101).key(27))
                .exitCode,
            1);
  EXPECT_TRUE(lastEditingScreen == untouched);
}

TEST_F(Driver, CtrlSSavesTheGridsWithoutComputing) {
  fs::copy_file(kData + "sample.gri", dir.file("grille.gri"));
  morph::GridPair sample{};
  morph::loadGridFile("grille.gri", sample);
  // Point (5, 5) of the sample grid moved by (10, 5).
  const morph::GridPoint start = sample.left.points[morph::gridIndex(5, 5)];
  morph::GridPair moved = sample;
  moved.left.points[morph::gridIndex(5, 5)] = {static_cast<std::int16_t>(start.x + 10),
                                               static_cast<std::int16_t>(start.y + 5)};
  const Outcome o =
      run({"photo1", "photo2", "2", "f", "grille"},
          Hand::start().drag(start.x + 1, start.y, start.x + 11, start.y + 5).control('s').key(27));
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(readBytes("grille.gri"), fileOf(moved));
  EXPECT_TRUE(tgaFiles().empty());
  // Saved, then left: nothing is unsaved.
  EXPECT_FALSE(fileExists(morph::kUnsavedGridFile));
  EXPECT_FALSE(fileExists("save.gri"));

  // With four arguments Ctrl+S writes save.gri.
  program = {};
  EXPECT_EQ(run({"photo1", "photo2", "2", "f"}, twoDrags().control('s').quit()).exitCode, 1);
  EXPECT_EQ(readBytes("save.gri"), fileOf(afterBoth()));
  EXPECT_FALSE(fileExists(morph::kUnsavedGridFile));
}

TEST_F(Driver, EditsNotSavedGoToTheUnsavedFileWhenTheSessionEnds) {
  struct Case {
    const char* what;
    Hand hand;
    bool kept;
    morph::GridPair grids;
  };
  const Case cases[] = {
      {"Esc", Hand(twoDrags()).key(27), true, afterBoth()},
      {"EXIT", Hand(twoDrags()).click(500, 365), true, afterBoth()},
      {"window closed", Hand(twoDrags()).quit(), true, afterBoth()},
      {"saved, then changed", Hand(twoDrags()).control('s').control('z').key(27), true,
       afterFirst()},
      {"no change", Hand::start().key(27), false, {}},
      {"a press that moved nothing", Hand::start().drag(162, 101, 162, 101).key(27), false, {}},
      {"changes all undone", Hand(twoDrags()).control('z').control('z').key(27), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(morph::kUnsavedGridFile);
    program = {};
    const Outcome o = run({"photo1", "photo2", "2", "f"}, c.hand);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(tgaFiles().empty());
    ASSERT_EQ(fileExists(morph::kUnsavedGridFile), c.kept);
    if (!c.kept) {
      EXPECT_EQ(o.err.find("valdor-unsaved.gri"), std::string::npos) << o.err;
      continue;
    }
    EXPECT_EQ(readBytes(morph::kUnsavedGridFile), fileOf(c.grids));
    // One line names the file (French: the language screen's default).
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_NE(o.err.find("valdor-unsaved.gri"), std::string::npos) << o.err;
  }
}

TEST_F(Driver, ArrowsNudgeTheLastPointTouchedEachOneAnUndoStep) {
  // A press on point (5, 5) that moves nothing makes it the point touched.
  Hand hand = Hand::start().drag(162, 101, 162, 101);
  hand.extended(kRight).extended(kRight).extended(kDown).extended(kUp).extended(kUp);
  hand.extended(kLeft).control('z');
  const Outcome o = run({"photo1", "photo2", "2", "f"}, hand.key('g'));
  ASSERT_EQ(o.exitCode, 0) << o.err;
  morph::GridPair expected = defaultGrids();
  expected.left.points[morph::gridIndex(5, 5)] = {162, 99};  // the left undone
  EXPECT_EQ(readBytes("save.gri"), fileOf(expected));

  // Before any point is touched the arrows do nothing; a right-grid border
  // point only slides along its border.
  program = {};
  const Outcome border = run({"photo1", "photo2", "2", "f"}, Hand::start()
                                                                 .extended(kRight)
                                                                 .drag(639, 61, 639, 61)
                                                                 .extended(kRight)
                                                                 .extended(kDown)
                                                                 .key('g'));
  ASSERT_EQ(border.exitCode, 0) << border.err;
  expected = defaultGrids();
  expected.right.points[morph::gridIndex(10, 3)] = {639, 61};
  EXPECT_EQ(readBytes("save.gri"), fileOf(expected));
}

TEST_F(Driver, ReservedKeysNeverStartTheCalculation) {
  struct Case {
    const char* what;
    Hand keys;
  };
  const Case cases[] = {
      {"Ctrl+Z", Hand{}.control('z')},
      {"Ctrl+Y", Hand{}.control('y')},
      {"Ctrl+Shift+Z", Hand{}.control('Z')},
      {"Ctrl+G", Hand{}.control('g')},
      {"Ctrl+M", Hand{}.control('m')},
      {"Ctrl+S", Hand{}.control('s')},
      {"arrows", Hand{}.extended(kUp).extended(kDown).extended(kLeft).extended(kRight)},
      {"PageUp, PageDown", Hand{}.extended(kPageUp).extended(kPageDown)},
      {"F11", Hand{}.extended(kF11)},
      {"the wheel", Hand{}.move(100, 100).wheel(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    program = {};
    Hand hand = Hand::start();
    for (const InputEvent& e : c.keys.events) hand.events.push_back(e);
    const Outcome o = run({"photo1", "photo2", "2", "f"}, hand.quit());
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(tgaFiles().empty());
  }
  // Any other extended key computes, and its second code is no key of its own.
  program = {};
  const Outcome o = run({"photo1", "photo2", "2", "f"}, Hand::start().extended(kF1));
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(tgaFiles(), (std::vector<std::string>{"f0.tga", "f1.tga"}));
}

}  // namespace

namespace {

// The photograph as the matcher takes it, read here on its own: red, green,
// blue from the top row.
morph::RgbImage photoAsMatcherTakesIt(const std::string& name) {
  const Bytes file = readBytes(name);
  morph::RgbImage image{morph::kPhotoWidth, morph::kPhotoHeight, {}};
  for (int i = 0; i < morph::kPhotoPixels; ++i)
    for (int c : {2, 1, 0}) image.rgb.push_back(file[morph::kTgaHeaderSize + 3 * i + c]);
  return image;
}

TEST_F(Driver, CtrlMPlacesTheRightGridByTheMatcherInOneUndoStep) {
  fs::copy_file(kData + "sample.gri", dir.file("grille.gri"));
  morph::GridPair sample{};
  morph::loadGridFile("grille.gri", sample);
  morph::GridPair matched = sample;
  matched.right =
      morph::clampGridToPhoto(morph::matchRightGrid(sample, photoAsMatcherTakesIt("photo1.tga"),
                                                    photoAsMatcherTakesIt("photo2.tga")),
                              morph::RIGHT_GRID_OFFSET);
  const Outcome o =
      run({"photo1", "photo2", "2", "f", "grille"}, Hand::start().control('m').key('g'));
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(readBytes("grille.gri"), fileOf(matched));

  fs::copy_file(kData + "sample.gri", dir.file("grille.gri"), fs::copy_options::overwrite_existing);
  program = {};
  const Outcome undone = run({"photo1", "photo2", "2", "f", "grille"},
                             Hand::start().control('m').control('z').key('g'));
  ASSERT_EQ(undone.exitCode, 0) << undone.err;
  EXPECT_EQ(readBytes("grille.gri"), fileOf(sample));
}

}  // namespace
