/*
 * Turns a script of sections and KEYWORD = value lines into changes to the run settings and the
 * input list. Each line is read, stripped of blanks and comment, then split at the first '=' after
 * the keyword. A section header sets the current section for the lines below it; other keywords
 * are looked up in one table by name and section, and the key found there picks how the value is
 * checked and stored. Lines take effect in order, so a later setting replaces an earlier one,
 * while TEXT adds to a list. Bad input ends in Fatal, which throws, so no later line is read.
 */
#include "framlet/app/script_file.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "framlet/app/decimal_text.h"
#include "framlet/core/tracked.h"
#include "platform/text_file.h"

namespace flc {

namespace {

// Longer lines are read in pieces of this many characters, each a line.
constexpr int kMaxLineLength = 255;
constexpr int kMaxThreshold = 255;
// Room beyond the text that a TEXT item's numbers and commas need.
constexpr std::size_t kTextItemSlack = 128;

// The values from kOptions up index kSectionHeaders, so both lists must keep the same order.
// kNoSection is -1 and must not be used as an index.
enum Section : int {
  kNoSection = -1,
  kOptions,
  kFrames,
  kTextOverlays,
  kBackground,
  kTv,
  kSectionCount
};

constexpr const char* kSectionHeaders[kSectionCount] = {"[OPTIONS]", "[FRAMES]", "[TEXT_OVERLAYS]",
                                                        "[BACKGROUND]", "[TV]"};
// Names the missing section when a keyword comes before any header.
constexpr char kNoSectionName[] = "(none)";

enum class Key {
  Ping,
  Quiet,
  Quantize,
  Delay,
  SamplePalettes,
  OutputFlc,
  InputPalette,
  OutputPalette,
  Type,
  Method,
  HotBlack,
  Pedestal,
  Gamma,
  ChromaLim,
  ComposLim,
  Text,
  RedThreshold,
  GreenThreshold,
  BlueThreshold,
  FrameFile,
  BackgroundFile,
};

// One accepted pairing of a keyword with a section. Names must be in capitals, because sameWord
// raises only the script's letters.
struct KeywordRule {
  const char* name;
  Section section;
  Key key;
  const char* placeholder;  // shown by "format is %s = %s"
};

constexpr char kBoolPlaceholder[] = "<TRUE|FALSE>";
constexpr char kThresholdPlaceholder[] = "<threshold value 0..255>";

// FILE appears twice: its section decides what it sets.
constexpr KeywordRule kKeywords[] = {
    {"PING", kOptions, Key::Ping, kBoolPlaceholder},
    {"QUIET", kOptions, Key::Quiet, kBoolPlaceholder},
    {"QUANTIZE", kOptions, Key::Quantize, kBoolPlaceholder},
    {"DELAY", kOptions, Key::Delay, "<frame delay in ms>"},
    {"SAMPLE_PALETTES", kOptions, Key::SamplePalettes, "<% of palettes to sample>"},
    {"OUTPUT_FLC", kOptions, Key::OutputFlc, "<output FLC filename>"},
    {"INPUT_PALETTE", kOptions, Key::InputPalette, "<input palette filename>"},
    {"OUTPUT_PALETTE", kOptions, Key::OutputPalette, "<output palette filename>"},
    {"FILE", kFrames, Key::FrameFile, "<frame image file>"},
    {"TEXT", kTextOverlays, Key::Text, nullptr},
    {"RED_THRESHOLD", kBackground, Key::RedThreshold, kThresholdPlaceholder},
    {"GREEN_THRESHOLD", kBackground, Key::GreenThreshold, kThresholdPlaceholder},
    {"BLUE_THRESHOLD", kBackground, Key::BlueThreshold, kThresholdPlaceholder},
    {"FILE", kBackground, Key::BackgroundFile, "<background image file>"},
    {"TYPE", kTv, Key::Type, "<NTSC|PAL|NONE>"},
    {"METHOD", kTv, Key::Method, "<REDUCE_SAT|REDUCE_LUM>"},
    {"HOT_BLACK", kTv, Key::HotBlack, kBoolPlaceholder},
    {"PEDESTAL", kTv, Key::Pedestal, "<pedestal value>"},
    {"GAMMA", kTv, Key::Gamma, "<gamma value>"},
    {"CHROMA_LIM", kTv, Key::ChromaLim, "<chroma limit>"},
    {"COMPOS_LIM", kTv, Key::ComposLim, "<composite limit>"},
};

[[noreturn]] void textFormatError() {
  Fatal("text format is <X,Y,\"text\"[,DOUBLE|NORMAL,START,DELTA]>");
}

// Works on the ASCII letters alone, whatever the locale; other bytes pass unchanged.
char upperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares without regard to case, but only `text` is raised, so `word` must be in capitals. Both
// must end together: PIN and PINGS each differ from PING.
bool sameWord(const std::string& text, const char* word) {
  std::size_t i = 0;
  for (; i < text.size() && word[i]; ++i)
    if (upperLetter(text[i]) != word[i]) return false;
  return i == text.size() && !word[i];
}

// One line of at most kMaxLineLength characters, the line feed kept as the
// line's end.  A NUL ends the line's text, as it would for any C string.
bool readPiece(std::FILE* file, std::string& line) {
  if (!platform::readTextLine(file, line, kMaxLineLength)) return false;
  // The cut drops the line feed too, which does no harm: nextToken also takes the end of the text
  // as the end of a token.
  if (const auto nul = line.find('\0'); nul != std::string::npos) line.resize(nul);
  return true;
}

// Spaces and tabs go, except between double quotes; then a '#' or ';'
// anywhere, quoted or not, starts a comment.
std::string cleanLine(const std::string& raw) {
  // `DELAY = 60 ; slow` leaves the loop as `DELAY=60;slow` and is cut to `DELAY=60`.
  std::string line;
  bool quoted = false;
  for (const char c : raw) {
    // The quote flips the state before the blank is tested and is itself kept, since addTextItem
    // needs the quotes to find the text.
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ' ' || c == '\t')) continue;
    line += c;
  }
  if (const auto comment = line.find_first_of("#;"); comment != std::string::npos)
    line.resize(comment);
  return line;
}

