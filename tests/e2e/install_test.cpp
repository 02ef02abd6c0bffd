// The installed suite works from any folder: `cmake --install` into a fresh
// prefix, then each program run from a folder that holds none of the
// project's files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::fileExists;
using testing_support::runProgram;
using testing_support::TempDir;

// Installs the build tree once into a temporary prefix, then runs the installed programs from
// separate work folders that hold only the inputs a test copies in. The outcome of the install is
// kept in a static flag, which each test asserts before it touches the prefix. The variable names
// listed here go with the valdor run alone.
const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};

class InstalledSuite : public ::testing::Test {
 protected:
  // GoogleTest calls this once, before the first test of the suite. The quotes keep paths with
  // spaces in one piece. Only standard output is discarded, so cmake's errors still show.
  static void SetUpTestSuite() {
    prefix_ = new TempDir();
    const std::string command = "cmake --install '" + std::string(SUITE_BUILD_DIR) +
                                "' --prefix '" + prefix_->path() + "' >/dev/null";
    installed_ = std::system(command.c_str()) == 0;
  }
  // The prefix is held by pointer so that it lives exactly as long as the suite, not until static
  // objects are destroyed.
  static void TearDownTestSuite() {
    delete prefix_;
    prefix_ = nullptr;
  }
  static std::string bin(const std::string& name) { return prefix_->path() + "/bin/" + name; }
  static TempDir* prefix_;
  static bool installed_;
};

TempDir* InstalledSuite::prefix_ = nullptr;
bool InstalledSuite::installed_ = false;

TEST_F(InstalledSuite, PutsProgramsFontsAndManualsInPlace) {
  ASSERT_TRUE(installed_);
  const std::string root = prefix_->path();
  for (const char* program : {"meshswap", "valdor", "framlet"}) {
    if (!fileExists(testing_support::programPath(program))) continue;  // not built in this tree
    EXPECT_TRUE(fileExists(root + "/bin/" + program)) << program;
    EXPECT_TRUE(fileExists(root + "/share/man/man1/" + std::string(program) + ".1")) << program;
  }
  // file_size throws for a missing font, which fails the test as a wrong size does.
  for (const char* font : {"italics.fnt", "thin.fnt", "bigserif.fnt"}) {
    EXPECT_EQ(fs::file_size(root + "/share/morphsuite/fnt/" + font), 4096u) << font;
  }
}

TEST_F(InstalledSuite, MeshswapRunsFromAnotherFolder) {
  ASSERT_TRUE(installed_);
  TempDir work;
  fs::copy_file(std::string(SUITE_SOURCE_DIR) + "/data/sample.gri", work.file("a.gri"));
  const auto run = runProgram(bin("meshswap"), {"a.gri", "b.gri"}, work.path());
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // Two grids of 121 points, four bytes a point: 2 * 121 * 4 = 968.
  EXPECT_EQ(fs::file_size(work.file("b.gri")), 968u);
}

TEST_F(InstalledSuite, ValdorFindsItsFontsFromAnotherFolder) {
  ASSERT_TRUE(installed_);
  // The install is asserted first, so a failed install shows as a failure and never as a skip.
  if (!fileExists(bin("valdor"))) GTEST_SKIP() << "valdor is not built in this tree";
  TempDir work;
  for (const char* name : {"photo1.tga", "photo2.tga", "sample.gri"}) {
    fs::copy_file(std::string(SUITE_SOURCE_DIR) + "/data/" + name, work.file(name));
  }
  const auto run = runProgram(bin("valdor"), {"photo1", "photo2", "3", "out", "sample"},
                              work.path(), "", kNoDisplay);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  for (const char* frame : {"out0.tga", "out1.tga", "out2.tga"}) {
    // An 18-byte TGA header and 320 * 200 pixels of three bytes: 18 + 192000.
    EXPECT_EQ(fs::file_size(work.file(frame)), 192018u) << frame;
  }
}

TEST_F(InstalledSuite, FramletRunsFromAnotherFolder) {
  ASSERT_TRUE(installed_);
  if (!fileExists(bin("framlet"))) GTEST_SKIP() << "framlet is not built in this tree";
  TempDir work;
  fs::copy_file(std::string(SUITE_SOURCE_DIR) + "/data/photo1.tga", work.file("f0.tga"));
  fs::copy_file(std::string(SUITE_SOURCE_DIR) + "/data/photo2.tga", work.file("f1.tga"));
  const auto run = runProgram(bin("framlet"), {"-q", "-o", "anim", "f*.tga"}, work.path());
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  // Only the file's presence is checked here, not its contents.
  EXPECT_TRUE(fileExists(work.file("anim.flc")));
}

}  // namespace
