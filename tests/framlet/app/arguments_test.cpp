// The argument scan and the completion of the settings, run together over a
// table of command lines in a folder holding a1.gif, a2.gif, b.gif, frame.gif.
#include "framlet/app/arguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/framlet/app/framlet_banner.h"
#include "tests/framlet/app/front_fixture.h"

namespace {

using flc::InputList;
using flc::RunSettings;
using front_test::kFramletBanner;
using Args = std::vector<std::string>;
using Names = std::vector<std::string>;

// Sends whole command lines through ScanArguments and then CompleteSettings, and records either
// the settings and inputs they leave or the message that stopped them. The order matters, because
// completion works on what the scan has stored: it adds default extensions, checks values such as
// the TV type and looks for missing names. The tests are mostly tables whose rows go through
// ArgumentsTest::run, which starts each row with new settings and a new input list, so rows do not
// affect one another. A stop arrives as a FatalError exception and ends up as text in the fatal
// member.
struct Outcome {
  RunSettings settings;
  InputList inputs;
  std::string fatal;  // empty when the run got through
  std::string out;
};

class ArgumentsTest : public front_test::FrontTest {
 protected:
  void SetUp() override {
    FrontTest::SetUp();
    // The tables count on these names: "a*" finds two files, "b" and "frame" one each, and words
    // such as "c", "e" or "missing" find none.
    for (const char* name : {"a1.gif", "a2.gif", "b.gif", "frame.gif"}) touch(name);
  }
  // The captured output is fetched after the try block, so capturing ends on both paths and the
  // text printed before a stop is kept. After a stop, settings and inputs hold whatever had been
  // stored up to then.
  static Outcome run(const Args& args) {
    Outcome outcome;
    ::testing::internal::CaptureStdout();
    try {
      flc::ScanArguments(outcome.settings, outcome.inputs, args);
      flc::CompleteSettings(outcome.settings, outcome.inputs);
    } catch (const front_test::FatalError& error) {
      outcome.fatal = error.what();
    }
    outcome.out = ::testing::internal::GetCapturedStdout();
    return outcome;
  }
};

TEST_F(ArgumentsTest, CommandLinesThatComplete) {
  struct Case {
    Args args;
    std::function<void(const Outcome&)> check;
  };
  // A number may be joined to its letter or be the next word. Sample values out of range are
  // pulled in, -z0 to 10 and -z250 to 100, where other numbers would stop the run. The -i switch
  // does not settle ping by itself: with one input file it comes out false, with two it comes out
  // true.
  const std::vector<Case> cases = {
      {{"-qi", "-k", "128", "-o", "out", "a*.gif"},
       [](const Outcome& o) {
         // Letters can share one word, so "-qi" sets both quiet and ping, and -k takes the "128"
         // after it as its value.
         EXPECT_TRUE(o.settings.quiet);
         EXPECT_TRUE(o.settings.ping);
         EXPECT_TRUE(o.settings.quantize);
         EXPECT_EQ(o.settings.colors, 128);
         EXPECT_EQ(o.settings.output_name, "out.flc");
         EXPECT_EQ(o.inputs.input_files, (Names{"./a1.gif", "./a2.gif"}));
         EXPECT_EQ(o.out, "");  // quiet: no banner
       }},
      {{"-O", "x", "b"},
       [](const Outcome& o) {
         // Switch letters work in either case, and the name gets its default extension only
         // because it has none.
         EXPECT_EQ(o.settings.output_name, "x.flc");
         EXPECT_EQ(o.out, kFramletBanner);
       }},
      {{"-oanim.flc", "b"},
       [](const Outcome& o) { EXPECT_EQ(o.settings.output_name, "anim.flc"); }},
      {{"-k", "frame", "-o", "x"},
       [](const Outcome& o) {
         // The word after -k is not a number, so it is left to be an input file and the colour
         // count becomes 256.
         EXPECT_TRUE(o.settings.quantize);
         EXPECT_EQ(o.settings.colors, 256);
         EXPECT_EQ(o.inputs.input_files, (Names{"./frame.gif"}));
       }},
      {{"-o", "x", "b", "-d"}, [](const Outcome& o) { EXPECT_EQ(o.settings.delay, 60); }},
      {{"-o", "x", "b", "-d", "75"}, [](const Outcome& o) { EXPECT_EQ(o.settings.delay, 75); }},
      {{"-o", "x", "b", "-d60x"}, [](const Outcome& o) { EXPECT_EQ(o.settings.delay, 60); }},
      {{"-o", "x", "b", "-D2147483647"},
       [](const Outcome& o) { EXPECT_EQ(o.settings.delay, INT32_MAX); }},
      {{"-o", "x", "b", "-z0"},
       [](const Outcome& o) { EXPECT_EQ(o.settings.sample_palettes, 10); }},
      {{"-o", "x", "b", "-z250"},
       [](const Outcome& o) { EXPECT_EQ(o.settings.sample_palettes, 100); }},
      {{"-o", "x", "b", "-z", "35"},
       [](const Outcome& o) { EXPECT_EQ(o.settings.sample_palettes, 35); }},
      {{"-o", "x", "b", "-rq"},
       [](const Outcome& o) {
         // With no digits behind it, the threshold letter takes nothing from the word, and the
         // scan goes on to the 'q'.
         EXPECT_TRUE(o.settings.quiet);
         EXPECT_EQ(o.settings.red_threshold, 0);
       }},
      {{"-o", "x", "b", "-r255", "-G", "7", "-b0"},
       [](const Outcome& o) {
         // 255 is the highest threshold taken; the table of stopping lines has 256 refused.
         EXPECT_EQ(o.settings.red_threshold, 255);
         EXPECT_EQ(o.settings.green_threshold, 7);
         EXPECT_EQ(o.settings.blue_threshold, 0);
       }},
      // A number letter before a non-digit argument is ignored; -q is its own argument.
      {{"-o", "x", "b", "-r", "-q"},
       [](const Outcome& o) {
         EXPECT_TRUE(o.settings.quiet);
         EXPECT_EQ(o.settings.red_threshold, 0);
       }},
      {{"-o", "x", "b", "-v", "2"},
       [](const Outcome& o) { EXPECT_EQ(o.settings.tv.type, flc::TV_PAL); }},
      {{"-i", "-o", "x", "b"}, [](const Outcome& o) { EXPECT_FALSE(o.settings.ping); }},
      {{"-i", "-o", "x", "b", "frame"}, [](const Outcome& o) { EXPECT_TRUE(o.settings.ping); }},
      {{"-", "-o", "x", "b"}, [](const Outcome& o) { EXPECT_EQ(o.inputs.input_files.size(), 1u); }},
      {{"-o", "x", "b", "-@", "s.txt", "-px.pal", "-S", "y"},
       [](const Outcome& o) {
         EXPECT_EQ(o.settings.script_file, "s.txt");
         EXPECT_EQ(o.settings.input_palette, "x.pal");
         EXPECT_EQ(o.settings.output_palette, "y.pal");  // completed with the default extension
       }},
      // A name switch takes the next argument whole, even one that looks like a switch.
      {{"-o", "-q", "b"},
       [](const Outcome& o) {
         EXPECT_EQ(o.settings.output_name, "-q.flc");
         EXPECT_FALSE(o.settings.quiet);
       }},
      {{"-o", std::string(300, 'n'), "b"},
       [](const Outcome& o) { EXPECT_EQ(o.settings.output_name, std::string(300, 'n') + ".flc"); }},
      {{"-t", "10,10,'time %5.2f',DOUBLE,0.0,0.1", "-o", "x", "b", "-T", "second"},
       [](const Outcome& o) {
         // A text item is stored whole, with its commas, quotes and spaces, and the items keep the
         // order in which they were given.
         EXPECT_EQ(o.settings.text_items, (Names{"10,10,'time %5.2f',DOUBLE,0.0,0.1", "second"}));
       }},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run(c.args);
    // The checks run inside lambdas, where a failure would not tell which row it belongs to; the
    // trace adds the command line.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // The assertion ends the test at the first row that stopped, so its check never looks at
    // half-filled settings.
    ASSERT_EQ(outcome.fatal, "");
    c.check(outcome);
  }
}

TEST_F(ArgumentsTest, CommandLinesThatStop) {
  // Each pair is valid in itself, so only their number can stop the run.
  const Args elevenTexts = [] {
    Args args;
    for (int i = 0; i < 11; ++i) {
      args.push_back("-t");
      args.push_back("1,1,'x'");
    }
    return args;
  }();
  struct Case {
    Args args;
    // The full message is compared. Files that were not found are listed with their default
    // extension added, five at most: of the six words in the last row, "g" is only counted as "1
    // more". There "f?" does not find frame.gif, since '?' takes a single character.
    const char* fatal;
  };
  // A repeated or missing name switch is reported in lower case even when typed as -P, while a bad
  // switch is shown as typed. Values of 256 and 300 must be refused and not wrap to 0 and 44 as
  // they would in a byte. A colour count too big for 32 bits is reported as 2147483647, but a
  // delay is quoted digit for digit.
  const std::vector<Case> cases = {
      {{"-ofirst", "-osecond"}, "only one o allowed"},
      {{"-@a", "-@", "b"}, "only one @ allowed"},
      {{"-Pa", "-pb"}, "only one p allowed"},
      {{"-sa", "-Sb"}, "only one s allowed"},
      {{"-x", "-o"}, "bad switch, x"},  // the first problem in scan order wins
      {{"-qX"}, "bad switch, X"},
      {{"-o", "x", "b", "-v", "3"}, "bad TV value"},
      {{"-o", "x", "b", "-v", "256"}, "bad TV value"},
      {{"-v300", "-y"}, "bad switch, y"},  // TV value is checked after the scan
      {{"-tfoo"}, "you must put a space between the -t and text string"},
      {elevenTexts, "max text items reached"},
      {{"-o"}, "missing name after -o"},
      {{"b", "-@"}, "missing name after -@"},
      {{"-P"}, "missing name after -p"},
      {{"-s"}, "missing name after -s"},
      {{"-t"}, "missing text after -t"},
      {{"-r256"}, "bad threshold, r"},
      {{"-G", "300"}, "bad threshold, g"},
      {{"-b1000"}, "bad threshold, b"},
      {{"-k257"}, "bad color count, 257"},
      {{"-k", "99999999999"}, "bad color count, 2147483647"},
      {{"-o", "x", "b", "-D99999999999"}, "bad delay, 99999999999"},
      {{"-d", "2147483648", "-o", "x", "b"}, "bad delay, 2147483648"},
      {{"-s", "", "-o", "x", "b"}, "no name for -s"},
      {{"-o", "x", "-p", "", "b"}, "no name for -p"},
      {{"-@", ""}, "no name for -@"},
      {{"-o", ""}, "no name for -o"},
      {{"-q"}, "no output file"},
      {{"-q", "b"}, "no output file"},  // before "no input file(s)"
      {{"-o", "x"}, "no input file(s)"},
      {{"-o", "x", "missing", "@nolist"},
       "no input file(s): nothing found for missing.gif, @nolist (cannot be read)"},
      {{"-o", "x", "f/*.tga", "f?", "c", "d.", "e", "g"},
       "no input file(s): nothing found for f/*.tga, f?.gif, c.gif, d., e.gif and 1 more"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run(c.args);
    EXPECT_EQ(outcome.fatal, c.fatal) << ::testing::PrintToString(c.args);
  }
}

// Long options, with their value after a space or an '=', anywhere among
// the switches; a word starting "--" that is none of them is still read as
// switch letters, as it always was.
TEST_F(ArgumentsTest, LongOptionsTakeTheirValues) {
  struct Case {
    Args args;
    const char* fatal;
    // Both numbers are compared only when the run got through, so the zeros in stopping rows mean
    // nothing. In the other rows 0 is also what an option that was not given leaves.
    std::int32_t first;
    std::int32_t last;
  };
  // A repeated long option replaces the earlier value, unlike a second -o, which stops the run.
  // The next word is taken as the value even if it looks like a switch, so "--hold-first -o"
  // complains about '-o'. An '=' with nothing behind it is a bad value, not a missing one.
  // "--hold" is not accepted as a short form and fails on its second dash.
  const std::vector<Case> cases = {
      {{"--hold-first", "500", "-o", "x", "b"}, "", 500, 0},
      {{"-o", "x", "--hold-last=1500", "b", "--hold-first=0"}, "", 0, 1500},
      {{"--hold-first", "1", "--hold-first", "655350", "-ox", "b"}, "", 655350, 0},
      {{"-o", "x", "b", "--hold-last"}, "missing value after --hold-last", 0, 0},
      {{"--hold-first", "-o", "x", "b"},
       "bad value for --hold-first, '-o' (milliseconds, 0 to 655350)",
       0,
       0},
      {{"--hold-last=", "-ox", "b"},
       "bad value for --hold-last, '' (milliseconds, 0 to 655350)",
       0,
       0},
      {{"--hold-last=655351", "-ox", "b"},
       "bad value for --hold-last, '655351' (milliseconds, 0 to 655350)",
       0,
       0},
      {{"--hold-first=99999999999999", "-ox", "b"},
       "bad value for --hold-first, '99999999999999' (milliseconds, 0 to 655350)",
       0,
       0},
      {{"--hold-first=-5", "-ox", "b"},
       "bad value for --hold-first, '-5' (milliseconds, 0 to 655350)",
       0,
       0},
      {{"--hold", "-ox", "b"}, "bad switch, -", 0, 0},
      {{"-o", "x", "--version"}, "bad switch, -", 0, 0},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run(c.args);
    EXPECT_EQ(outcome.fatal, c.fatal) << ::testing::PrintToString(c.args);
    if (outcome.fatal.empty()) {
      EXPECT_EQ(outcome.settings.hold_first_ms, c.first) << ::testing::PrintToString(c.args);
      EXPECT_EQ(outcome.settings.hold_last_ms, c.last) << ::testing::PrintToString(c.args);
    }
  }
}

// Long options are words of their own and leave the switch letters alone.
TEST_F(ArgumentsTest, LongOptions) {
  struct Case {
    Args args;
    bool best;
    flc::DitherKind dither;
    int sample;
  };
  // With neither --best nor -z the sample value is 10. The last --dither wins: fs followed by none
  // ends as kNone.
  const std::vector<Case> cases = {
      {{"-q", "-o", "x", "b"}, false, flc::DitherKind::kNone, 10},
      // --best samples every frame, whatever -z says, before or after it.
      {{"-q", "--best", "-z5", "-o", "x", "b"}, true, flc::DitherKind::kNone, 100},
      {{"-q", "-o", "x", "b", "--dither=ordered"}, false, flc::DitherKind::kOrdered, 10},
      {{"-q", "--dither", "fs", "--best", "-o", "x", "b"},
       true,
       flc::DitherKind::kFloydSteinberg,
       100},
      {{"-q", "--dither=fs", "--dither=none", "-o", "x", "b"}, false, flc::DitherKind::kNone, 10},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run(c.args);
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ASSERT_EQ(outcome.fatal, "");
    EXPECT_EQ(outcome.settings.best, c.best);
    EXPECT_EQ(outcome.settings.dither, c.dither);
    EXPECT_EQ(outcome.settings.sample_palettes, c.sample);
    // The value of a long option, such as the "fs" after --dither, must not be taken for an input
    // file, so b.gif stays the only one.
    EXPECT_EQ(outcome.inputs.input_files, (Names{"./b.gif"}));
  }
  // The rows without -o still report the long option, because its error stops the scan before the
  // check for an output name. "--bestest" shows that the whole word has to match, not just its
  // beginning.
  const std::vector<std::pair<Args, const char*>> stops = {
      {{"--dither=bayer"}, "bad dither, bayer (ordered, fs or none)"},
      {{"--dither"}, "missing value after --dither"},
      {{"--best=yes"}, "--best takes no value"},
      // Any other word starting with "--" is the bad switch it always was.
      {{"-o", "x", "--version"}, "bad switch, -"},
      {{"--bestest"}, "bad switch, -"},
  };
  for (const auto& [args, fatal] : stops) {
    EXPECT_EQ(run(args).fatal, fatal) << ::testing::PrintToString(args);
  }
}

// Only the output name is missing and -q is not given, so finding the banner in the captured text
// proves it was printed before the stop.
TEST_F(ArgumentsTest, BannerComesBeforeTheMissingNameChecks) {
  const Outcome outcome = run({"b"});
  EXPECT_EQ(outcome.fatal, "no output file");
  EXPECT_EQ(outcome.out, kFramletBanner);
}

// The list keeps its limit, but the names it could not take are not lost in
// silence: "f*" matches 2051 names here (frame.gif too), and with a1 four
// are left out.
TEST_F(ArgumentsTest, NamesPastTheLimitAreCountedInAWarning) {
  for (int i = 0; i < 2050; ++i) touch("f" + std::to_string(i) + ".gif");
  ::testing::internal::CaptureStderr();
  // "f*" fills all 2048 places and leaves 3 of its 2051 matches out; a1 then makes it 4. Names are
  // therefore still counted in words that come after the list is full.
  const Outcome outcome = run({"-q", "-o", "x", "f*", "a1"});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "warning: more than 2048 input files: the last 4 left out\n");
  // Going over the limit is only a warning: the run completes with the names that fitted.
  EXPECT_EQ(outcome.fatal, "");
  EXPECT_EQ(outcome.inputs.input_files.size(), 2048u);
  // Each call to run has its own InputList, so the full list of the first run takes no places from
  // this one.
  const Outcome within = run({"-q", "-o", "x", "a*"});
  EXPECT_EQ(within.inputs.input_files.size(), 2u);
}

}  // namespace
