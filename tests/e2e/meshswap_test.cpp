// Whole-program runs of the built meshswap in a temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace {

using testing_support::readBytes;
using testing_support::runProgram;
using testing_support::TempDir;
using testing_support::writeBytes;

// Checks meshswap by its exit status, its two output streams and the bytes it leaves on disk. The
// tests build sources with GridFile, write them into a fresh temporary folder, run the program
// there and load the result back into a GridFile to read single points. The rule under test is
// that the grids change places and x moves with them: the old right grid becomes the left one with
// x less 320, the old left grid the right one with x plus 320, and y stays.
const char kUsage[] =
    "Meshswap\n\n"
    "USAGE : MESHSWAP {fichier source1} {fichier destination}\n\n"
    "   Ex : MESHSWAP ONE_TWO.GRI TWO_ONE.GRI\n";

std::string meshswap() { return testing_support::programPath("meshswap"); }

// A grid file built point by point: grid 0 left, grid 1 right.
struct GridFile {
  // Two grids of 121 points, each point a 16-bit x then a 16-bit y: 2 * 121 * 4 = 968 bytes, so
  // grid 1 starts at byte 484. Loading a file replaces the whole vector, so its size is then the
  // file's, and the accessors check no bounds.
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(968, 0);
  void set(int grid, int index, int x, int y) {
    put(grid * 484 + index * 4, x);
    put(grid * 484 + index * 4 + 2, y);
  }
  int x(int grid, int index) const { return get(grid * 484 + index * 4); }
  int y(int grid, int index) const { return get(grid * 484 + index * 4 + 2); }
  // Low byte first: 420 is 0x01A4 and is stored as A4 01. Negative values keep their two's
  // complement bits.
  void put(int at, int v) {
    bytes[at] = static_cast<std::uint8_t>(v & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  }
  // The cast to 16 bits brings the sign back: C0 FE reads as 65216 and becomes -320.
  int get(int at) const { return static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8)); }
};

GridFile defaultLattices() {
  GridFile file;
  // Points run down the columns: index 40 is i = 3, j = 7, at (96, 140) on the left and (416, 140)
  // on the right. The last column and row stop at 319 and 199, the last pixels of a 320 by 200
  // picture, instead of 320 and 200.
  for (int grid = 0; grid < 2; ++grid)
    for (int i = 0; i < 11; ++i)
      for (int j = 0; j < 11; ++j)
        file.set(grid, i * 11 + j, (i == 10 ? 319 : 32 * i) + 320 * grid, j == 10 ? 199 : 20 * j);
  return file;
}

TEST(MeshswapProgram, UsageForWrongArgumentCounts) {
  TempDir dir;
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"a"}, {"a", "b", "c"}}) {
    const auto run = runProgram(meshswap(), args, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, kUsage);
  }
}

