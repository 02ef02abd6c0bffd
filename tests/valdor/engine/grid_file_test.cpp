/*
 * Exercises the default control grids and their 968-byte file, from building the points to the
 * error numbers a failed load gives. Points go out column by column, 11 to a column, as x then y
 * in two bytes each, so the left grid fills bytes 0 to 483 and the right grid the rest. Most tests
 * start from defaultPair, write into a temporary folder and check the raw bytes or read them back.
 * Failures are checked twice: as numbers returned by readGridFile and writeGridFile, and as the
 * stop that loadGridFile raises.
 */
#include "valdor/engine/grid_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"
#include "tests/valdor/engine/stop_fixture.h"

namespace {

using morph::ControlGrid;
using morph::GridPair;
using testing_support::TempDir;

GridPair defaultPair() {
  GridPair grids{};
  morph::makeDefaultGrid(grids.left, 0, 0);
  morph::makeDefaultGrid(grids.right, morph::RIGHT_GRID_OFFSET, 0);
  return grids;
}

// Low byte first; the cast to 16 signed bits brings FB FF back as -5 instead of 65531. The caller
// must make sure that offset + 1 lies inside the vector.
int valueAt(const std::vector<std::uint8_t>& bytes, int offset) {
  return static_cast<std::int16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// The index is 11 * column + row: 108 is column 9, row 9, so x = 9 * 32 = 288 and y = 9 * 20 =
// 180. The last column and row sit at 319 and 199, not 320 and 200, to stay inside the picture.
TEST(DefaultGrid, LatticePointsByIndex) {
  struct Case {
    int xOffset, index, x, y;
  };
  const Case cases[] = {
      {320, 0, 320, 0}, {320, 120, 639, 199}, {320, 108, 608, 180},
      {0, 0, 0, 0},     {0, 120, 319, 199},   {0, 108, 288, 180},
      {0, 10, 0, 199},  {0, 11, 32, 0},       {320, 110, 639, 0},
  };
  for (const Case& c : cases) {
    ControlGrid grid{};
    morph::makeDefaultGrid(grid, c.xOffset, 0);
    EXPECT_EQ(grid.points[c.index].x, c.x) << "index " << c.index;
    EXPECT_EQ(grid.points[c.index].y, c.y) << "index " << c.index;
  }
}

TEST(DefaultGrid, FileBeginsWithTheLeftColumn) {
  const auto bytes = morph::encodeGridFile(defaultPair());
  const std::vector<std::uint8_t> file(bytes.begin(), bytes.end());
  const int expectedY[] = {0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 199};
  for (int j = 0; j < 11; ++j) {
    EXPECT_EQ(valueAt(file, j * 4), 0);
    EXPECT_EQ(valueAt(file, j * 4 + 2), expectedY[j]);
  }
  EXPECT_EQ(valueAt(file, 44), 32);
  EXPECT_EQ(valueAt(file, 484), 320);  // the right grid's first x
}

// A left x of 320, a right x of 640 and a y of 200 are each saved one lower. This is no clamp:
// 321, 641, 201 and negative values reach the file unchanged.
TEST(GridSave, SubstitutesOnlyTheThreeExactValues) {
  struct Case {
    bool right;
    std::int16_t x, y;
    int savedX, savedY;
  };
  const Case cases[] = {
      {false, 320, 50, 319, 50},  {false, 321, 50, 321, 50},  {false, 640, 50, 640, 50},
      {true, 640, 50, 639, 50},   {true, 320, 200, 320, 199}, {false, 10, 200, 10, 199},
      {true, 641, 201, 641, 201}, {false, -5, -1, -5, -1},
  };
  for (const Case& c : cases) {
    GridPair grids = defaultPair();
    // A reference, so the edit lands in the pair that is saved and the last two checks see whether
    // saving altered it.
    ControlGrid& grid = c.right ? grids.right : grids.left;
    grid.points[60] = {c.x, c.y};
    TempDir dir;
    ASSERT_EQ(morph::writeGridFile(dir.file("g.gri"), grids), 0);
    const auto file = testing_support::readBytes(dir.file("g.gri"));
    ASSERT_EQ(file.size(), 968u);
    // Point 60 is the centre, column 5 and row 5: byte 240 for the left grid, 724 for the right.
    const int at = (c.right ? 484 : 0) + 60 * 4;
    EXPECT_EQ(valueAt(file, at), c.savedX) << c.x;
    EXPECT_EQ(valueAt(file, at + 2), c.savedY) << c.y;
    EXPECT_EQ(grid.points[60].x, c.x) << "memory keeps its value";
    EXPECT_EQ(grid.points[60].y, c.y);
  }
}

TEST(GridFile, RoundTripAndLengths) {
  GridPair grids = defaultPair();
  grids.left.points[12] = {40, 33};
  grids.right.points[100] = {500, 150};
  TempDir dir;
  const std::string path = dir.file("grille.gri");
  ASSERT_EQ(morph::writeGridFile(path, grids), 0);
  GridPair back{};
  ASSERT_EQ(morph::readGridFile(path, back), 0);
  EXPECT_EQ(morph::encodeGridFile(back), morph::encodeGridFile(grids));

  auto bytes = testing_support::readBytes(path);
  bytes.resize(1000, 0x7F);  // bytes past the 968th are never read
  testing_support::writeBytes(path, bytes);
  GridPair longer{};
  EXPECT_EQ(morph::readGridFile(path, longer), 0);
  EXPECT_EQ(morph::encodeGridFile(longer), morph::encodeGridFile(grids));

  bytes.resize(966);  // the right grid's last y cannot be read whole
  testing_support::writeBytes(path, bytes);
  GridPair shorter{};
  // A marker value that shows whether a failed read still writes to the point it could not
  // complete.
  shorter.right.points[120].y = 1234;
  EXPECT_EQ(morph::readGridFile(path, shorter), 100);
  EXPECT_EQ(shorter.right.points[120].x, 639) << "values before the gap are loaded";
  EXPECT_EQ(shorter.right.points[120].y, 1234);
}

// A missing file in an existing folder gives 2, a missing folder gives 3, for reading and writing
// alike.
TEST(GridFile, OpenErrorsUseDosNumbers) {
  TempDir dir;
  GridPair grids{};
  EXPECT_EQ(morph::readGridFile(dir.file("missing.gri"), grids), 2);
  EXPECT_EQ(morph::readGridFile(dir.file("nofolder/missing.gri"), grids), 3);
  EXPECT_EQ(morph::writeGridFile(dir.file("nofolder/out.gri"), defaultPair()), 3);
}

TEST(GridFile, BackslashNamesAFolder) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("gri"));
  // The folder must exist first, or the write would return 3. The check below uses forward
  // slashes, so a file with backslashes in its name would not pass.
  ASSERT_EQ(morph::writeGridFile(dir.path() + "\\gri\\grille.gri", defaultPair()), 0);
  EXPECT_TRUE(testing_support::fileExists(dir.file("gri/grille.gri")));
}

TEST(GridFileStop, StopsWithTheDosNumber) {
  TempDir dir;
  GridPair grids{};
  auto stop = engine_fixtures::stopOf([&] { morph::loadGridFile(dir.file("none.gri"), grids); });
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->exitStatus, 2);
  EXPECT_EQ(stop->message, "Runtime error 2\nvaldor: cannot read " + dir.file("none.gri") +
                               ": the file does not exist\n");
  testing_support::writeBytes(dir.file("short.gri"), std::vector<std::uint8_t>(966));
  stop = engine_fixtures::stopOf([&] { morph::loadGridFile(dir.file("short.gri"), grids); });
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->exitStatus, 100);
  // rfind from position 0 can match only at the start, so the rest of the message is left open.
  EXPECT_EQ(stop->message.rfind("Runtime error 100\n", 0), 0u) << stop->message;
}

}  // namespace
