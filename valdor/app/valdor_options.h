// valdor's options beyond its five positional arguments.  They come before
// the positional arguments, GNU style ("--name value" or "--name=value"), and
// "--" ends them, so a photograph whose name starts with "-" can still be
// given.  With no option the run is the plain five-argument one.
#pragma once

#include <string>
#include <vector>

namespace morph {

// How the warp or the dissolve follows the frame's place s = k / N.
enum class TimingCurve { kLinear, kSmooth, kEaseIn, kEaseOut };

struct ValdorOptions {
  int frameWidth = 0;  // --size WxH; both 0 when not given
  int frameHeight = 0;
  bool highQuality = false;                          // --high-quality
  bool intermediate = false;                         // --intermediate
  TimingCurve warpCurve = TimingCurve::kLinear;      // --warp-curve
  TimingCurve dissolveCurve = TimingCurve::kLinear;  // --dissolve-curve
};

constexpr int kSmallestFrameSide = 16;
constexpr int kLargestFrameSide = 8192;

struct OptionScan {
  ValdorOptions options;
  std::vector<std::string> positional;
  std::string error;  // when not empty: the message for standard error, status 1
  bool help = false;  // --help among the options: the help text, status 0
};

// `args` are the command-line arguments after the program name.
OptionScan scanValdorOptions(const std::vector<std::string>& args);

// The curve's value at s in [0, 1]: linear s, smooth 3s² − 2s³, ease-in s²,
// ease-out 1 − (1 − s)².
double timingCurveValue(TimingCurve curve, double s);

// The usage text and the option lines below it, on standard output.
void writeHelpText();

}  // namespace morph
