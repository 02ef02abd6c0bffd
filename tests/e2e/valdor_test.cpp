// The built valdor with no display: every screen passes without waiting when
// standard input has ended, or on the keys a file or pipe gives it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/pseudo_terminal.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::fileExists;
using testing_support::readBytes;
using testing_support::runProgram;
using Bytes = std::vector<std::uint8_t>;

// Absolute, built from the source folder fixed at compile time, so the inputs are found whatever
// folder the tests are started from.
const std::string kData = std::string(SUITE_SOURCE_DIR) + "/data/";
// The 18 header bytes plus 320 x 200 pixels of 3 bytes: 18 + 192000.
constexpr std::size_t kFrameBytes = 192018;
constexpr std::size_t kHeader = 18;

// Each test gets its own folder holding copies of the fonts, photographs and grid, so a run may
// rewrite the grid or leave frames behind without touching the source data or another test. The
// paths given to valdor are relative to that folder.
struct Valdor : ::testing::Test {
  testing_support::TempDir dir;
  void SetUp() override {
    // No window: the run must behave the same on a server.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    fs::copy(kData + "fnt", dir.file("fnt"));
    fs::create_directory(dir.file("tga"));
    fs::create_directory(dir.file("anim"));
    fs::create_directory(dir.file("gri"));
    fs::copy_file(kData + "photo1.tga", dir.file("tga/photo1.tga"));
    fs::copy_file(kData + "photo2.tga", dir.file("tga/photo2.tga"));
    fs::copy_file(kData + "sample.gri", dir.file("gri/grille.gri"));
  }
  // With no keys given, standard input is empty and the screens pass by themselves. Tests that
  // need their own environment call runProgram directly instead.
  testing_support::RunResult valdor(const std::vector<std::string>& args,
                                    const std::string& keys = "") {
    return runProgram(testing_support::programPath("valdor"), args, dir.path(), keys);
  }
  // The names in anim, without their folder. A directory is listed in no set order, so they are
  // sorted as text before any comparison: save10.tga comes before save2.tga.
  std::vector<std::string> frames() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.file("anim")))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The distinct colours of a picture, each pixel's three bytes packed into one number with the
// first byte lowest. The bound i + 2 keeps the last read inside the file: with 192018 bytes the
// last pixel starts at 192015. Bytes after the pixels would be counted as colours too, so it suits
// files that end with their pixels.
std::set<std::uint32_t> colours(const Bytes& tga) {
  std::set<std::uint32_t> out;
  for (std::size_t i = kHeader; i + 2 < tga.size(); i += 3)
    out.insert(tga[i] | (tga[i + 1] << 8) | (tga[i + 2] << 16));
  return out;
}

// Names in the DOS style, with backslashes and no extension: valdor has to find tga/photo1.tga and
// gri/grille.gri from them and number the frames save0.tga, save1.tga and so on.
const std::vector<std::string> kExample = {"tga\\photo1", "tga\\photo2", "15", "anim\\save",
                                           "gri\\grille"};

TEST_F(Valdor, BatchRunWritesFifteenFramesFromTheSavedGrid) {
  // Read before the run, because valdor writes the grid file back and the comparison at the end
  // needs the bytes as they were.
  const Bytes grid = readBytes(dir.file("gri/grille.gri"));
  const auto r = valdor(kExample);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("no display"), std::string::npos);
  EXPECT_NE(
      r.out.find(
          "Have fun with VALDOR3 version 30 Apr 94\n\nUse FRAMLET to generate .FLC animation file\n"
          "Use REELVIEW to see .FLC file\n"),
      std::string::npos);
  std::vector<std::string> expected;
  for (int k = 0; k < 15; ++k) expected.push_back("save" + std::to_string(k) + ".tga");
  // Sorted as text like the result of frames(); in counting order save2 would stand before save10
  // and the lists would differ.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(frames(), expected);
  const Bytes first = readBytes(dir.file("tga/photo1.tga"));
  const Bytes second = readBytes(dir.file("tga/photo2.tga"));
  for (const auto& name : expected) {
    const Bytes f = readBytes(dir.file("anim/" + name));
    // Stops the test on a wrong size, since the header comparison below reads 18 bytes without
    // checking the length.
    ASSERT_EQ(f.size(), kFrameBytes) << name;
    // Frames carry the first photograph's header unchanged, whatever the second one's holds.
    EXPECT_TRUE(std::equal(f.begin(), f.begin() + kHeader, first.begin())) << name;
  }
  // Frame 0 is made of the first photograph's colours alone, the last of the second's.
  const auto firstColours = colours(first), secondColours = colours(second);
  // Only membership is tested, not position: a colour blended from both photographs would normally
  // be missing from the set, while pixels moved by the grid still pass.
  for (std::uint32_t c : colours(readBytes(dir.file("anim/save0.tga"))))
    ASSERT_TRUE(firstColours.count(c));
  for (std::uint32_t c : colours(readBytes(dir.file("anim/save14.tga"))))
    ASSERT_TRUE(secondColours.count(c));
  // A middle frame must differ from the first, or a run writing the same picture fifteen times
  // could go unnoticed.
  EXPECT_FALSE(readBytes(dir.file("anim/save7.tga")) == readBytes(dir.file("anim/save0.tga")));
  // Nothing was moved: the grid goes back as it came.
  EXPECT_EQ(readBytes(dir.file("gri/grille.gri")), grid);
}

