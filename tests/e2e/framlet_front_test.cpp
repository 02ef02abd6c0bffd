// Whole-program runs of the built framlet up to the start of the build: the
// usage pages, their key waits on a real terminal, and every message and
// exit status of the command line and the script.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/framlet/app/framlet_banner.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::runProgram;
using testing_support::TempDir;

std::string framlet() { return testing_support::programPath("framlet"); }

using front_test::kFramletBanner;

// Compared byte for byte with the program's output, spacing included. The page ends at the prompt
// without a newline; the two newlines after it open kNotes.
const char kUsage[] =
    "usage: framlet -o<flicfile> [-qirgbdkzpst] <gifs/tgas> [<gifs/tgas>...]\n"
    "       -@<scriptfile>= load all switches from script file\n"
    "       -o<flicfile>  = flic output\n"
    "       -q            = quiet, suppress all output\n"
    "       -i            = ping flic; frames 1-->n-->1\n"
    "       -v<0|1|2>     = reduce color for TV, [0=NONE], 1=NTSC, 2=PAL\n"
    "       -r#           = red threshold for background transparency [0]\n"
    "       -g#           = green threshold [0]\n"
    "       -b#           = blue threshold [0]\n"
    "       -d#           = time delay between frames in milliseconds [60]\n"
    "       -k#           = quantize to # colors. [256]\n"
    "       -z%           = random sample % of palettes for quantization [10]\n"
    "       -p<palfile>   = forget all palettes, use the one in <palfile>\n"
    "       -s<palfile>   = save final palette in <palfile>\n"
    "       -t \"string\"   = timestamp string, see below\n"
    "Press return...";

// The percent signs are plain text, since the page is compared and not used as a format. The
// terminal test looks for "note:" to tell whether this page has appeared.
const char kNotes[] =
    "\n\n"
    " note: 1) use '@foo.lst' as a filename to load image filenames from 'foo.lst'\n"
    "       2) The default input file extension is '.gif'\n"
    "       3) If all gifs and no -k, palette from frame 1 is used for flic\n"
    "       4) If tga files are specified, quantizing will be done\n"
    "       5) All images must be the same size (for now...)\n"
    "       6) Wildcarded filenames are OK!!! (* and ?)\n"
    "       7) -t is a timestamp string that is put in every image with the format:\n"
    "\n"
    "            \"<X>,<Y>,'format string',NORMAL||DOUBLE,<START>,<DELTA>\"\n"
    "             450,420,'TimeStep %5.2f',DOUBLE,6.1,.05\n"
    "\n"
    "          - NORMAL=normal size text, DOUBLE=double size text\n"
    "          - If timestamp string is '@foo.txt', timestamp strings will\n"
    "            be read from the file 'foo.txt'.\n"
    "          - If the format string contains '%w.pf' then the <START>\n"
    "            floating point number will be placed in the string and\n"
    "            each frame incremented by <DELTA>. where w=field width and\n"
    "            p=decimal places of precision.\n"
    "          - Quotes must be placed around timestamp string when used on the\n"
    "            command line, ie. -t \"10,10,'time %5.2f',DOUBLE,0.0,0.1\"\n"
    "\n"
    "Press return...";

