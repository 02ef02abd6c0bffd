// The script reader over a table of scripts: what each line sets, and the
// first bad line's message.
#include "framlet/app/script_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framlet/app/arguments.h"
#include "tests/framlet/app/front_fixture.h"

namespace {

using flc::InputList;
using flc::RunSettings;
using Names = std::vector<std::string>;

// What a script leaves behind. The reader fills settings and inputs in place, so they also hold
// what was set before a fatal stop.
struct Outcome {
  RunSettings settings;
  InputList inputs;
  // The fatal error's message; empty means that the reader returned normally.
  std::string fatal;
};

// The base fixture makes a temporary folder the current directory, so "script.txt" and the frame
// names in the scripts are found there.
class ScriptFileTest : public front_test::FrontTest {
 protected:
  // Writes the script, then reads it on top of a copy of `start`, so a test can begin with
  // settings already filled and its own object is left unchanged.
  Outcome read(const std::string& script, const RunSettings& start = {}) {
    write("script.txt", script);
    Outcome outcome;
    outcome.settings = start;
    try {
      flc::ReadScript(outcome.settings, outcome.inputs, "script.txt");
    } catch (const front_test::FatalError& error) {
      // The stop becomes plain data, so tables of good and bad scripts can share this helper.
      outcome.fatal = error.what();
    }
    return outcome;
  }
};

TEST_F(ScriptFileTest, ScriptsThatRead) {
  // Names that match no file are dropped without an error, so the frames must exist. cmd.gif is
  // there to show that "f*" takes only f1.gif and f2.gif.
  touch("f1.gif");
  touch("f2.gif");
  touch("cmd.gif");
  // `check` looks only at the settings its script is about, and runs only if the script was read
  // to its end.
  struct Case {
    std::string script;
    std::function<void(const Outcome&)> check;
  };
  // Blanks inside a plain value are dropped, so "8 0" reads as 80. Comments begin at '#' or ';',
  // and a line with nothing but '=' signs before any section is passed over.
  const std::vector<Case> cases = {
      {"[options]\ndelay = 80\n", [](const Outcome& o) { EXPECT_EQ(o.settings.delay, 80); }},
      {"[OPTIONS]\nDELAY = 8 0\n", [](const Outcome& o) { EXPECT_EQ(o.settings.delay, 80); }},
      {"\t[OpTiOnS]   \r\n  Delay\t=\t42 # comment\r\n",
       [](const Outcome& o) { EXPECT_EQ(o.settings.delay, 42); }},
      {"; only comments\n\n# here\n==\n", [](const Outcome& o) { EXPECT_EQ(o.settings.delay, 0); }},
      {"[OPTIONS]\nPING=true\nQUIET=TRUE\nQUANTIZE=False\nSAMPLE_PALETTES=35\n"
       "OUTPUT_FLC=anim\nINPUT_PALETTE=in.pal\nOUTPUT_PALETTE=a=b\n",
       [](const Outcome& o) {
         // TRUE and FALSE count in any mix of case: the script spells them "true", "TRUE" and
         // "False".
         EXPECT_TRUE(o.settings.ping);
         EXPECT_TRUE(o.settings.quiet);
         EXPECT_FALSE(o.settings.quantize);
         EXPECT_EQ(o.settings.sample_palettes, 35);
         EXPECT_EQ(o.settings.output_name, "anim");
         EXPECT_EQ(o.settings.input_palette, "in.pal");
         EXPECT_EQ(o.settings.output_palette, "a=b");  // a second '=' belongs to the value
       }},
      {"[OPTIONS]\nOUTPUT_FLC = \"my anim.flc\"\n",
       [](const Outcome& o) { EXPECT_EQ(o.settings.output_name, "\"my anim.flc\""); }},
      {"[TV]\nTYPE = PAL\nMETHOD = reduce_lum\nHOT_BLACK = TRUE\nPEDESTAL = 7.5\nGAMMA = 2.\n"
       "CHROMA_LIM = .5\nCOMPOS_LIM = 7\n",
       [](const Outcome& o) {
         // The values are matched without regard to case too: "reduce_lum" selects REDUCE_LUM.
         EXPECT_EQ(o.settings.tv.type, flc::TV_PAL);
         EXPECT_EQ(o.settings.tv.method, flc::REDUCE_LUM);
         // The _given flags record that the script named a value, which the value alone could not
         // tell from a default.
         EXPECT_TRUE(o.settings.tv.method_given);
         EXPECT_TRUE(o.settings.tv.hot_black);
         EXPECT_TRUE(o.settings.tv.hot_black_given);
         EXPECT_DOUBLE_EQ(o.settings.tv.pedestal, 7.5);
         // Digits on one side of the point are enough: "2." reads as 2.0 and ".5" as 0.5.
         EXPECT_DOUBLE_EQ(o.settings.tv.gamma, 2.0);
         EXPECT_DOUBLE_EQ(o.settings.tv.chroma_lim, 0.5);
         EXPECT_DOUBLE_EQ(o.settings.tv.compos_lim, 7.0);
         EXPECT_TRUE(o.settings.tv.pedestal_given && o.settings.tv.gamma_given &&
                     o.settings.tv.chroma_lim_given && o.settings.tv.compos_lim_given);
       }},
      {"[TV]\nMETHOD=REDUCE_SAT\n[tv]\nTYPE=ntsc\n",
       [](const Outcome& o) {
         // The section is opened twice, the second time in lower case; what the first block set
         // must survive the second.
         EXPECT_EQ(o.settings.tv.method, flc::REDUCE_SAT);
         EXPECT_EQ(o.settings.tv.type, flc::TV_NTSC);
         // A key the script does not mention leaves its flag unset, even though its section was
         // read.
         EXPECT_FALSE(o.settings.tv.pedestal_given);
       }},
      {"[BACKGROUND]\nRED_THRESHOLD = 255\nGREEN_THRESHOLD=0\nBLUE_THRESHOLD=17\nFILE=back.tga\n"
       "[FRAMES]\nFILE = f*\n",
       [](const Outcome& o) {
         // 255 and 0 are the two ends of the accepted range; 256 is refused in the table of
         // scripts that stop.
         EXPECT_EQ(o.settings.red_threshold, 255);
         EXPECT_EQ(o.settings.green_threshold, 0);
         EXPECT_EQ(o.settings.blue_threshold, 17);
         // FILE depends on its section: here it names the background, under [FRAMES] it adds input
         // frames.
         EXPECT_EQ(o.settings.background_file, "back.tga");
         EXPECT_EQ(o.inputs.input_files, (Names{"./f1.gif", "./f2.gif"}));
       }},
      {"[FRAMES]\nFILE=nothing*\n",
       [](const Outcome& o) { EXPECT_TRUE(o.inputs.input_files.empty()); }},
      {"[TEXT_OVERLAYS]\nTEXT = 10, 20, \"Frame %5.2f\", DOUBLE, 0, 0.5\n",
       [](const Outcome& o) {
         // Items are stored in one normal form: blanks around the commas go, the one inside the
         // quotes stays, and START and DELTA are printed with six decimals, so 0.5 becomes
         // 0.500000.
         EXPECT_EQ(o.settings.text_items,
                   (Names{"10,20,\"Frame %5.2f\",DOUBLE,0.000000,0.500000"}));
       }},
      {"[TEXT_OVERLAYS]\nTEXT = "
       "10,20,\"hello\"\nTEXT=1,2,\"x\",normal\nTEXT=1,2,\"y\",Double,1.5\n",
       [](const Outcome& o) {
         // Fields left out are filled in as NORMAL, 0 and 0, and "Double" is stored in capitals.
         // The last item gives START only, so its DELTA is 0.
         EXPECT_EQ(o.settings.text_items, (Names{"10,20,\"hello\",NORMAL,0.000000,0.000000",
                                                 "1,2,\"x\",NORMAL,0.000000,0.000000",
                                                 "1,2,\"y\",DOUBLE,1.500000,0.000000"}));
       }},
      {"[TEXT_OVERLAYS]\nTEXT = 10,20,\"a;b\",DOUBLE,1,2\n",
       [](const Outcome& o) {
         // The ';' starts a comment even between quotes. The line is cut to 10,20,"a and the item
         // is stored with its quote closed and the default fields; DOUBLE,1,2 went with the
         // comment.
         EXPECT_EQ(o.settings.text_items, (Names{"10,20,\"a\",NORMAL,0.000000,0.000000"}));
       }},
      {"[TEXT_OVERLAYS]\nTEXT = 1,2,\"" + std::string(240, 'w') + "\"\n",
       [](const Outcome& o) {
         // "TEXT = 1,2," and the opening quote take 12 characters, the text 240 and the closing
         // quote 1: 253, just within the 255 that make one line.
         EXPECT_EQ(o.settings.text_items,
                   (Names{"1,2,\"" + std::string(240, 'w') + "\",NORMAL,0.000000,0.000000"}));
       }},
      // A START of 200 digits prints far beyond the usual room and is kept whole.
      {"[TEXT_OVERLAYS]\nTEXT=1,2,\"t\",NORMAL," + std::string(200, '9') + "\n",
       [](const Outcome& o) {
         ASSERT_EQ(o.settings.text_items.size(), 1u);
         const std::string& item = o.settings.text_items[0];
         // Only the ends of the item are compared. A double cannot hold 200 nines exactly, so the
         // digits printed in between differ from those typed.
         EXPECT_EQ(item.substr(0, 15), "1,2,\"t\",NORMAL,");
         // The 15 characters before START, at least 200 digits, and the 16 of ".000000,0.000000".
         // It is a lower bound because rounding up to the next power of ten would add a digit.
         EXPECT_GE(item.size(), 15u + 200u + 16u);
         EXPECT_EQ(item.substr(item.size() - 16), ".000000,0.000000");
       }},
      // A line longer than 255 characters is read as two lines.
      {"[OPTIONS]\n" + std::string(255, ' ') + "PING=TRUE\n",
       [](const Outcome& o) { EXPECT_TRUE(o.settings.ping); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const Outcome outcome = read(c.script);
    // Stops here on a fatal message, so that `check` never judges settings from a script read
    // halfway.
    ASSERT_EQ(outcome.fatal, "");
    c.check(outcome);
  }
}

TEST_F(ScriptFileTest, ScriptsThatStop) {
  std::string elevenTexts = "[TEXT_OVERLAYS]\n";
  // Eleven items are more than a run may hold, though each line is valid by itself.
  for (int i = 0; i < 11; ++i) elevenTexts += "TEXT=1,1,\"t\"\n";
  // The same message answers every malformed TEXT line, whichever field is at fault.
  const char* const kTextFormat = "text format is <X,Y,\"text\"[,DOUBLE|NORMAL,START,DELTA]>";
  struct Case {
    std::string script;
    // Compared whole, so a reworded message in the reader needs its row changed here.
    std::string fatal;
  };
  // Messages repeat the keyword as typed ("delay", "File") but the section in capitals, or
  // "(none)" before the first heading. Numbers take no sign and no exponent. Only the first '='
  // splits a line, so "DELAY==80" has the value "=80"; in "INPUT_PALETTE=#x" the comment leaves no
  // value. In the last row 251 blanks and the four letters of PING fill the 255 characters, so the
  // keyword is cut off from its "=TRUE".
  const std::vector<Case> cases = {
      {"[OPTIONS]\nDELAY = -5\n", "format is DELAY = <frame delay in ms>"},
      {"[OPTIONS]\nDELAY = 99999999999\n", "format is DELAY = <frame delay in ms>"},
      {"[OPTIONS]\ndelay =\n", "format is delay = <frame delay in ms>"},
      {"[OPTIONS]\nDELAY\n", "format is DELAY = <frame delay in ms>"},
      {"[OPTIONS]\nDELAY==80\n", "format is DELAY = <frame delay in ms>"},
      {"[OPTIONS]\nSAMPLE_PALETTES=1e2\n", "format is SAMPLE_PALETTES = <% of palettes to sample>"},
      {"[OPTIONS]\nPING = yes\n", "format is PING = <TRUE|FALSE>"},
      {"[OPTIONS]\nQUIET = TRUEX\n", "format is QUIET = <TRUE|FALSE>"},
      {"[OPTIONS]\nQUANTIZE=\n", "format is QUANTIZE = <TRUE|FALSE>"},
      {"[OPTIONS]\nOUTPUT_FLC=\n", "format is OUTPUT_FLC = <output FLC filename>"},
      {"[OPTIONS]\nINPUT_PALETTE=#x\n", "format is INPUT_PALETTE = <input palette filename>"},
      {"[OPTIONS]\nOUTPUT_PALETTE\n", "format is OUTPUT_PALETTE = <output palette filename>"},
      {"[TV]\nDELAY = 8\n", "DELAY is not valid in section [TV]"},
      {"[tv]\nFile = x\n", "File is not valid in section [TV]"},
      {"delay = 8\n", "delay is not valid in section (none)"},
      {"[SOUND]\n", "bad section, [SOUND]"},
      {"[OPTIONS\n", "bad section, [OPTIONS"},
      {"[OPTIONS]\nSPEED = 3\n", "unkown keyword, SPEED"},
      {"[TV]\nPEDESTAL = 7.5.1\n", "format is PEDESTAL = <pedestal value>"},
      {"[TV]\nGAMMA = .\n", "format is GAMMA = <gamma value>"},
      {"[TV]\nCHROMA_LIM = +1\n", "format is CHROMA_LIM = <chroma limit>"},
      {"[TV]\nCOMPOS_LIM = 1e3\n", "format is COMPOS_LIM = <composite limit>"},
      {"[TV]\nTYPE = SECAM\n", "format is TYPE = <NTSC|PAL|NONE>"},
      {"[TV]\nMETHOD = REDUCE\n", "format is METHOD = <REDUCE_SAT|REDUCE_LUM>"},
      {"[TV]\nHOT_BLACK = 1\n", "format is HOT_BLACK = <TRUE|FALSE>"},
      {"[BACKGROUND]\nRED_THRESHOLD = 300\n", "format is RED_THRESHOLD = <threshold value 0..255>"},
      {"[BACKGROUND]\nGREEN_THRESHOLD = 256\n",
       "format is GREEN_THRESHOLD = <threshold value 0..255>"},
      {"[BACKGROUND]\nBLUE_THRESHOLD = x\n", "format is BLUE_THRESHOLD = <threshold value 0..255>"},
      {"[BACKGROUND]\nFILE=\n", "format is FILE = <background image file>"},
      {"[FRAMES]\nfile=\n", "format is file = <frame image file>"},
      {"[TEXT_OVERLAYS]\nTEXT = 10,20\n", kTextFormat},
      {"[TEXT_OVERLAYS]\nTEXT\n", kTextFormat},
      {"[TEXT_OVERLAYS]\nTEXT = 10,20,\"\",DOUBLE,0,0\n", kTextFormat},
      {"[TEXT_OVERLAYS]\nTEXT = x,20,\"t\"\n", kTextFormat},
      {"[TEXT_OVERLAYS]\nTEXT = 10,-2,\"t\"\n", kTextFormat},
      {"[TEXT_OVERLAYS]\nTEXT = 10,20,\"t\",BIG\n", kTextFormat},
      {"[TEXT_OVERLAYS]\nTEXT = 10,20,\"t\",DOUBLE,1.2.3\n", kTextFormat},
      {"[TEXT_OVERLAYS]\nTEXT = 10,20,\"t\",DOUBLE,1,-1\n", kTextFormat},
      {elevenTexts, "max text items reached"},
      // 255 characters make a line: the rest of this one is a line of its own.
      {"[OPTIONS]\n" + std::string(251, ' ') + "PING=TRUE\n", "format is PING = <TRUE|FALSE>"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = read(c.script);
    // EXPECT rather than ASSERT: one wrong message does not hide the rows after it.
    EXPECT_EQ(outcome.fatal, c.fatal) << c.script;
  }
}

TEST_F(ScriptFileTest, SettingsBeforeTheBadLineStayApplied) {
  // DELAY and PING come before the bad line and count; QUIET comes after it and is never reached.
  const Outcome outcome = read("[OPTIONS]\nDELAY=70\nPING=TRUE\nBOGUS=1\nQUIET=TRUE\n");
  EXPECT_EQ(outcome.fatal, "unkown keyword, BOGUS");
  EXPECT_EQ(outcome.settings.delay, 70);
  EXPECT_TRUE(outcome.settings.ping);
  EXPECT_FALSE(outcome.settings.quiet);
}

TEST_F(ScriptFileTest, AMissingScriptIsFatal) {
  // Calls the reader directly, because the read() helper would first create the script it opens.
  Outcome outcome;
  try {
    flc::ReadScript(outcome.settings, outcome.inputs, "nowhere.txt");
  } catch (const front_test::FatalError& error) {
    outcome.fatal = error.what();
  }
  EXPECT_EQ(outcome.fatal, "error opening nowhere.txt");
}

// The script comes after the whole command line, as the program entry runs it.
TEST_F(ScriptFileTest, ScriptOverridesTheCommandLine) {
  // Both frames must exist, or the list checked in the last case would come back without them.
  touch("cmd.gif");
  touch("f1.gif");
  struct Case {
    std::vector<std::string> args;
    std::string script;
    std::function<void(const Outcome&)> check;
  };
  // The second case shows that a script clears the TV type of the command line even when it sets
  // only GAMMA; a script that wants TV limiting has to give TYPE itself.
  const std::vector<Case> cases = {
      {{"-v", "1", "-o", "x", "cmd"},
       "[TV]\nTYPE = PAL\n",
       [](const Outcome& o) { EXPECT_EQ(o.settings.tv.type, flc::TV_PAL); }},
      {{"-v", "1", "-o", "x", "cmd"},
       "[TV]\nGAMMA = 2\n",
       [](const Outcome& o) { EXPECT_EQ(o.settings.tv.type, flc::TV_NONE); }},
      // -v 3 is cancelled by a script before the TV check can see it.
      {{"-v", "3", "-o", "x", "cmd"},
       "[OPTIONS]\n",
       [](const Outcome& o) { EXPECT_EQ(o.settings.tv.type, flc::TV_NONE); }},
      {{"-k", "64", "-d", "10", "-o", "x", "cmd", "-t", "1,1,'a'"},
       "[OPTIONS]\nQUANTIZE=FALSE\nDELAY=20\n[FRAMES]\nFILE=f1\n[TEXT_OVERLAYS]\nTEXT=2,2,\"b\"\n",
       [](const Outcome& o) {
         // The script turns quantizing off, yet the 64 from "-k" stays: each setting is overridden
         // on its own.
         EXPECT_FALSE(o.settings.quantize);
         EXPECT_EQ(o.settings.colors, 64);
         EXPECT_EQ(o.settings.delay, 20);
         // Lists grow instead of being replaced: the script's frames and texts follow those of the
         // command line.
         EXPECT_EQ(o.inputs.input_files, (Names{"./cmd.gif", "./f1.gif"}));
         // The command line's item is kept as typed, while the script's is in the normal form with
         // all its fields.
         EXPECT_EQ(o.settings.text_items, (Names{"1,1,'a'", "2,2,\"b\",NORMAL,0.000000,0.000000"}));
       }},
  };
  for (const Case& c : cases) {
    write("script.txt", c.script);
    Outcome outcome;
    ::testing::internal::CaptureStdout();
    try {
      // The order matters: the script must be read after the arguments to override them, and
      // before the settings are completed, so that completion sees the final values.
      flc::ScanArguments(outcome.settings, outcome.inputs, c.args);
      flc::ReadScript(outcome.settings, outcome.inputs, "script.txt");
      flc::CompleteSettings(outcome.settings, outcome.inputs);
    } catch (const front_test::FatalError& error) {
      // Caught here so that the capture of stdout is ended before the ASSERT below can leave the
      // test.
      outcome.fatal = error.what();
    }
    ::testing::internal::GetCapturedStdout();
    SCOPED_TRACE(c.script);
    ASSERT_EQ(outcome.fatal, "");
    c.check(outcome);
  }
}

TEST_F(ScriptFileTest, TextItemsCountWithThoseOfTheCommandLine) {
  RunSettings start;
  // Filled exactly to the limit, so a single TEXT line in the script is already one too many.
  for (int i = 0; i < flc::kMaxTextItems; ++i) start.text_items.push_back("1,1,'x'");
  EXPECT_EQ(read("[TEXT_OVERLAYS]\nTEXT=1,1,\"t\"\n", start).fatal, "max text items reached");
}

}  // namespace