TEST_F(Valdor, KeysFromStandardInputDriveTheScreens) {
  const Bytes grid = readBytes(dir.file("gri/grille.gri"));
  // Enter for the title, Esc left waiting by the language screen.
  auto r = valdor(kExample, "\n\x1b");
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(frames().empty());
  EXPECT_NE(r.out.find("Time that you used VALDOR v3.0 was 0 h 0 min 0 s."), std::string::npos);
  EXPECT_EQ(readBytes(dir.file("gri/grille.gri")), grid);

  // The same title key, but then a key other than Esc, so the frames are computed. No grid file is
  // named here, which is why the grid is saved as save.gri in the working folder.
  r = valdor({"tga\\photo1", "tga\\photo2", "2", "anim\\k"}, "\nq");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(frames(), (std::vector<std::string>{"k0.tga", "k1.tga"}));
  EXPECT_TRUE(fileExists(dir.file("save.gri")));

  // The same keys through a real pipe, the way a script feeds them.
  fs::remove(dir.file("anim/k0.tga"));
  fs::remove(dir.file("anim/k1.tga"));
  // The shell's printf turns \n and \033 into Enter and Esc, the same two bytes as in the first
  // run. A pipeline's status is that of its last command, so the exit code seen is valdor's.
  r = runProgram("/bin/sh",
                 {"-c", "printf '\\n\\033' | '" + testing_support::programPath("valdor") +
                            "' tga/photo1 tga/photo2 2 anim/k"},
                 dir.path());
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // Proves something only because k0.tga and k1.tga of the previous run were removed first.
  EXPECT_TRUE(frames().empty());
}