// Inside this namespace the name hides the write of unistd.h, so a call to that one would need
// ::write. The text is stored as given, with no newline added.
void write(const TempDir& dir, const std::string& name, const std::string& text) {
  testing_support::writeBytes(dir.file(name), std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(FramletFront, NoArgumentsShowsBothPagesWithoutWaitingForAPipe) {
  TempDir dir;
  // The input "xy" has a byte for each of the two prompts. The pages must come out joined, and
  // status 1 sets a usage exit apart from the 2 of a fatal one.
  const auto result = runProgram(framlet(), {}, dir.path(), "xy");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, std::string(kFramletBanner) + kUsage + kNotes);
  EXPECT_EQ(result.err, "");
}

TEST(FramletFront, EachFatalMessageGoesToStandardErrorWithStatusTwo) {
  TempDir dir;
  // The argument "a" finds this file through the default extension .gif. It can be empty because
  // no expected message is about its contents.
  write(dir, "a.gif", "");
  write(dir, "bad_section.txt", "[SOUND]\n");
  write(dir, "unknown.txt", "[OPTIONS]\nSPEED=3\n");
  // DELAY is a known keyword, used under [OPTIONS] in format.txt, so here the section is at fault
  // and the message differs from the one for SPEED.
  write(dir, "section.txt", "[TV]\nDELAY = 8\n");
  write(dir, "format.txt", "[OPTIONS]\nDELAY = -5\n");
  write(dir, "text.txt", "[TEXT_OVERLAYS]\nTEXT = 10,20\n");
  write(dir, "threshold.txt", "[BACKGROUND]\nRED_THRESHOLD = 300\n");
  struct Case {
    std::vector<std::string> args;
    const char* err;
    bool banner;  // the fatal comes after the settings are complete enough to greet
  };
  std::vector<std::string> eleven;
  // Each pass adds two arguments, so this case runs with 22 of them and eleven text items, past
  // the limit.
  for (int i = 0; i < 11; ++i) eleven.insert(eleven.end(), {"-t", "1,1,'x'"});
  // The messages are matched whole, spelling included. -v is tried with 256 as well as 3 because
  // 256 cut down to a byte would be 0, a valid choice. The two rows with a banner lack an output
  // or an input name, which cannot be known until the whole command line has been read.
  const std::vector<Case> cases = {
      {{"-x"}, "fatal: bad switch, x\n", false},
      {{"-ofirst", "-osecond"}, "fatal: only one o allowed\n", false},
      {{"-tfoo"}, "fatal: you must put a space between the -t and text string\n", false},
      {eleven, "fatal: max text items reached\n", false},
      {{"-o"}, "fatal: missing name after -o\n", false},
      {{"a", "-t"}, "fatal: missing text after -t\n", false},
      {{"-r300"}, "fatal: bad threshold, r\n", false},
      {{"-k", "300"}, "fatal: bad color count, 300\n", false},
      {{"-o", "x", "a", "-v", "3"}, "fatal: bad TV value\n", false},
      {{"-o", "x", "a", "-v", "256"}, "fatal: bad TV value\n", false},
      {{"a"}, "fatal: no output file\n", true},
      {{"-o", "x"}, "fatal: no input file(s)\n", true},
      {{"-@", "nothere.txt"}, "fatal: error opening nothere.txt\n", false},
      {{"-@bad_section.txt"}, "fatal: bad section, [SOUND]\n", false},
      {{"-@unknown.txt"}, "fatal: unkown keyword, SPEED\n", false},
      {{"-@section.txt"}, "fatal: DELAY is not valid in section [TV]\n", false},
      {{"-@format.txt"}, "fatal: format is DELAY = <frame delay in ms>\n", false},
      {{"-@text.txt"}, "fatal: text format is <X,Y,\"text\"[,DOUBLE|NORMAL,START,DELTA]>\n", false},
      {{"-@threshold.txt"}, "fatal: format is RED_THRESHOLD = <threshold value 0..255>\n", false},
  };
  for (const Case& c : cases) {
    const auto result = runProgram(framlet(), c.args, dir.path());
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, c.banner ? kFramletBanner : "");
  }
}

TEST(FramletFront, NoOutputFileIsReportedBeforeNoInputFiles) {
  TempDir dir;
  // Both faults are present: there is no -o, and missing* matches nothing in the new directory. -q
  // takes away the banner that this message has in the table above, but not the message itself.
  const auto result = runProgram(framlet(), {"-q", "missing*"}, dir.path());
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "fatal: no output file\n");
  EXPECT_EQ(result.out, "");
}

TEST(FramletFront, ASelfNamingListWarnsAndTheRunGoesOn) {
  TempDir dir;
  // The list names itself, so reading it without a depth limit would not end. The warning does not
  // stop the run; the list then yields no names, and the fatal line brings status 2. Both lines
  // get through -q.
  write(dir, "self.lst", "@self.lst\n");
  const auto result = runProgram(framlet(), {"-q", "-o", "x", "@self.lst"}, dir.path());
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(
      result.err,
      "warning: list files nested too deeply: self.lst\nfatal: no input file(s): nothing found for "
      "@self.lst\n");
}

// framlet on a pseudo-terminal: each "Press return..." waits for one key,
// the key is not echoed, and the terminal is left as it was.
TEST(FramletFront, UsagePagesWaitForOneKeyOnATerminalWithoutEcho) {
  testing_support::Terminal terminal;
  ASSERT_TRUE(terminal.ok());
  terminal.start(framlet());
  ASSERT_TRUE(terminal.readUntil("Press return...", 1));
  ::usleep(200000);
  // The 200 ms give a program that does not wait the time to print the second page or exit.
  EXPECT_TRUE(terminal.running());
  EXPECT_EQ(terminal.seen().find("note:"), std::string::npos);
  // Neither this key nor the later z is followed by a return, so the terminal must be out of line
  // mode during the wait, or the key would not reach the program.
  terminal.press('q');
  // The count is 2 because the text seen so far still holds the first prompt.
  ASSERT_TRUE(terminal.readUntil("Press return...", 2));
  ::usleep(200000);
  EXPECT_TRUE(terminal.running());
  terminal.press('z');
  EXPECT_EQ(terminal.wait(), 1);
  EXPECT_TRUE(terminal.echoAndLinesRestored());
  // Exactly the pages (the terminal turns each newline into CR LF): no key came back.
  std::string expected;
  // The two newlines that open kNotes, for example, are expected as four bytes.
  for (const char c : std::string(kFramletBanner) + kUsage + kNotes)
    expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(terminal.seen(), expected);
}

}  // namespace
