/*
 * Turns the words of the command line into run settings and an input list, then checks and
 * completes them, and prints the banner and help texts. ScanArguments walks the words once: plain
 * words go to the input list, words starting with two dashes are looked up in a table, and other
 * switch words are read letter by letter. The scan leaves zero or an empty name standing for "not
 * given", and CompleteSettings depends on that when it fills in defaults, so it has to run after
 * the last switch has been applied. Bad input ends in Fatal, which does not return, so the code
 * after such a call can rely on the test having passed.
 */
#include "framlet/app/arguments.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "framlet/app/decimal_text.h"
#include "framlet/core/tracked.h"
#include "platform/keypress.h"

namespace flc {

namespace {

constexpr char kTitle[] = "FRAMLET V2.5 - Autodesk Animator .FLC Builder";
constexpr char kNotice[] = "Morph suite, 2026";

constexpr char kUsageText[] =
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
    "       -t \"string\"   = timestamp string, see below\n";

// Holds bare percent signs, as the usage text does, so it has to be printed with fputs; as a
// printf format, '%5.2f' would be read as a conversion.
constexpr char kNotesText[] =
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
    "\n";

constexpr char kLongOptionsText[] =
    "\n options:\n"
    "       --best        = palette from every frame, refined, each pixel to its\n"
    "                       nearest colour; <= -k colours come out exactly;\n"
    "                       FLC frames as whole images where that is smaller\n"
    "       --dither=ordered|fs|none\n"
    "                     = dither onto the palette: ordered (8x8, steady from\n"
    "                       frame to frame) or fs (Floyd-Steinberg); [none]\n"
    "       --hold-first MS = the first frame stays on screen MS milliseconds\n"
    "       --hold-last MS  = the last frame stays on screen MS milliseconds\n"
    "                         (with -i, the frame where the animation turns)\n";

constexpr char kPressReturn[] = "Press return...";
// Both the upper limit for -k and the count put in place when none, or 0, was given.
constexpr int kMaxColors = 256;
constexpr int kDefaultDelayMs = 60;
constexpr int kDefaultSamplePercent = 10;
constexpr int kMaxSamplePercent = 100;
constexpr int kMaxThreshold = 255;
// An 8-bit field keeps at most this; anything larger stays out of range so
// that the TV check refuses it instead of a wrapped value slipping through.
constexpr std::int32_t kMaxByteField = 255;

void pressReturn() {
  std::fputs(kPressReturn, stdout);
  // The prompt has no newline, so without the flush it could stay in the buffer while the program
  // already waits for the key.
  std::fflush(stdout);
  platform::waitForKeyNoEcho();
}

// Plain ASCII arithmetic, independent of the locale; '@', digits and other characters come back
// unchanged.
char lowerLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The field a name switch fills; called for '@', 'o', 'p' and 's' only.
std::string& nameField(RunSettings& settings, char letter) {
  switch (letter) {
    case '@':
      return settings.script_file;
    case 'o':
      return settings.output_name;
    case 'p':
      return settings.input_palette;
    default:
      return settings.output_palette;
  }
}

// Null means the letter is no threshold switch, which applyNumber uses to go on to its other
// letters.
std::uint8_t* thresholdField(RunSettings& settings, char letter) {
  switch (letter) {
    case 'r':
      return &settings.red_threshold;
    case 'g':
      return &settings.green_threshold;
    case 'b':
      return &settings.blue_threshold;
    default:
      return nullptr;
  }
}

// Stores a value already read as a number. The limits differ by letter: thresholds and -k are
// refused here when too large, while -z and -v are stored and judged in CompleteSettings.
void applyNumber(RunSettings& settings, char letter, std::int32_t value) {
  if (std::uint8_t* threshold = thresholdField(settings, letter)) {
    if (value > kMaxThreshold) Fatal("bad threshold, %c", letter);
    *threshold = static_cast<std::uint8_t>(value);
    return;
  }
  switch (letter) {
    case 'k':
      if (value > kMaxColors) Fatal("bad color count, %d", value);
      settings.colors = value;
      break;
    case 'd':
      settings.delay = value;
      break;
    case 'z':
      settings.sample_palettes = value;
      break;
    case 'v':
      // The cap has to come before the cast: 257 would wrap to 1 and pass for NTSC, whereas 255 is
      // still above TV_PAL and is refused later.
      settings.tv.type = static_cast<std::uint8_t>(value > kMaxByteField ? kMaxByteField : value);
      break;
    default:
      break;
  }
}

// The number as typed from `at`, for a message.
std::string digitsFrom(const std::string& text, std::size_t at) {
  // Stops at the first non-digit, so for "-d99999999999x" with `at` at 2 the message shows
  // 99999999999.
  std::size_t end = at;
  while (end < text.size() && IsDecimalDigit(text[end])) ++end;
  return text.substr(at, end - at);
}

// A number switch's value; a delay too large for its field is refused, as
// too many colours are, rather than cut to the largest one.
std::int32_t readNumber(char letter, const std::string& text, std::size_t at) {
  if (letter == 'd' && !DigitsFitInt32(text, at))
    Fatal("bad delay, %s", digitsFrom(text, at).c_str());
  return ReadDigits(text, at);
}

// The longest hold: what a GIF's 16-bit delay of hundredths holds.
constexpr std::int32_t kLongestHoldMs = 655350;

// Accepts 0 to 655350. The option name is passed without its dashes because the message adds them.
std::int32_t holdMs(const char* option, const std::string& value) {
  // The length is tested before the value is converted, so a number of seven or more characters is
  // refused without being read: "655360" fails on its value, "1000000" already on its length.
  // Leading zeros count towards the length.
  if (!IsDigitsOnly(value) || value.size() > std::to_string(kLongestHoldMs).size() ||
      ReadDigits(value) > kLongestHoldMs)
    Fatal("bad value for --%s, '%s' (milliseconds, 0 to %d)", option, value.c_str(),
          kLongestHoldMs);
  return ReadDigits(value);
}

// The position in the argument list, shared with the option code so that a switch can consume the
// word after it. It only refers to the vector, which has to outlive it.
struct Scan {
  const std::vector<std::string>& arguments;
  std::size_t index = 0;  // the argument being read