TEST_F(Valdor, UsageCountAndPhotographFailures) {
  auto r = valdor({"a", "b", "3"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out,
            "VALDOR v3.0\n\nUsage : VALDOR image1 image2 nb_images save_file [grille_file]\n\n"
            "ex : VALDOR tga\\photo1 tga\\photo2 15 anim\\save gri\\grille\n\n");
  // Leading digits are not enough: the trailing x makes the whole word non-numeric. Neither a nor
  // b exists, so the message also shows that the number is checked before the photographs are
  // opened.
  r = valdor({"a", "b", "256x", "c"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "The 3rd parameter should be numeric\n");
  r = valdor({"a", "b", "3000", "c"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "The 3rd parameter should be a number from 1 to 2048\n");
  // With no window the language is the locale's.
  for (const auto& [lang, message] :
       {std::pair{"LANG=fr_FR.UTF-8", "Impossible d'ouvrir le fichier tga\\photo9.tga !\n"},
        std::pair{"LANG=C.UTF-8", "File tga\\photo9.tga not found !\n"}}) {
    // LC_ALL and LC_MESSAGES outrank LANG, so both are named without a value, to keep the tester's
    // own locale from deciding the language.
    r = runProgram(testing_support::programPath("valdor"),
                   {"tga\\photo9", "tga\\photo2", "3", "anim\\save"}, dir.path(), "",
                   {lang, "LC_ALL", "LC_MESSAGES"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
  EXPECT_TRUE(frames().empty());
}

// The number as ever, then the file and what went wrong with it in words.
TEST_F(Valdor, FileErrorsAreRunTimeStopsWithTheirNumbersAndTheirFiles) {
  // The exit status repeats the number of the run-time error: 2 for a file that is missing, 3 for
  // a folder that is.
  auto r = valdor({"tga\\photo1", "tga\\photo2", "3", "anim\\save", "gri\\mygrid"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("Runtime error 2\nvaldor: cannot read gri\\mygrid.gri: the file does not "
                       "exist\n"),
            std::string::npos)
      << r.err;
  // A frame folder that does not exist: the grid is saved, the first frame stops the run.
  r = valdor({"tga\\photo1", "tga\\photo2", "3", "nowhere\\save"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find("Runtime error 3\nvaldor: cannot write nowhere\\save0.tga: its folder "
                       "does not exist\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(fileExists(dir.file("save.gri")));
}

// Built, not installed, and run from a folder with no fonts of its own.
TEST_F(Valdor, FindsTheBuiltFontsFromAnyFolder) {
  fs::remove_all(dir.file("fnt"));
  const auto r = valdor(kExample);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(frames().size(), 15u);
}

// Before any screen: a photograph valdor cannot read is named, with what is
// wrong with it, and nothing is written.
TEST_F(Valdor, RefusesPhotographsItCannotRead) {
  const Bytes good = readBytes(dir.file("tga/photo1.tga"));
  const auto withHeader = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
    Bytes file = good;
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(at));
    return file;
  };
  const auto withTail = [&](std::size_t extra) {
    Bytes file = good;
    file.resize(file.size() + extra, 0);
    return file;
  };
  const std::string text = "Dear valdor, this is not a picture at all.\n";
  struct Case {
    const char* what;
    Bytes file;
    const char* problem;
  };
  const Case cases[] = {
      {"empty", {}, "it is only 0 bytes long, too short for a picture"},
      {"text", Bytes(text.begin(), text.end()), "it is not a PNG, JPEG or TGA picture"},
      {"PNG cut after its signature", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0,
                                            0,    13,  'I', 'H', 'D',  'R',  0,    0,    1, 64},
       "it ends before its pixels do"},
      {"a header claiming 640 x 400", withHeader(12, {0x80, 0x02, 0x90, 0x01}),
       "it ends before its pixels do"},
      {"7 bits", withHeader(16, {7}), "it has 7 bits per pixel"},
      // The identification field is skipped: the pixels after it are 4 short.
      {"ID field", withHeader(0, {4}),
       "its pixel data is cut short (192018 bytes instead of 192022)"},
      {"truncated", Bytes(good.begin(), good.end() - 3),
       "its pixel data is cut short (192015 bytes instead of 192018)"},
      {"longer than the store block", withTail(192513 - 192018),
       "it is 192513 bytes long, more than the 192512 VALDOR can hold"},
  };
  const Bytes grid = readBytes(dir.file("gri/grille.gri"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::writeBytes(dir.file("tga/bad.tga"), c.file);
    const auto r = runProgram(testing_support::programPath("valdor"),
                              {"tga\\photo1", "tga\\bad", "3", "anim\\save", "gri\\grille"},
                              dir.path(), "", {"LANG=C", "LC_ALL", "LC_MESSAGES"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, std::string("File tga\\bad.tga cannot be used: ") + c.problem +
                         ". VALDOR reads PNG, JPEG and TGA pictures.\n");
    EXPECT_EQ(r.out, "");  // no screen came up
    EXPECT_TRUE(frames().empty());
    EXPECT_EQ(readBytes(dir.file("gri/grille.gri")), grid);
  }
  // The origin bit is not looked at, and a footer after the pixels is no harm,
  // nor is anything else up to the store block's size.
  Bytes flipped = withHeader(17, {0x20});
  constexpr char kFooter[] = "\0\0\0\0\0\0\0\0TRUEVISION-XFILE.\0";
  flipped.insert(flipped.end(), kFooter, kFooter + sizeof kFooter - 1);
  ASSERT_EQ(flipped.size(), 192018u + 26u);
  for (const Bytes& file : {flipped, withTail(192512 - 192018)}) {
    testing_support::writeBytes(dir.file("tga/bad.tga"), file);
    const auto r = valdor({"tga\\photo1", "tga\\bad", "2", "anim\\save", "gri\\grille"});
    EXPECT_EQ(r.exitCode, 0) << file.size() << " bytes: " << r.err;
  }
}

// Over ssh with no display, each wait says on the terminal what it waits for.
TEST_F(Valdor, WaitsAnnounceThemselvesOnATerminal) {
  testing_support::Terminal terminal;
  ASSERT_TRUE(terminal.ok());
  terminal.start(testing_support::programPath("valdor"),
                 {"tga/photo1", "tga/photo2", "2", "anim/t"}, dir.path(), {"LANG=C.UTF-8"});
  ASSERT_TRUE(terminal.readUntil("valdor: press Enter to go on\r\n", 1)) << terminal.seen();
  ::usleep(200000);
  EXPECT_TRUE(terminal.running());
  terminal.press('\r');
  ASSERT_TRUE(terminal.readUntil("valdor: press a key to compute the frames (Esc to leave)\r\n", 1))
      << terminal.seen();
  ::usleep(200000);
  EXPECT_TRUE(terminal.running());
  terminal.press('g');
  // The calculation's progress, its line ended once the last frame is written.
  EXPECT_TRUE(terminal.readUntil("valdor: frame 2 / 2, 0 s left\033[K\r\n", 1)) << terminal.seen();
  EXPECT_EQ(terminal.wait(), 0) << terminal.seen();
  EXPECT_EQ(frames(), (std::vector<std::string>{"t0.tga", "t1.tga"}));
  EXPECT_TRUE(terminal.echoAndLinesRestored());
  EXPECT_EQ(terminal.count("valdor: press"), 2) << terminal.seen();
}

}  // namespace
