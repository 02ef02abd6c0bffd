/*
 * Walks the arguments left to right, filling an option record until the first positional argument,
 * a "--" or an error, then copies what remains untouched. Small parsers turn an option's text into
 * a frame size or a curve and report failure by returning false, which the scan turns into its
 * message. The error text is also the stop signal, so a caller has to look at it before relying on
 * the options or the positional list. The curve arithmetic and the help text share no state with
 * the scan.
 */
#include "valdor/app/valdor_options.h"

#include <charconv>
#include <string_view>
#include <system_error>

#include "platform/console.h"
#include "valdor/shell/startup_screens.h"

namespace morph {
namespace {

// The number has to use up the whole text: "640" passes, while "640px", " 640" and an empty side
// fail. A minus sign does parse here, so negative sides are left for the range check to refuse.
bool parseSide(std::string_view text, int& side) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, side);
  return error == std::errc() && stop == end && !text.empty() && text[0] != '+';
}

// "WxH", each side 16..8192.
bool parseFrameSize(std::string_view text, int& width, int& height) {
  // Only the first cross splits the text. In "640x480x2" the height becomes "480x2", which
  // parseSide refuses because it stops at the second cross.
  const std::size_t cross = text.find_first_of("xX");
  if (cross == std::string_view::npos) return false;
  // Both outputs may already be written when the size is refused, as with "640x9000", so they
  // count only when the result is true.
  if (!parseSide(text.substr(0, cross), width) || !parseSide(text.substr(cross + 1), height))
    return false;
  const auto inRange = [](int side) {
    return side >= kSmallestFrameSide && side <= kLargestFrameSide;
  };
  return inRange(width) && inRange(height);
}

bool parseCurve(std::string_view text, TimingCurve& curve) {
  struct Named {
    std::string_view name;
    TimingCurve curve;
  };
  static constexpr Named kCurves[] = {{"linear", TimingCurve::kLinear},
                                      {"smooth", TimingCurve::kSmooth},
                                      {"ease-in", TimingCurve::kEaseIn},
                                      {"ease-out", TimingCurve::kEaseOut}};
  for (const Named& named : kCurves) {
    if (text == named.name) {
      curve = named.curve;
      return true;
    }
  }
  return false;
}

std::string badValue(std::string_view option, std::string_view value, std::string_view expected) {
  return "valdor: bad value '" + std::string(value) + "' for " + std::string(option) + " (" +
         std::string(expected) + ")";
}

}  // namespace

OptionScan scanValdorOptions(const std::vector<std::string>& args) {
  OptionScan scan;
  std::size_t next = 0;
  while (next < args.size()) {
    const std::string& arg = args[next];
    if (arg == "--") {
      ++next;
      break;
    }
    // An empty argument, a lone "-" or a word without a dash starts the positional arguments and
    // is kept as one of them.
    if (arg.size() < 2 || arg[0] != '-') break;
    std::string name = arg;
    std::string value;
    bool hasValue = false;
    // Splits at the first "=", so later ones stay in the value. "--size=" counts as having an
    // empty value, which is refused instead of taking the next argument.
    if (const std::size_t equals = arg.find('=');
        arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      hasValue = true;
    }
    // Steps onto the following argument when no "=" gave a value. With "--size" at index 0, next
    // becomes 1 here and 2 at the loop's end, so the value is not scanned as an option.
    const auto takeValue = [&]() -> bool {
      if (hasValue) return true;
      if (next + 1 >= args.size()) return false;
      value = args[++next];
      return true;
    };
    ValdorOptions& options = scan.options;
    // A flag given a value, such as "--help=yes", falls through to the unknown-option message.
    // Help does not end the scan, so a later bad option can still set an error beside it.
    if (name == "--help" && !hasValue) {
      scan.help = true;
    } else if (name == "--high-quality" && !hasValue) {
      options.highQuality = true;
    } else if (name == "--intermediate" && !hasValue) {
      options.intermediate = true;
    } else if (name == "--size") {
      if (!takeValue()) {
        scan.error = "valdor: --size needs a value, WxH";
      } else if (!parseFrameSize(value, options.frameWidth, options.frameHeight)) {
        scan.error = badValue(name, value, "WxH, each from 16 to 8192");
      }
    } else if (name == "--warp-curve" || name == "--dissolve-curve") {
      TimingCurve& curve = name == "--warp-curve" ? options.warpCurve : options.dissolveCurve;
      if (!takeValue()) {
        scan.error = "valdor: " + name + " needs a value: linear, smooth, ease-in or ease-out";
      } else if (!parseCurve(value, curve)) {
        scan.error = badValue(name, value, "linear, smooth, ease-in or ease-out");
      }
    } else {
      scan.error = "valdor: unknown option " + arg + " (valdor --help lists them)";
    }
    if (!scan.error.empty()) return scan;
    ++next;
  }
  scan.positional.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
  return scan;
}

// Every curve keeps 0 at 0 and 1 at 1. At s = 0.25, smooth gives 0.15625, ease-in 0.0625 and
// ease-out 0.4375. s is not clamped here.
double timingCurveValue(TimingCurve curve, double s) {
  switch (curve) {
    case TimingCurve::kLinear:
      return s;
    case TimingCurve::kSmooth:
      return s * s * (3 - 2 * s);
    case TimingCurve::kEaseIn:
      return s * s;
    case TimingCurve::kEaseOut:
      return 1 - (1 - s) * (1 - s);
  }
  return s;
}

void writeHelpText() {
  writeUsageText();
  static const char* const kLines[] = {
      "Options (before the arguments; -- ends them):",
      "  --size WxH             frame size, each side 16..8192 (default: the first photograph's)",
      "  --high-quality         smooth every frame (the High Quality item)",
      "  --intermediate         write only the halfway image",
      "  --warp-curve C         how the grid moves: linear, smooth, ease-in, ease-out",
      "  --dissolve-curve C     how the photographs blend: the same choices",
  };
  for (const char* line : kLines) platform::writeTextLine(line);
}

}  // namespace morph