TEST(MeshswapProgram, FailuresGoToStandardErrorAndNameWhatFailed) {
  TempDir dir;
  writeBytes(dir.file("in.gri"), defaultLattices().bytes);
  std::filesystem::create_directory(dir.file("locked"));
  std::filesystem::permissions(
      dir.file("locked"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const bool locksBite = ::geteuid() != 0;  // root writes into any folder
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  std::vector<Case> cases = {
      {{"nothere.gri", "out.gri"}, "can't find : nothere.gri\n"},
      {{"in.gri", "nofolder\\out.gri"}, "can't write : nofolder\\out.gri (no such folder)\n"},
      {{"in.gri", "nofolder/out.gri"}, "can't write : nofolder/out.gri (no such folder)\n"},
  };
  if (locksBite)
    cases.push_back(
        {{"in.gri", "locked/out.gri"}, "can't write : locked/out.gri (permission denied)\n"});
  for (const Case& c : cases) {
    const auto run = runProgram(meshswap(), c.args, dir.path());
    EXPECT_EQ(run.exitCode, 255) << c.args[1];
    EXPECT_EQ(run.out, "") << c.args[1];
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_FALSE(testing_support::fileExists(dir.file("out.gri")));
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("locked")));
}

TEST(MeshswapProgram, EmptySourceGivesShiftedZeros) {
  TempDir dir;
  writeBytes(dir.file("empty.gri"), {});
  const auto run = runProgram(meshswap(), {"empty.gri", "out.gri"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  GridFile out;
  out.bytes = readBytes(dir.file("out.gri"));
  // Stops the test here on a short file, since the loop below would read past the end of the
  // vector.
  ASSERT_EQ(out.bytes.size(), 968u);
  for (int k = 0; k < 121; ++k) {
    EXPECT_EQ(out.x(0, k), -320);
    EXPECT_EQ(out.y(0, k), 0);
    EXPECT_EQ(out.x(1, k), 320);
    EXPECT_EQ(out.y(1, k), 0);
  }
}

TEST(MeshswapProgram, InvertsPointForPoint) {
  TempDir dir;
  GridFile in = defaultLattices();
  // The y values differ, 50 and 60, because x alone cannot show the exchange: 100 + 320 is already
  // 420.
  in.set(0, 40, 100, 50);
  in.set(1, 40, 420, 60);
  writeBytes(dir.file("one_two.gri"), in.bytes);
  ASSERT_EQ(runProgram(meshswap(), {"one_two.gri", "two_one.gri"}, dir.path()).exitCode, 0);
  GridFile out;
  out.bytes = readBytes(dir.file("two_one.gri"));
  EXPECT_EQ(out.x(1, 40), 420);
  EXPECT_EQ(out.y(1, 40), 50);
  EXPECT_EQ(out.x(0, 40), 100);
  EXPECT_EQ(out.y(0, 40), 60);

  // Twice gives the first source back.
  ASSERT_EQ(runProgram(meshswap(), {"two_one.gri", "again.gri"}, dir.path()).exitCode, 0);
  EXPECT_EQ(readBytes(dir.file("again.gri")), in.bytes);
}

TEST(MeshswapProgram, DefaultLatticeIntoItself) {
  TempDir dir;
  // The right lattice is the left one shifted by 320, so the exchange must reproduce the same
  // bytes.
  const GridFile lattice = defaultLattices();
  writeBytes(dir.file("grid.gri"), lattice.bytes);
  const auto run = runProgram(meshswap(), {"grid.gri", "grid.gri"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(readBytes(dir.file("grid.gri")), lattice.bytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
      << "no temporary left behind";
}

// A source longer than a grid file is no grid (a photograph named by
// mistake): refused, and the destination left as it was.
TEST(MeshswapProgram, ASourceLongerThanAGridFileIsRefused) {
  TempDir dir;
  auto longer = defaultLattices().bytes;
  // One byte too many, 969, is the smallest length to be refused.
  longer.push_back(0x55);
  writeBytes(dir.file("grid.gri"), longer);
  writeBytes(dir.file("photo.tga"), std::vector<std::uint8_t>(18 + 320 * 200 * 3, 7));
  // Two recognisable bytes, so that even a truncated destination would show.
  writeBytes(dir.file("out.gri"), {1, 2});
  for (const char* source : {"grid.gri", "photo.tga"}) {
    const auto run = runProgram(meshswap(), {source, "out.gri"}, dir.path());
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.err, std::string("not a grid file : ") + source +
                           " (longer than the 968 bytes of a grid file)\n");
    EXPECT_EQ(readBytes(dir.file("out.gri")), (std::vector<std::uint8_t>{1, 2}));
  }
}

// valdor takes its grid files without ".gri"; meshswap takes them so too,
// while a file of that very name comes first.
TEST(MeshswapProgram, ASourceNamedWithoutItsExtensionIsFound) {
  TempDir dir;
  GridFile in = defaultLattices();
  // Tells this grid from the untouched lattice: point 40 comes out at 100 + 320 = 420, where the
  // default 96 would give 416.
  in.set(0, 40, 100, 50);
  writeBytes(dir.file("mygrid.gri"), in.bytes);
  auto run = runProgram(meshswap(), {"mygrid", "back.gri"}, dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  GridFile out;
  out.bytes = readBytes(dir.file("back.gri"));
  EXPECT_EQ(out.x(1, 40), 420);
  writeBytes(dir.file("mygrid"), {});
  run = runProgram(meshswap(), {"mygrid", "back.gri"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  out.bytes = readBytes(dir.file("back.gri"));
  EXPECT_EQ(out.x(1, 40), 320) << "the empty file mygrid, not mygrid.gri";
  run = runProgram(meshswap(), {"nogrid", "back.gri"}, dir.path());
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.err, "can't find : nogrid\n");
}

// A reason that the DOS numbers would call "permission denied".
TEST(MeshswapProgram, ADestinationNameTooLongSaysSo) {
  TempDir dir;
  writeBytes(dir.file("in.gri"), defaultLattices().bytes);
  // Longer than the 255 bytes that common Linux file systems allow for one name.
  const std::string name(300, 'n');
  const auto run = runProgram(meshswap(), {"in.gri", name}, dir.path());
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.err, "can't write : " + name + " (name too long)\n");
}

TEST(MeshswapProgram, SameFileTwiceKeepsTheGrids) {
  TempDir dir;
  GridFile in = defaultLattices();
  // Point 60 is the middle one, (160, 100) by default. Moved to (150, 90), it must arrive on the
  // right at (470, 90), which needs the source read before the same file is replaced.
  in.set(0, 60, 150, 90);
  writeBytes(dir.file("g.gri"), in.bytes);
  ASSERT_EQ(runProgram(meshswap(), {"g.gri", "g.gri"}, dir.path()).exitCode, 0);
  GridFile out;
  out.bytes = readBytes(dir.file("g.gri"));
  EXPECT_EQ(out.x(1, 60), 470);
  EXPECT_EQ(out.y(1, 60), 90);
}

}  // namespace