  bool nextExists() const { return index + 1 < arguments.size(); }
  // Call only after nextExists() was true. Moving the index is what keeps the scan loop from
  // reading the value again as a switch or an input file.
  const std::string& takeNext() { return arguments[++index]; }
};

// The match is exact and case-sensitive; an empty value, as in "--dither=", is refused like any
// unknown word.
void setDither(RunSettings& settings, const std::string& value) {
  if (value == "ordered") {
    settings.dither = DitherKind::kOrdered;
  } else if (value == "fs") {
    settings.dither = DitherKind::kFloydSteinberg;
  } else if (value == "none") {
    settings.dither = DitherKind::kNone;
  } else {
    Fatal("bad dither, %s (ordered, fs or none)", value.c_str());
  }
}

// Takes a value it ignores so that it fits the table's function type.
void setBest(RunSettings& settings, const std::string& /*value*/) { settings.best = true; }

// The options beyond the switch letters, each a word of its own: "--name",
// or "--name=value" or "--name value" for one that takes a value.
struct LongOption {
  const char* name;
  bool takes_value;
  void (*apply)(RunSettings& settings, const std::string& value);
};

void setHoldFirst(RunSettings& settings, const std::string& value) {
  settings.hold_first_ms = holdMs("hold-first", value);
}

void setHoldLast(RunSettings& settings, const std::string& value) {
  settings.hold_last_ms = holdMs("hold-last", value);
}

// A new option needs only a row here and its function; the row's flag decides whether
// applyLongOption demands a value or refuses one.
constexpr LongOption kLongOptions[] = {
    {"best", false, setBest},
    {"dither", true, setDither},
    {"hold-first", true, setHoldFirst},
    {"hold-last", true, setHoldLast},
};

// A word starting with "--" was always a bad switch, so an unknown one
// still is, in the same words.
void applyLongOption(RunSettings& settings, Scan& scan, const std::string& argument) {
  const std::size_t equals = argument.find('=');
  // Skips the two dashes and stops before '=': in "--dither=fs" the '=' is at 8, so 6 characters
  // from 2 give "dither". Without '=' the length is npos, which substr takes as the rest of the
  // word.
  const std::string name = argument.substr(2, equals == std::string::npos ? equals : equals - 2);
  for (const LongOption& option : kLongOptions) {
    if (name != option.name) continue;
    if (!option.takes_value) {
      if (equals != std::string::npos) Fatal("--%s takes no value", option.name);
      option.apply(settings, "");
    } else if (equals != std::string::npos) {
      option.apply(settings, argument.substr(equals + 1));
    } else {
      if (!scan.nextExists()) Fatal("missing value after --%s", option.name);
      // The next word is taken whatever it starts with, so a switch placed here is read as the
      // value.
      option.apply(settings, scan.takeNext());
    }
    return;
  }
  Fatal("bad switch, -");
}

}  // namespace

void ShowBanner() { std::printf("\n%s\n%s\n\n", kTitle, kNotice); }

// Stops for a key after each of the two pages, unlike ShowHelp, which prints straight through and
// adds the long options and the GIF note.
void ShowUsagePages() {
  ShowBanner();
  std::fputs(kUsageText, stdout);
  pressReturn();
  std::fputs(kNotesText, stdout);
  pressReturn();
}

void ShowHelp() {
  ShowBanner();
  std::fputs(kUsageText, stdout);
  std::fputs(kNotesText, stdout);
  std::fputs(kLongOptionsText, stdout);
  std::fputs(
      "\n output: a name ending in .gif (any case) writes an animated GIF instead:\n"
      "         the same frames and palette, looping forever, delay in 1/100 s\n"
      "         (at least 2/100 s: browsers play shorter delays at 1/10 s)\n",
      stdout);
}

// Can be stopped by Fatal midway, with earlier words already applied. A repeated number switch
// overwrites the earlier value, while a repeated name switch is refused.
void ScanArguments(RunSettings& settings, InputList& inputs,
                   const std::vector<std::string>& arguments) {
  Scan scan{arguments};
  for (; scan.index < arguments.size(); ++scan.index) {
    const std::string& argument = arguments[scan.index];
    if (argument.empty() || argument[0] != '-') {
      (void)AddInputFiles(inputs, argument, "gif");
      continue;
    }
    // A bare "--" is too short for this branch; it goes to the letter loop, where its second dash
    // is refused as a bad switch.
    if (argument.size() > 2 && argument[1] == '-') {
      applyLongOption(settings, scan, argument);
      continue;
    }
    std::size_t at = 1;  // the next switch letter
    // Letters can share a word: "-qio anim" sets quiet, then ping, then takes "anim" as the output
    // name because nothing follows the o.
    while (at < argument.size()) {
      const char typed = argument[at++];
      const char letter = lowerLetter(typed);
      const bool followed = at < argument.size();
      switch (letter) {
        case '@':
        case 'o':
        case 'p':
        case 's': {
          std::string& field = nameField(settings, letter);
          // A name already in the field is the only sign of an earlier use, so the fields have to
          // be empty before the first scan.
          if (!field.empty()) Fatal("only one %c allowed", letter);
          if (followed) {
            field = argument.substr(at);
          } else {
            if (!scan.nextExists()) Fatal("missing name after -%c", letter);
            field = scan.takeNext();
            // An empty name would be taken as none given, and the file
            // asked for silently not read or written.
            if (field.empty()) Fatal("no name for -%c", letter);
          }
          // The name has used up the rest of the word, so no letter of it may be read as a switch.
          at = argument.size();
          break;
        }
        case 'q':
          settings.quiet = true;
          break;
        case 'i':
          settings.ping = true;
          break;
        case 'k':
        case 'd':
        case 'z':
        case 'v':
        case 'r':
        case 'g':
        case 'b':
          // Set before any number is looked for, so -k alone turns quantizing on and leaves the
          // count to the default.
          if (letter == 'k') settings.quantize = true;
          if (followed) {
            // A non-digit after the letter is read as the next letter.
            if (IsDecimalDigit(argument[at])) {
              applyNumber(settings, letter, readNumber(letter, argument, at));
              at = argument.size();
            }
          } else if (scan.nextExists() && !arguments[scan.index + 1].empty() &&
                     IsDecimalDigit(arguments[scan.index + 1][0])) {
            // Reached only when the next word starts with a digit: "-k 16" takes 16, but in "-k
            // frame.gif" the name stays an input file.
            applyNumber(settings, letter, readNumber(letter, scan.takeNext(), 0));
          }
          break;
        case 't':
          // Tested before the text is taken, so the list never grows past kMaxTextItems here.
          if (settings.text_items.size() >= static_cast<std::size_t>(kMaxTextItems))
            Fatal("max text items reached");
          if (followed) Fatal("you must put a space between the -t and text string");
          if (!scan.nextExists()) Fatal("missing text after -t");
          settings.text_items.push_back(scan.takeNext());
          at = argument.size();
          break;
        default:
          Fatal("bad switch, %c", typed);
      }
    }
  }
}

// The order matters: defaults come before the checks, and the names are tested for being empty
// before extensions are added.
void CompleteSettings(RunSettings& settings, const InputList& inputs) {
  if (settings.colors == 0) settings.colors = kMaxColors;
  if (settings.delay == 0) settings.delay = kDefaultDelayMs;
  if (settings.sample_palettes < 0) settings.sample_palettes = 0;
  // So -z250 becomes 100, while -z0 ends up at the default of 10.
  if (settings.sample_palettes > kMaxSamplePercent) settings.sample_palettes = kMaxSamplePercent;
  // Applied after the clamp, so a sample of 0 % cannot be asked for.
  if (settings.sample_palettes == 0) settings.sample_palettes = kDefaultSamplePercent;
  // --best builds its palette from every frame, whatever -z asked for.
  if (settings.best) settings.sample_palettes = kMaxSamplePercent;
  if (settings.tv.type > TV_PAL) Fatal("bad TV value");
  // With a single frame there is nothing to play back through.
  if (inputs.input_files.size() == 1) settings.ping = false;
  if (!settings.quiet) ShowBanner();
  if (settings.output_name.empty()) Fatal("no output file");
  if (inputs.input_files.empty()) {
    // Names that were given but matched nothing are listed, which tells a mistyped name from a
    // command line without inputs.
    const std::string tried = DescribeTriedNames(inputs);
    if (tried.empty()) Fatal("no input file(s)");
    Fatal("no input file(s): %s", tried.c_str());
  }
  if (inputs.left_out > 0)
    Warning("more than %d input files: the last %d left out", kMaxInputFiles, inputs.left_out);
  AddDefaultExtension(settings.output_name, "flc");
  // An empty name means no palette file was asked for, so it must not be given an extension and
  // become a name.
  if (!settings.input_palette.empty()) AddDefaultExtension(settings.input_palette, "pal");
  if (!settings.output_palette.empty()) AddDefaultExtension(settings.output_palette, "pal");
}

}  // namespace flc
