// --help and --version, as every Linux program answers them: the text on
// standard output, status 0, no screen cleared and no key awaited, and the
// programs' own command lines left as they were for any other words.
#include <gtest/gtest.h>

#include <cctype>

#include "tests/framlet/app/framlet_banner.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::runProgram;
using testing_support::TempDir;

struct Program {
  const char* name;
  std::string helpStart;  // the usage text the program shows, from its first line
  const char* helpEnd;    // and its last
};

const std::vector<Program> kPrograms = {
    {"valdor", "VALDOR v3.0\n\nUsage : VALDOR image1 image2 nb_images save_file [grille_file]\n\n",
     "  --dissolve-curve C     how the photographs blend: the same choices\n"},
    {"meshswap", "Meshswap\n\nUSAGE : MESHSWAP {fichier source1} {fichier destination}\n\n",
     "   Ex : MESHSWAP ONE_TWO.GRI TWO_ONE.GRI\n"},
    {"framlet",
     std::string(front_test::kFramletBanner) +
         "usage: framlet -o<flicfile> [-qirgbdkzpst] <gifs/tgas> [<gifs/tgas>...]\n",
     " output: a name ending in .gif (any case) writes an animated GIF instead:\n"
     "         the same frames and palette, looping forever, delay in 1/100 s\n"},
};

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(StandardOptions, HelpShowsTheUsageOnStandardOutputWithStatusZero) {
  TempDir dir;
  for (const Program& program : kPrograms) {
    // A terminal's worth of keys waiting: --help must not read any of them.
    const auto run =
        runProgram(testing_support::programPath(program.name), {"--help"}, dir.path(), "\n\n");
    EXPECT_EQ(run.exitCode, 0) << program.name;
    EXPECT_EQ(run.err, "") << program.name;
    EXPECT_EQ(run.out.rfind(program.helpStart, 0), 0u) << program.name << ":\n" << run.out;
    EXPECT_TRUE(endsWith(run.out, program.helpEnd)) << program.name << ":\n" << run.out;
    EXPECT_EQ(run.out.find("Press return"), std::string::npos) << program.name;
  }
}

// framlet's switches are single letters, so -h alone is its help too.
TEST(StandardOptions, FramletTakesDashHAloneAsHelp) {
  TempDir dir;
  const std::string framlet = testing_support::programPath("framlet");
  const auto help = runProgram(framlet, {"--help"}, dir.path());
  const auto shortHelp = runProgram(framlet, {"-h"}, dir.path(), "\n\n");
  EXPECT_EQ(shortHelp.exitCode, 0);
  EXPECT_EQ(shortHelp.err, "");
  EXPECT_EQ(shortHelp.out, help.out);
  const auto among = runProgram(framlet, {"-h", "-o", "x"}, dir.path());
  EXPECT_EQ(among.exitCode, 2);
  EXPECT_EQ(among.err, "fatal: bad switch, h\n");
}

TEST(StandardOptions, VersionIsOneLineNamingTheProgram) {
  TempDir dir;
  for (const Program& program : kPrograms) {
    const auto run =
        runProgram(testing_support::programPath(program.name), {"--version"}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << program.name;
    const std::string head = std::string(program.name) + " (morph suite) ";
    ASSERT_EQ(run.out.rfind(head, 0), 0u) << run.out;
    const std::string version = run.out.substr(head.size());
    EXPECT_TRUE(version.size() > 1 && version.back() == '\n' &&
                version.find_first_not_of("0123456789.") == version.size() - 1 &&
                std::isdigit(version[0]))
        << run.out;
  }
}

TEST(StandardOptions, AmongOtherArgumentsTheyAreOrdinaryWords) {
  TempDir dir;
  // meshswap takes "--help" as the source it cannot find.
  auto run =
      runProgram(testing_support::programPath("meshswap"), {"--help", "out.gri"}, dir.path());
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.err, "can't find : --help\n");
  // framlet reads "--version" among others as switch letters, as always.
  run = runProgram(testing_support::programPath("framlet"), {"-o", "x", "--version"}, dir.path());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "fatal: bad switch, -\n");
  // valdor takes options before its arguments; after "--" a photograph may be
  // called "--help", and three words are still short of its four arguments.
  run = runProgram(testing_support::programPath("valdor"), {"--", "--help", "b", "c"}, dir.path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("Usage : VALDOR"), std::string::npos);
}

}  // namespace
