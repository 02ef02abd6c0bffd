// valdor starts without SDL: the library is not among the program's needed
// ones and is opened only when a display is set, so every way of having no
// window (none wanted, none to be had, no usable library) is one notice and
// the same run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readBytes;
using testing_support::runProgram;

const std::string kData = std::string(SUITE_SOURCE_DIR) + "/data/";
constexpr const char* kSomeLibrary = "/lib/x86_64-linux-gnu/libm.so.6";
constexpr const char* kNotice = ", running without a window\n";

std::vector<std::string> neededLibraries(const std::string& program) {
  const auto r = runProgram("/usr/bin/readelf", {"-d", "-W", program}, ".");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> names;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("(NEEDED)") == std::string::npos) continue;
    const auto open = line.find('['), close = line.rfind(']');
    if (open != std::string::npos && close > open)
      names.push_back(line.substr(open + 1, close - open - 1));
  }
  return names;
}

TEST(ValdorStartup, SdlIsNotANeededLibrary) {
  if (::access("/usr/bin/readelf", X_OK) != 0) GTEST_SKIP() << "readelf is not installed";
  const auto names = neededLibraries(testing_support::programPath("valdor"));
  ASSERT_FALSE(names.empty()) << "no dynamic section read";
  for (const auto& name : names) EXPECT_EQ(name.find("SDL"), std::string::npos) << name;
}

// What stands in for SDL's library in a folder searched first.
enum class Library { kSystem, kUnreadable, kWithoutSdl };

struct StartupCase {
  const char* name;
  Library library;
  std::vector<std::string> env;
  std::string notice;  // the whole of standard error; empty: checked by its ends only
  std::string start = "valdor: SDL2 cannot be loaded (";  // the beginning it is checked by
};

void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.name; }

class NoWindow : public ::testing::TestWithParam<StartupCase> {
 protected:
  testing_support::TempDir dir;
  void SetUp() override {
    fs::copy(kData + "fnt", dir.file("fnt"));
    fs::copy_file(kData + "photo1.tga", dir.file("photo1.tga"));
    fs::copy_file(kData + "photo2.tga", dir.file("photo2.tga"));
    fs::copy_file(kData + "sample.gri", dir.file("sample.gri"));
    fs::create_directory(dir.file("lib"));
    fs::create_directory(dir.file("ref"));
    fs::create_directory(dir.file("out"));
  }
  testing_support::RunResult batch(const std::string& folder, const std::vector<std::string>& env) {
    return runProgram(testing_support::programPath("valdor"),
                      {"photo1", "photo2", "2", folder + "/f", "sample"}, dir.path(), "", env);
  }
};

const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
// A display that is set but does not exist: were the stand-in library
// bypassed, SDL would fail to start and say "no display", never wait.
const std::vector<std::string> kWindowWanted = {"DISPLAY=:987", "WAYLAND_DISPLAY",
                                                "SDL_VIDEODRIVER=x11"};

TEST_P(NoWindow, RunsTheBatchAndSaysSoOnce) {
  const StartupCase& c = GetParam();
  const auto reference = batch("ref", kNoDisplay);
  ASSERT_EQ(reference.exitCode, 0) << reference.err;

  std::vector<std::string> env = c.env;
  if (c.library == Library::kUnreadable) {
    testing_support::writeBytes(dir.file("lib/libSDL2-2.0.so.0"), {});
  } else if (c.library == Library::kWithoutSdl) {
    // A real shared library that loads but holds none of SDL's functions.
    if (!fs::exists(kSomeLibrary)) GTEST_SKIP() << kSomeLibrary << " is not here";
    fs::create_symlink(kSomeLibrary, dir.file("lib/libSDL2-2.0.so.0"));
  }
  env.push_back("LD_LIBRARY_PATH=" + dir.file("lib"));
  const auto r = batch("out", env);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  if (!c.notice.empty()) {
    EXPECT_EQ(r.err, c.notice);
  } else {
    EXPECT_EQ(r.err.rfind(c.start, 0), 0u) << r.err;
    ASSERT_GE(r.err.size(), std::string(kNotice).size());
    EXPECT_EQ(r.err.substr(r.err.size() - std::string(kNotice).size()), kNotice) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_EQ(r.out, reference.out);
  for (const char* frame : {"f0.tga", "f1.tga"})
    EXPECT_EQ(readBytes(dir.file(std::string("out/") + frame)),
              readBytes(dir.file(std::string("ref/") + frame)))
        << frame;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, NoWindow,
    ::testing::Values(
        StartupCase{"NoDisplaySet", Library::kSystem, kNoDisplay,
                    "valdor: no display (DISPLAY and WAYLAND_DISPLAY are not set), running "
                    "without a window\n"},
        StartupCase{"DummyDriver",
                    Library::kSystem,
                    {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=dummy"},
                    "valdor: no display (dummy), running without a window\n"},
        StartupCase{"LibraryUnreadable", Library::kUnreadable, kWindowWanted, ""},
        // Set but not there: the user is told which display it was.
        StartupCase{"DisplayThatCannotBeOpened", Library::kSystem, kWindowWanted, "",
                    "valdor: cannot open display :987 ("},
        StartupCase{"LibraryWithoutSdl", Library::kWithoutSdl, kWindowWanted,
                    "valdor: SDL2 cannot be loaded (libSDL2-2.0.so.0 lacks SDL_Init), running "
                    "without a window\n"}),
    [](const ::testing::TestParamInfo<StartupCase>& info) { return std::string(info.param.name); });

}  // namespace