// strtok's rules, which the line format was made for: leading delimiters are
// skipped, the token runs to the next delimiter, and that one is consumed.
std::optional<std::string> nextToken(const std::string& text, std::size_t& at,
                                     const char* delimiters) {
  // A token found here has at least one character, so a missing value comes back as nullopt and
  // not as an empty string. `at` stays within the text's length, which lets a caller pass it to
  // compare or to another call.
  const auto start = text.find_first_not_of(delimiters, at);
  if (start == std::string::npos) {
    at = text.size();
    return std::nullopt;
  }
  const auto end = text.find_first_of(delimiters, start);
  at = end == std::string::npos ? text.size() : end + 1;
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::optional<bool> trueOrFalse(const std::string& value) {
  if (sameWord(value, "TRUE")) return true;
  if (sameWord(value, "FALSE")) return false;
  return std::nullopt;
}

// strtod gives 0 for text it cannot read, so callers test the text with IsDecimalNumber first.
double decimalValue(const std::string& value) { return std::strtod(value.c_str(), nullptr); }

// Parses the value by moving one position, `at`, through it, then stores the item in a uniform
// form with all six fields. `10,20,"Hi"` is stored as `10,20,"Hi",NORMAL,0.000000,0.000000`.
void addTextItem(RunSettings& settings, const std::string& value) {
  if (settings.text_items.size() >= static_cast<std::size_t>(kMaxTextItems))
    Fatal("max text items reached");
  std::size_t at = 0;
  const auto x = nextToken(value, at, ",\n");
  if (!x || !IsDigitsOnly(*x)) textFormatError();
  const auto y = nextToken(value, at, ",\n");
  if (!y || !IsDigitsOnly(*y)) textFormatError();
  // Two quotes side by side are an empty text; skipping them as delimiters
  // would take whatever follows as the text instead.
  if (value.compare(at, 2, "\"\"") == 0) textFormatError();
  // The delimiters change from commas to quotes, so commas inside the text belong to it. In
  // `10,20,"Hi",DOUBLE`, `at` is 6, on the opening quote; the token is Hi and `at` becomes 10, the
  // comma before DOUBLE.
  const auto text = nextToken(value, at, "\"\n");
  if (!text) textFormatError();

  const char* size = "NORMAL";
  double start = 0.0;
  double delta = 0.0;
  // Each optional field is looked for only when the one before it was there, so a DELTA needs a
  // START and a START needs a size word.
  if (const auto sizeWord = nextToken(value, at, ",\n")) {
    if (sameWord(*sizeWord, "DOUBLE"))
      size = "DOUBLE";
    else if (!sameWord(*sizeWord, "NORMAL"))
      textFormatError();
    if (const auto startText = nextToken(value, at, ",\n")) {
      if (!IsDecimalNumber(*startText)) textFormatError();
      start = decimalValue(*startText);
      if (const auto deltaText = nextToken(value, at, ",\n")) {
        if (!IsDecimalNumber(*deltaText)) textFormatError();
        delta = decimalValue(*deltaText);
      }
    }
  }

  static constexpr char kItemFormat[] = "%d,%d,\"%s\",%s,%f,%f";
  const int xValue = ReadDigits(*x);
  const int yValue = ReadDigits(*y);
  // A START of many digits prints longer than the usual room allows: the
  // block is sized from the formatted length so nothing is ever cut or
  // written past its end.
  const int needed =
      std::snprintf(nullptr, 0, kItemFormat, xValue, yValue, text->c_str(), size, start, delta);
  // For the text Hi the usual room is 2 + 128 = 130 bytes. snprintf's count leaves out the
  // terminating NUL, hence the + 1 in the comparison.
  std::size_t bytes = text->size() + kTextItemSlack;
  if (needed >= 0 && static_cast<std::size_t>(needed) + 1 > bytes)
    bytes = static_cast<std::size_t>(needed) + 1;
  auto* item = static_cast<char*>(TrackedAlloc(bytes, false));
  if (!item) Fatal("out of memory");
  std::snprintf(item, bytes, kItemFormat, xValue, yValue, text->c_str(), size, start, delta);
  // The string takes its own copy of the characters, so the block can be freed at once.
  settings.text_items.emplace_back(item);
  TrackedFree(item);
}

// Checks and stores one value under the rule readLine picked. The small helpers below hold the
// checks shared by keywords of the same kind, and each reports failure through bad().
void applyKeyword(RunSettings& settings, InputList& inputs, const KeywordRule& rule,
                  const std::string& keyword, const std::optional<std::string>& value) {
  // TEXT is taken out first because its placeholder is null and bad() would hand that to %s. A
  // missing value becomes an empty string, which addTextItem refuses when it finds no X.
  if (rule.key == Key::Text) {
    addTextItem(settings, value.value_or(std::string()));
    return;
  }
  // Fatal throws, so bad() does not come back: the dereference of `value` and the assignments in
  // the helpers are reached only with accepted input.
  const auto bad = [&]() { Fatal("format is %s = %s", keyword.c_str(), rule.placeholder); };
  if (!value || value->empty()) bad();
  const std::string& text = *value;

  const auto flag = [&](bool& field) {
    const auto word = trueOrFalse(text);
    if (!word) bad();
    field = *word;
  };
  // The limit is inclusive: with 255, the value 255 passes and 256 is refused.
  const auto digits = [&](std::int32_t limit) {
    if (!IsDigitsOnly(text)) bad();
    const std::int32_t number = ReadDigits(text);
    if (number > limit) bad();
    return number;
  };
  const auto decimal = [&](double& field, bool& given) {
    if (!IsDecimalNumber(text)) bad();
    field = decimalValue(text);
    given = true;
  };

  switch (rule.key) {
    case Key::Ping:
      flag(settings.ping);
      break;
    case Key::Quiet:
      flag(settings.quiet);
      break;
    case Key::Quantize:
      flag(settings.quantize);
      break;
    case Key::Delay:
      // With INT32_MAX as the limit the comparison in digits() cannot fail, so whether the number
      // fits is tested on its own below.
      settings.delay = digits(INT32_MAX);
      // Refused like a negative delay rather than cut to the largest one.
      if (!DigitsFitInt32(text)) bad();
      break;
    case Key::SamplePalettes:
      settings.sample_palettes = digits(INT32_MAX);
      break;
    case Key::OutputFlc:
      settings.output_name = text;
      break;
    case Key::InputPalette:
      settings.input_palette = text;
      break;
    case Key::OutputPalette:
      settings.output_palette = text;
      break;
    case Key::Type:
      if (sameWord(text, "NTSC"))
        settings.tv.type = TV_NTSC;
      else if (sameWord(text, "PAL"))
        settings.tv.type = TV_PAL;
      else if (sameWord(text, "NONE"))
        settings.tv.type = TV_NONE;
      else
        bad();
      break;
    case Key::Method:
      if (sameWord(text, "REDUCE_SAT"))
        settings.tv.method = REDUCE_SAT;
      else if (sameWord(text, "REDUCE_LUM"))
        settings.tv.method = REDUCE_LUM;
      else
        bad();
      // Reached only once a word was accepted, as bad() throws. The same holds for the other
      // `given` flags.
      settings.tv.method_given = true;
      break;
    case Key::HotBlack:
      flag(settings.tv.hot_black);
      settings.tv.hot_black_given = true;
      break;
    case Key::Pedestal:
      decimal(settings.tv.pedestal, settings.tv.pedestal_given);
      break;
    case Key::Gamma:
      decimal(settings.tv.gamma, settings.tv.gamma_given);
      break;
    case Key::ChromaLim:
      decimal(settings.tv.chroma_lim, settings.tv.chroma_lim_given);
      break;
    case Key::ComposLim:
      decimal(settings.tv.compos_lim, settings.tv.compos_lim_given);
      break;
    case Key::RedThreshold:
      // The cast loses nothing, since digits() has refused values above 255.
      settings.red_threshold = static_cast<std::uint8_t>(digits(kMaxThreshold));
      break;
    case Key::GreenThreshold:
      settings.green_threshold = static_cast<std::uint8_t>(digits(kMaxThreshold));
      break;
    case Key::BlueThreshold:
      settings.blue_threshold = static_cast<std::uint8_t>(digits(kMaxThreshold));
      break;
    case Key::FrameFile:
      (void)AddInputFiles(inputs, text, "gif");
      break;
    case Key::BackgroundFile:
      settings.background_file = text;
      break;
    // Dealt with at the top of the function; listed so that the switch names every key.
    case Key::Text:
      break;
  }
}

// Handles one cleaned line. `section` belongs to the caller, so a header met here stays in force
// for the following lines.
void readLine(RunSettings& settings, InputList& inputs, const std::string& line, Section& section) {
  std::size_t at = 0;
  const auto keyword = nextToken(line, at, "=\n");
  // Blank lines and lines holding only a comment have no token and end here.
  if (!keyword) return;

  for (int s = 0; s < kSectionCount; ++s) {
    if (sameWord(*keyword, kSectionHeaders[s])) {
      section = static_cast<Section>(s);
      return;
    }
  }
  // Tested after the known headers, so that a mistyped one is reported as a section and not as a
  // keyword.
  if ((*keyword)[0] == '[') Fatal("bad section, %s", keyword->c_str());

  // Two results keep two errors apart: `known` means the name exists in some section, `valid` that
  // it exists in the current one. FILE under [TV] sets `known` but not `valid`. The loop goes on
  // after a match because a name can have a second rule.
  const KeywordRule* known = nullptr;
  const KeywordRule* valid = nullptr;
  for (const KeywordRule& rule : kKeywords) {
    if (!sameWord(*keyword, rule.name)) continue;
    known = &rule;
    if (rule.section == section) valid = &rule;
  }
  if (!known) Fatal("unkown keyword, %s", keyword->c_str());
  if (!valid) {
    Fatal("%s is not valid in section %s", keyword->c_str(),
          section == kNoSection ? kNoSectionName : kSectionHeaders[section]);
  }
  // The rest of the line after the '=' that ended the keyword: a second '='
  // belongs to the value.
  applyKeyword(settings, inputs, *valid, *keyword, nextToken(line, at, "\n"));
}

}  // namespace

// The file is opened through the registry, so when a bad line throws past the TrackedClose below,
// the file is still recorded for TrackedCloseAll.
void ReadScript(RunSettings& settings, InputList& inputs, const std::string& path) {
  std::FILE* file = TrackedOpen(path.c_str(), "r", false);
  if (!file) Fatal("error opening %s", path.c_str());
  ReadScriptFrom(settings, inputs, file);
  TrackedClose(file);
}

void ReadScriptFrom(RunSettings& settings, InputList& inputs, std::FILE* file) {
  // Must come before the first line is read, or it would undo the script's own TYPE.
  settings.tv.type = TV_NONE;
  // Lives outside the loop because a header holds for many lines. Until the first header no rule
  // matches this value, so every keyword is refused.
  Section section = kNoSection;
  std::string raw;
  while (readPiece(file, raw)) readLine(settings, inputs, cleanLine(raw), section);
}

}  // namespace flc
