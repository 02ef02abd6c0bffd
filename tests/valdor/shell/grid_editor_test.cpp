/*
 * Drives the control grid editor with scripted pointer events and checks both the moved points and
 * the screen. The Editor fixture fills the display with a pattern, keeps a copy and compares
 * against it, so drawing that is not undone by a second XOR shows up as changed pixels. Line,
 * circle and nearest-point tests cover the parts that editGrid builds on; the later ones run whole
 * drags, broken-off drags, quick taps and one-pixel nudges. The pointer must be started before
 * editGrid and hidden before the screen is compared, as its arrow is in the same memory.
 */
#include "valdor/shell/grid_editor.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "tests/valdor/shell/shell_fixture.h"
#include "valdor/shell/editing_display.h"
#include "valdor/shell/mouse_pointer.h"

namespace {

using platform::InputEvent;
using platform::InputKind;
using Pixel = std::pair<int, int>;

InputEvent move(int x, int y) { return {InputKind::kMove, x, y, 0}; }
// Button events carry no useful position; the button acts where the last move put the pointer.
InputEvent press() { return {InputKind::kPress, 0, 0, 0}; }
InputEvent release() { return {InputKind::kRelease, 0, 0, 0}; }

bool samePoints(const morph::ControlGrid& a, const morph::ControlGrid& b) {
  for (int k = 0; k < morph::kGridPoints; ++k)
    if (a.points[k].x != b.points[k].x || a.points[k].y != b.points[k].y) return false;
  return true;
}

// A striped "photograph" on the editing screen, so any pixel XORed an odd
// number of times shows.
struct Editor : shell_test::HeadlessShell {
  morph::GridPair grids{};
  std::vector<std::uint8_t> photo;
  Editor() {
    EXPECT_EQ(morph::tryChooseEditingMode(shell, morph::kEnglish), 0);
    // The values run from 128 to 188, inside the grey range and never 0. Since 640 is not a
    // multiple of 61, the stripes shift by 30 from row to row, so a pixel copied from the wrong
    // row is likely to show.
    for (int i = 0; i < platform::kVideoMemoryBytes; ++i)
      shell.display.videoMemory[i] = static_cast<std::uint8_t>(128 + i % 61);
    photo = shell.display.videoMemory;
    // The default points are 32 apart in x and 20 in y, with the last column and row pulled in to
    // 319 and 199: point (5, 5) is at (160, 100), and at (480, 100) in the right grid.
    morph::makeDefaultGrid(grids.left, 0, 0);
    morph::makeDefaultGrid(grids.right, morph::RIGHT_GRID_OFFSET, 0);
  }
  // Collects the positions that differ from the saved pattern, turning index i back into x = i %
  // 640 and y = i / 640. An empty set means that the screen is whole.
  std::set<Pixel> changed() const {
    std::set<Pixel> out;
    for (int i = 0; i < platform::kVideoMemoryBytes; ++i)
      if (shell.display.videoMemory[i] != photo[i]) out.insert({i % 640, i / 640});
    return out;
  }
  // The pointer started and moved to `from`; a press, `holds` readings with
  // the button down, a move to `to`, the release.
  void drag(Pixel from, Pixel to, int holds = 2) {
    EXPECT_EQ(morph::tryStartPointer(shell, morph::kEnglish), 0);
    shell.display.script.push_back(move(from.first, from.second));
    int x = 0, y = 0;
    // The position read here is not used; the call lets the pointer take in the first move before
    // the press is queued.
    morph::pointerPosition(shell, x, y);
    shell.display.script.push_back(press());
    for (int k = 0; k < holds; ++k) shell.display.script.push_back(move(from.first, from.second));
    shell.display.script.push_back(move(to.first, to.second));
    shell.display.script.push_back(release());
  }
};

TEST_F(Editor, LinesAreTheSameWhicheverEndComesFirstAndIncludeBothEnds) {
  const int lines[][4] = {{10, 10, 40, 22}, {10, 10, 17, 60}, {50, 50, 20, 41},
                          {5, 90, 5, 30},   {30, 7, 90, 7},   {100, 100, 100, 100},
                          {60, 60, 80, 40}, {60, 60, 40, 80}};
  for (const auto& l : lines) {
    // Start and end x in one number, such as 10040 for the line from x 10 to x 40.
    SCOPED_TRACE(l[0] * 1000 + l[2]);
    morph::xorLine(shell, l[0], l[1], l[2], l[3], 0xC0);
    const std::set<Pixel> forward = changed();
    EXPECT_TRUE(forward.count({l[0], l[1]}) && forward.count({l[2], l[3]}));
    // One pixel per step of the longer axis plus the first: (10, 10) to (40, 22) gives max(30, 12)
    // + 1 = 31. A pixel hit twice would cancel itself and make the set too small.
    EXPECT_EQ(forward.size(),
              static_cast<std::size_t>(std::max(std::abs(l[2] - l[0]), std::abs(l[3] - l[1])) + 1));
    // Both directions must cover the same pixels, or lines drawn from one end and taken off from
    // the other would leave specks behind.
    morph::xorLine(shell, l[2], l[3], l[0], l[1], 0xC0);
    EXPECT_TRUE(changed().empty()) << "the reversed line covers other pixels";
  }
}

TEST_F(Editor, ShallowLineStepsWhereBresenhamDoes) {
  morph::xorLine(shell, 0, 0, 5, 2, 0xC0);
  // The exact line has y = 0.4 * x, that is 0, 0.4, 0.8, 1.2, 1.6, 2, which rounds to 0, 0, 1, 1,
  // 2, 2.
  EXPECT_EQ(changed(), (std::set<Pixel>{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}));
}

// The stepping rule gives the octant (5, 0), (5, 1), (5, 2), (4, 3): 4 + 3 × 8
// pixels.  (A count of 32 would need a fifth step the rule never takes.)
TEST_F(Editor, MarkerCircleOfRadiusFiveIsTheBresenhamOutlineEachPixelOnce) {
  morph::xorCircle(shell, 100, 100, 5, 0xC0);
  const std::set<Pixel> ring = changed();
  EXPECT_EQ(ring.size(), 28u);
  for (const Pixel& p : {Pixel{105, 102}, Pixel{104, 103}, Pixel{103, 104}, Pixel{97, 96}})
    EXPECT_TRUE(ring.count(p)) << p.first << "," << p.second;
  // This needs its own check: 4 * 4 + 4 * 4 = 32 lies within the bounds of 16 and 36 tested below.
  EXPECT_FALSE(ring.count({104, 104}));
  for (const auto& [x, y] : ring) {
    const int r2 = (x - 100) * (x - 100) + (y - 100) * (y - 100);
    EXPECT_GE(r2, 16);
    EXPECT_LE(r2, 36);
  }
  // The points on the axes belong to two octants at once. Plotting them for both would XOR them
  // twice and leave gaps in the ring.
  for (const Pixel& p : {Pixel{105, 100}, Pixel{100, 95}, Pixel{95, 100}, Pixel{100, 105}})
    EXPECT_TRUE(ring.count(p));
  morph::xorCircle(shell, 100, 100, 5, 0xC0);
  EXPECT_TRUE(changed().empty());
}

TEST_F(Editor, DrawingAGridTwiceLeavesThePhotograph) {
  morph::drawGrid(shell, grids.left);
  EXPECT_FALSE(changed().empty());
  // Row 7 lies between the crossings at y 0 and y 20 on the grid line x = 32, so one line alone
  // passes through this pixel.
  EXPECT_EQ(morph::pixelAt(shell, 32, 7), photo[7 * 640 + 32] ^ 0xC0);
  morph::drawGrid(shell, grids.left);
  EXPECT_TRUE(changed().empty());
}

// The distance is the sum of the x and y differences: (639, 199) is 838 from the origin. A result
// of -1 means that no point is nearer than 520.
TEST(NearestGridPoint, TiesKeepTheEarlierPointAndNothingAt520OrMore) {
  morph::ControlGrid g{};
  for (auto& p : g.points) p = {639, 199};
  EXPECT_EQ(morph::nearestGridPoint(g, 0, 0), -1);  // 838 away
  g.points[7] = {100, 100};
  g.points[30] = {104, 100};
  EXPECT_EQ(morph::nearestGridPoint(g, 102, 100), 7);  // both 2 away
  // Point 7 is now 3 away and point 30 just 1, so the later index wins when it is truly nearer.
  EXPECT_EQ(morph::nearestGridPoint(g, 103, 100), 30);
  for (auto& p : g.points) p = {520, 0};
  EXPECT_EQ(morph::nearestGridPoint(g, 0, 0), -1);  // exactly 520
  g.points[120] = {519, 0};
  EXPECT_EQ(morph::nearestGridPoint(g, 0, 0), 120);
}

struct DragCase {
  const char* what;
  int column, row;  // the point the press picks
  // Pointer positions of the press and the release. The point moves by their difference, so a
  // press slightly beside it does not make it jump.
  Pixel from, to;
  morph::GridPoint expected;
};

// (163, 98) to (173, 103) is a move by (10, 5), taking (160, 100) to (170, 105). Clamping comes
// after the move: 288 + 312 = 600 ends at 319, and 32 - 72 = -40 ends at 0.
TEST_F(Editor, DragsMoveAlongTheAllowedAxesAndStayInTheirPhotograph) {
  const DragCase cases[] = {
      {"inner point by (10, 5)", 5, 5, {163, 98}, {173, 103}, {170, 105}},
      {"left border: y only", 0, 5, {1, 100}, {21, 110}, {0, 110}},
      {"right border: y only", 10, 4, {318, 80}, {300, 70}, {319, 70}},
      {"top row: x only", 3, 0, {96, 1}, {106, 31}, {106, 0}},
      {"bottom row: x only", 3, 10, {96, 199}, {90, 150}, {90, 199}},
      {"corner stays", 0, 0, {1, 1}, {30, 30}, {0, 0}},
      {"corner stays", 10, 10, {318, 198}, {200, 100}, {319, 199}},
      {"clamped to x 319", 9, 5, {288, 100}, {600, 100}, {319, 100}},
      {"clamped to y 199 and x 0", 1, 9, {32, 180}, {-40, 390}, {0, 199}},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before has moved a point, so the grid starts from its default again; the screen is
    // already whole from the checks at the end of the loop.
    morph::makeDefaultGrid(grids.left, 0, 0);
    morph::drawGrid(shell, grids.left);
    const morph::GridPair before = grids;
    drag(c.from, c.to);
    morph::editGrid(shell, grids.left, grids.right, 0);
    const int k = morph::gridIndex(c.column, c.row);
    EXPECT_EQ(grids.left.points[k].x, c.expected.x);
    EXPECT_EQ(grids.left.points[k].y, c.expected.y);
    // Apart from the picked point, nothing in either grid may move.
    for (int other = 0; other < morph::kGridPoints; ++other) {
      if (other == k) continue;
      EXPECT_EQ(grids.left.points[other].x, before.left.points[other].x);
      EXPECT_EQ(grids.left.points[other].y, before.left.points[other].y);
    }
    EXPECT_TRUE(samePoints(grids.right, before.right));
    // The lines went off at the old place and on at the new one, the marker
    // is gone: taking the grid off leaves the photograph.
    morph::hidePointer(shell);
    // XORs the edited grid once more. If lines had been left at the old place, or the new ones not
    // drawn, changed() would not be empty.
    morph::drawGrid(shell, grids.left);
    EXPECT_TRUE(changed().empty());
    // The next case starts the pointer again through drag().
    morph::removePointerHandler(shell);
  }
}

TEST_F(Editor, RightGridPointsStayOnTheRightPhotograph) {
  // The press picks point (5, 5) at (480, 100). Moving by -383 would take x to 97, on the left
  // photograph, so it stops at 320.
  drag({483, 99}, {100, 99});
  morph::editGrid(shell, grids.right, grids.left, morph::RIGHT_GRID_OFFSET);
  EXPECT_EQ(grids.right.points[morph::gridIndex(5, 5)].x, 320);
  EXPECT_EQ(grids.right.points[morph::gridIndex(5, 5)].y, 100);
}

TEST_F(Editor, AReleaseThatCannotComeLeavesThePointWhereItWas) {
  drag({163, 98}, {173, 103}, 1);
  // Stop before the release: the script ends, no window, the release cannot come.
  shell.display.script.pop_back();
  // Takes off the move to (173, 103) too, leaving the press and one reading at the starting place.
  shell.display.script.pop_back();
  morph::editGrid(shell, grids.left, grids.right, 0);
  // Headless with nothing left to read: the point stays, and the screen is whole.
  EXPECT_EQ(grids.left.points[morph::gridIndex(5, 5)].x, 160);
  morph::hidePointer(shell);
  // The grid was not drawn in this test, so an empty set shows that whatever editGrid drew was
  // also taken off.
  EXPECT_TRUE(changed().empty());
}

TEST_F(Editor, ReleasedButtonPicksNothingAndNoPointNearEnoughChangesNothing) {
  EXPECT_EQ(morph::tryStartPointer(shell, morph::kEnglish), 0);
  shell.display.script.push_back(move(163, 98));
  morph::editGrid(shell, grids.left, grids.right, 0);  // button up
  for (auto& p : grids.left.points) p = {639, 199};
  const morph::GridPair before = grids;
  // With all points at (639, 199), a press at (0, 0) is 838 away from them, so no point is picked
  // and the move that follows has nothing to drag.
  shell.display.script = {move(0, 0), press(), move(0, 0), move(50, 50), release()};
  morph::editGrid(shell, grids.left, grids.right, 0);
  EXPECT_TRUE(samePoints(grids.left, before.left));
  morph::hidePointer(shell);
  EXPECT_TRUE(changed().empty());
}

// A press and its release that both came before the editor looked: a tap,
// or a quick flick of a drag.  It acts from where it was pressed, and only on
// the photograph it was pressed on.
TEST_F(Editor, APressReleasedBeforeThePollStillMovesItsPoint) {
  struct Case {
    const char* what;
    Pixel pressed, released;
    int editedOffset;
    morph::GridPoint expected;  // point (5, 5) of the edited grid
  };
  // What counts is where the button went down: a press at (483, 99) while the left grid is edited,
  // or at y 260, moves nothing, although the release at (163, 98) is close to a left point. On the
  // right photograph (483, 99) to (473, 109) takes (480, 100) to (470, 110).
  const Case cases[] = {
      {"a quick drag", {163, 98}, {173, 103}, 0, {170, 105}},
      {"a tap: moved by nothing", {163, 98}, {163, 98}, 0, {160, 100}},
      {"right photograph", {483, 99}, {473, 109}, morph::RIGHT_GRID_OFFSET, {470, 110}},
      {"pressed on the other photograph", {483, 99}, {163, 98}, 0, {160, 100}},
      {"pressed below the photographs", {163, 260}, {163, 98}, 0, {160, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    morph::makeDefaultGrid(grids.left, 0, 0);
    morph::makeDefaultGrid(grids.right, morph::RIGHT_GRID_OFFSET, 0);
    morph::ControlGrid& edited = c.editedOffset == 0 ? grids.left : grids.right;
    morph::drawGrid(shell, edited);
    EXPECT_EQ(morph::tryStartPointer(shell, morph::kEnglish), 0);
    // These calls feed the mouse state directly instead of the script, so press and release are
    // both over before editGrid takes its first look.
    platform::pointerMovedTo(shell.mouse, c.pressed.first, c.pressed.second);
    platform::pointerLeftButton(shell.mouse, true);
    platform::pointerMovedTo(shell.mouse, c.released.first, c.released.second);
    platform::pointerLeftButton(shell.mouse, false);
    morph::editGrid(shell, edited, c.editedOffset == 0 ? grids.right : grids.left, c.editedOffset);
    EXPECT_EQ(edited.points[morph::gridIndex(5, 5)].x, c.expected.x);
    EXPECT_EQ(edited.points[morph::gridIndex(5, 5)].y, c.expected.y);
    // The lines went off at the old place and on at the new one.
    morph::hidePointer(shell);
    morph::drawGrid(shell, edited);
    EXPECT_TRUE(changed().empty());
    morph::removePointerHandler(shell);
  }
}

TEST_F(Editor, ClosingTheWindowBeforeTheReleaseChangesNothing) {
  drag({163, 98}, {173, 103});
  // Puts the quit ahead of the release. By then the drag has reached (173, 103), so the point has
  // to return to (160, 100), and the release after the quit must not count.
  shell.display.script.pop_back();
  shell.display.script.push_back({InputKind::kQuit, 0, 0, 0});
  shell.display.script.push_back(release());
  morph::editGrid(shell, grids.left, grids.right, 0);
  EXPECT_EQ(grids.left.points[morph::gridIndex(5, 5)].x, 160);
  EXPECT_EQ(grids.left.points[morph::gridIndex(5, 5)].y, 100);
  morph::hidePointer(shell);
  EXPECT_TRUE(changed().empty());
}

}  // namespace

// The screen as a handler sees it at each movement during a drag, the arrow's
// box left out: its lines must already stand where the last movement put the
// point.
struct Snapshots {
  // Entry i of both vectors belongs to the same movement: the screen and the place of the arrow in
  // it.
  std::vector<std::vector<std::uint8_t>> screens;
  std::vector<Pixel> drawnAt;
};

void snapshotThenDraw(void* context, int mask) {
  auto* both = static_cast<std::pair<Snapshots*, morph::ShellState*>*>(context);
  morph::ShellState& shell = *both->second;
  // Copied before onPointerMoved runs, so the arrow in the copy still stands at the drawnX and
  // drawnY recorded next.
  both->first->screens.push_back(shell.display.videoMemory);
  both->first->drawnAt.push_back({shell.pointer.drawnX, shell.pointer.drawnY});
  // Hands the movement on with the shell as context, so the arrow goes on following the pointer.
  morph::onPointerMoved(&shell, mask);
}

TEST_F(Editor, LinesFollowThePointerWhileThePointIsDragged) {
  morph::drawGrid(shell, grids.left);
  EXPECT_EQ(morph::tryStartPointer(shell, morph::kEnglish), 0);
  // The repeated moves give the editor readings in which the pointer rests, so that it can redraw
  // the lines before the next movement.
  shell.display.script = {move(163, 98),  press(),        move(163, 98),  move(171, 93),
                          move(171, 93),  move(171, 93),  move(150, 120), move(150, 120),
                          move(150, 120), move(150, 120), release(),      move(150, 120)};
  Snapshots seen;
  std::pair<Snapshots*, morph::ShellState*> context{&seen, &shell};
  // Set after tryStartPointer, so that this handler replaces the one in place for the pointer.
  shell.mouse.handler = snapshotThenDraw;
  shell.mouse.handlerContext = &context;
  morph::editGrid(shell, grids.left, grids.right, 0);
  // The drag runs from (163, 98) to (150, 120), a move by (-13, 22): 160 - 13 = 147 and 100 + 22 =
  // 122.
  EXPECT_EQ(grids.left.points[morph::gridIndex(5, 5)].x, 147);
  EXPECT_EQ(grids.left.points[morph::gridIndex(5, 5)].y, 122);
  // Some movement in between finds the lines where an earlier reading (an
  // arrow's place) put the point, away from where it started.
  const auto screenWithPointAt = [&](Pixel at) {
    // Builds the expected picture in the real video memory and overwrites what the drag left
    // there, so it can run only once the drag is over.
    shell.display.videoMemory = photo;
    morph::GridPair there = grids;
    there.left.points[morph::gridIndex(5, 5)] = {static_cast<std::int16_t>(at.first),
                                                 static_cast<std::int16_t>(at.second)};
    morph::drawGrid(shell, there.left);
    // The marker circle goes on the other photograph, around the point with the same index as the
    // dragged one.
    const morph::GridPoint marker = there.right.points[morph::gridIndex(5, 5)];
    morph::xorCircle(shell, marker.x, marker.y, morph::kMarkerRadius, 0xC0);
    return shell.display.videoMemory;
  };
  const auto sameOutsideArrow = [](const std::vector<std::uint8_t>& a,
                                   const std::vector<std::uint8_t>& b, Pixel arrow) {
    // Only the 200 rows of the photographs are compared, less the box of the arrow, whose pixels
    // are not part of the expected picture.
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 640; ++x) {
        const bool underArrow = x >= arrow.first && x < arrow.first + morph::kArrowColumns &&
                                y >= arrow.second && y < arrow.second + morph::kArrowRows;
        if (!underArrow && a[y * 640 + x] != b[y * 640 + x]) return false;
      }
    return true;
  };
  bool followed = false;
  for (std::size_t i = 0; i < seen.screens.size(); ++i)
    for (std::size_t j = 0; j <= i; ++j) {
      // Turns an arrow position into the place of the point, as start plus pointer movement: (171,
      // 93) gives (168, 95).
      const Pixel at{160 + seen.drawnAt[j].first - 163, 100 + seen.drawnAt[j].second - 98};
      // The starting place would match even if the lines never moved, so it proves nothing.
      if (at == Pixel(160, 100)) continue;
      // Only arrow positions up to the same movement are tried. One match is enough, as it is not
      // fixed which reading the lines have reached at a given movement.
      if (sameOutsideArrow(seen.screens[i], screenWithPointAt(at), seen.drawnAt[i]))
        followed = true;
    }
  EXPECT_TRUE(followed);
}

TEST_F(Editor, NudgesMoveOnePixelUnderTheDragRules) {
  struct Case {
    const char* what;
    int column, row, dx, dy;
    bool moves;
    morph::GridPoint expected;
  };
  const Case cases[] = {
      {"inner point right", 5, 5, 1, 0, true, {161, 100}},
      {"inner point up", 5, 5, 0, -1, true, {160, 99}},
      {"left border sideways: nothing", 0, 5, 1, 0, false, {0, 100}},
      {"left border down", 0, 5, 0, 1, true, {0, 101}},
      {"top row up: nothing", 4, 0, 0, -1, false, {128, 0}},
      {"corner: nothing", 10, 10, -1, -1, false, {319, 199}},
  };
  EXPECT_EQ(morph::tryStartPointer(shell, morph::kEnglish), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    morph::makeDefaultGrid(grids.left, 0, 0);
    // Hidden before the memory is reset, because hiding puts back the pixels saved under the arrow
    // and would spoil a fresh pattern.
    morph::hidePointer(shell);
    shell.display.videoMemory = photo;
    morph::drawGrid(shell, grids.left);
    const int k = morph::gridIndex(c.column, c.row);
    // Shown again so that the nudge has to move lines while the arrow is on the screen.
    morph::showPointer(shell);
    // The result tells whether the point moved: a border point pushed off its border line, or a
    // corner, gives false and keeps its place.
    EXPECT_EQ(morph::nudgeGridPoint(shell, grids.left, k, 0, c.dx, c.dy), c.moves);
    EXPECT_EQ(grids.left.points[k].x, c.expected.x);
    EXPECT_EQ(grids.left.points[k].y, c.expected.y);
    // The lines moved with the point: taking the grid off leaves the photograph.
    morph::hidePointer(shell);
    morph::drawGrid(shell, grids.left);
    EXPECT_TRUE(changed().empty());
  }
  // At the photograph's edge a nudge outwards does nothing.
  morph::makeDefaultGrid(grids.right, morph::RIGHT_GRID_OFFSET, 0);
  // An inner point may move along both axes, so here it is the left edge of the right photograph
  // at x 320 that stops the step to 319, while the step inwards reaches 321.
  grids.right.points[morph::gridIndex(3, 3)] = {320, 60};
  EXPECT_FALSE(morph::nudgeGridPoint(shell, grids.right, morph::gridIndex(3, 3),
                                     morph::RIGHT_GRID_OFFSET, -1, 0));
  EXPECT_TRUE(morph::nudgeGridPoint(shell, grids.right, morph::gridIndex(3, 3),
                                    morph::RIGHT_GRID_OFFSET, 1, 0));
  EXPECT_EQ(grids.right.points[morph::gridIndex(3, 3)].x, 321);
}
