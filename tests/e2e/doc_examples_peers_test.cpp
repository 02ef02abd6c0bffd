// Every example in README.md and in the manual pages, run as a reader would
// run it: taken from the text itself (the manual pages as `man` shows them),
// in order, in one folder, on pictures with a known top, and the results
// checked against those pictures.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/framlet/imaging/peer_tools.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using peers::Bytes;
using testing_support::runProgram;
using testing_support::TempDir;

const std::string kSource = SUITE_SOURCE_DIR;

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// One step of a document's examples: a command for the shell, or a file the
// text shows whole (a framlet script) to be saved under its name.
struct Step {
  std::string command;
  std::string fileName;
  std::string fileText;
};

// Commands a reader types that this test does not run, and why.
bool runElsewhere(const std::string& command) {
  for (const char* start : {
           "scripts/",  // the demo has its own test; the test command is this suite
           "bench/",    // benchmarks, not examples
           "cmake ",    // building and installing: what the setup and the install test do
           "ctest ",
           "ffplay ",  // a player: the animations are decoded and checked instead
       }) {
    if (command.rfind(start, 0) == 0) return true;
  }
  return false;
}

// The ```sh and ```ini blocks of a Markdown text.  An ini block names its file
// on its first line ("; morph.scr").
std::vector<Step> markdownSteps(const std::string& text) {
  std::vector<Step> steps;
  std::string fence;
  Step file;
  for (const std::string& raw : linesOf(text)) {
    const std::string line = trimmed(raw);
    if (line.rfind("```", 0) == 0) {
      if (fence == "ini") steps.push_back(file);
      fence = fence.empty() ? line.substr(3) : "";
      file = {};
      continue;
    }
    if (fence == "sh") {
      const std::string command = trimmed(line.substr(0, line.find("  #")));
      if (!command.empty() && command[0] != '#' && !runElsewhere(command))
        steps.push_back({command, "", ""});
    } else if (fence == "ini") {
      if (file.fileName.empty() && line.rfind("; ", 0) == 0) {
        file.fileName = line.substr(2);
      } else {
        file.fileText += line + "\n";
      }
    }
  }
  return steps;
}

// A manual page as man shows it, 80 columns wide.
std::string renderedPage(const std::string& name) {
  const auto run =
      runProgram("/usr/bin/man", {"--warnings", "-l", kSource + "/doc/man/" + name + ".1"}, kSource,
                 "", {"MANWIDTH=80", "LC_ALL=C.UTF-8", "MANPAGER=cat", "PAGER=cat"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "") << name << ": the page has roff faults";
  return run.out;
}

// The word ending in ".scr" in a sentence, or "".
std::string scriptNamedIn(const std::string& sentence) {
  const auto end = sentence.find(".scr");
  if (end == std::string::npos) return "";
  auto start = end;
  while (start > 0 && (std::isalnum(static_cast<unsigned char>(sentence[start - 1])) ||
                       sentence[start - 1] == '_'))
    --start;
  return start == end ? "" : sentence.substr(start, end + 4 - start);
}

// The EXAMPLES section of a rendered page: the indented blocks are the
// examples; a block that starts with a [SECTION] line is the script file that
// the sentence before it names.
std::vector<Step> manPageSteps(const std::string& rendered) {
  std::vector<Step> steps;
  bool inExamples = false;
  std::string lastProse;
  Step file;
  const auto flushFile = [&] {
    if (!file.fileText.empty()) steps.push_back(file);
    file = {};
  };
  for (const std::string& line : linesOf(rendered)) {
    if (!line.empty() && line[0] != ' ') {
      inExamples = line == "EXAMPLES";
      continue;
    }
    if (!inExamples || trimmed(line).empty()) continue;
    const bool example = line.rfind("           ", 0) == 0;  // the page's indent and 4 more
    if (!example) {
      flushFile();
      lastProse += line;
      continue;
    }
    const std::string text = trimmed(line);
    if (text[0] == '[' && file.fileText.empty()) {
      file.fileName = scriptNamedIn(lastProse);
      EXPECT_FALSE(file.fileName.empty()) << "no script name before the script: " << lastProse;
    }
    if (!file.fileName.empty()) {
      file.fileText += text + "\n";
    } else {
      steps.push_back({text, "", ""});
    }
    lastProse.clear();
  }
  flushFile();
  return steps;
}

// A reader's pictures, twice the photographs' size: smooth in both
// directions and different from top to bottom, so that a picture upside down
// or the wrong one is far from its source.
constexpr int kFaceWidth = 640, kFaceHeight = 400;

std::array<int, 3> faceColour(int face, double x, double y) {
  const int across = static_cast<int>(255 * x / (kFaceWidth - 1) + 0.5);
  const int down = static_cast<int>(255 * y / (kFaceHeight - 1) + 0.5);
  if (face == 1) return {down, across, 255 - down};
  return {across, 255 - down, 128};
}

void writeFace(const TempDir& dir, int face) {
  Bytes rgb;
  for (int y = 0; y < kFaceHeight; ++y)
    for (int x = 0; x < kFaceWidth; ++x)
      for (int v : faceColour(face, x, y)) rgb.push_back(static_cast<std::uint8_t>(v));
  const std::string name = "face" + std::to_string(face);
  peers::writePpm(dir.file(name + ".ppm"), kFaceWidth, kFaceHeight, rgb);
  peers::run("convert", {name + ".ppm", "-quality", "95", name + ".jpg"}, dir.path());
  fs::remove(dir.file(name + ".ppm"));
}

// Mean difference per channel between a 320 × 200 picture (R, G, B, top row
// first) and the face it should show, upright or upside down.
double distanceFromFace(const Bytes& rgb, int face, bool upsideDown) {
  if (rgb.size() != 320u * 200u * 3u) return 255;
  double sum = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int row = upsideDown ? 199 - y : y;
      const auto want = faceColour(face, 2 * x + 0.5, 2 * row + 0.5);
      for (int c = 0; c < 3; ++c) sum += std::abs(rgb[3 * (320 * y + x) + c] - want[c]);
    }
  }
  return sum / (320.0 * 200.0 * 3.0);
}

// A 24-bit TGA as valdor sees it: the first stored row at the top.
Bytes valdorView(const std::string& path) {
  const Bytes file = testing_support::readBytes(path);
  Bytes rgb;
  if (file.size() != 18u + 320u * 200u * 3u) return rgb;
  for (std::size_t at = 18; at + 2 < file.size(); at += 3)
    rgb.insert(rgb.end(), {file[at + 2], file[at + 1], file[at]});
  return rgb;
}

void expectShowsFace(const Bytes& rgb, int face, const std::string& what) {
  const double upright = distanceFromFace(rgb, face, false);
  EXPECT_LT(upright, 10) << what << " is not face " << face;
  EXPECT_LT(upright * 4, distanceFromFace(rgb, face, true))
      << what << " is closer to face " << face << " upside down";
}

class DocExamples : public ::testing::Test {
 protected:
  void SetUp() override {
    if (peers::toolPath("convert").empty()) GTEST_SKIP() << "no ImageMagick";
    fs::create_directories(dir.file("build/default"));
    fs::create_directory_symlink(SUITE_BIN_DIR, dir.file("build/default/bin"));
    writeFace(dir, 1);
    writeFace(dir, 2);
  }

  void run(const std::vector<Step>& steps) {
    ASSERT_FALSE(steps.empty());
    const char* path = std::getenv("PATH");
    const std::vector<std::string> env = {
        "PATH=" + std::string(SUITE_BIN_DIR) + ":" + (path ? path : "/usr/bin"), "DISPLAY",
        "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    for (const Step& step : steps) {
      if (!step.fileName.empty()) {
        std::ofstream(dir.file(step.fileName)) << step.fileText;
        continue;
      }
      const auto result = runProgram("/bin/sh", {"-c", step.command}, dir.path(), "", env);
      ASSERT_EQ(result.exitCode, 0) << step.command << "\n" << result.out << result.err;
    }
  }

  std::size_t flcFrames(const std::string& name) {
    const std::string out = peers::run(
        "ffmpeg", {"-v", "error", "-i", name, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
        dir.path());
    return out.size() / (320 * 200 * 3);
  }

  TempDir dir;
};

TEST_F(DocExamples, ReadmeExamplesRunInOrderAndKeepThePicturesUpright) {
  run(markdownSteps(readText(kSource + "/README.md")));

  // The recipe's photographs: upright for valdor, and for a reader that
  // follows the header.
  expectShowsFace(valdorView(dir.file("photo1.tga")), 1, "photo1.tga in valdor's view");
  expectShowsFace(peers::pillowRgb(dir.path(), "photo1.tga"), 1, "photo1.tga in Pillow's view");
  expectShowsFace(valdorView(dir.file("photo2.tga")), 2, "photo2.tga in valdor's view");
  // The morph runs from the first face to the second, and backwards.
  expectShowsFace(valdorView(dir.file("frames/f0.tga")), 1, "frames/f0.tga");
  expectShowsFace(valdorView(dir.file("frames/f29.tga")), 2, "frames/f29.tga");
  expectShowsFace(valdorView(dir.file("back/f0.tga")), 2, "back/f0.tga");
  expectShowsFace(valdorView(dir.file("batch/f14.tga")), 2, "batch/f14.tga");
  expectShowsFace(peers::ffmpegRgb(dir.path(), "morph.flc"), 1, "the animation's first frame");
  // The phone photographs' morph: frames at the size asked for, upright for
  // every reader, from the first face to the second.
  for (const auto& [frame, face] : {std::pair{"phone/f0.tga", 1}, std::pair{"phone/f29.tga", 2}}) {
    const Bytes halved = peers::asBytes(peers::run(
        peers::kPython,
        {"-c",
         std::string("import sys; from PIL import Image; im = Image.open('") + frame +
             "'); assert im.size == (640, 400), im.size; "
             "sys.stdout.buffer.write(im.convert('RGB').resize((320, 200), Image.BOX).tobytes())"},
        dir.path()));
    expectShowsFace(halved, face, frame);
  }
  // 30 frames and the ring frame; twice less one and the ring back and forth.
  EXPECT_EQ(flcFrames("morph.flc"), 31u);
  EXPECT_EQ(flcFrames("numbered.flc"), 31u);
  EXPECT_EQ(flcFrames("tv.flc"), 59u);
  EXPECT_EQ(flcFrames("scripted.flc"), 31u);
}

TEST_F(DocExamples, ManualPageExamplesRunInOrderAndKeepThePicturesUpright) {
  for (const char* page : {"valdor", "meshswap", "framlet"}) {
    SCOPED_TRACE(page);
    run(manPageSteps(renderedPage(page)));
  }
  expectShowsFace(valdorView(dir.file("anim/save0.tga")), 1, "anim/save0.tga");
  expectShowsFace(valdorView(dir.file("anim/save14.tga")), 2, "anim/save14.tga");
  expectShowsFace(valdorView(dir.file("back/save0.tga")), 2, "back/save0.tga");
  EXPECT_EQ(flcFrames("anim.flc"), 16u);
  EXPECT_EQ(flcFrames("tv.flc"), 29u);
  EXPECT_EQ(flcFrames("scripted.flc"), 16u);
}

TEST(ManualPages, ShowBackslashesOnceAndNameTheFontFiles) {
  for (const char* page : {"valdor", "meshswap", "framlet"}) {
    const std::string shown = renderedPage(page);
    EXPECT_EQ(shown.find("\\\\"), std::string::npos) << page << " shows a doubled backslash";
    EXPECT_NE(shown.find("--help"), std::string::npos) << page;
  }
  const std::string valdor = renderedPage("valdor");
  for (const char* font : {"fnt\\italics.fnt", "fnt\\thin.fnt", "fnt\\bigserif.fnt"})
    EXPECT_NE(valdor.find(font), std::string::npos) << font;
}

// The README's sentence on frame 0, against a photograph whose every pixel
// spells its own position: blue the column's low byte, red its high byte,
// green the row.
TEST(ReadmeClaims, FrameZeroIsTheFirstPhotographAsTheMeshSamplesIt) {
  TempDir dir;
  fs::copy(kSource + "/data/fnt", dir.file("fnt"));
  Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x01, 0xC8, 0x00, 24, 0x20};
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      tga.insert(tga.end(), {static_cast<std::uint8_t>(x & 0xFF), static_cast<std::uint8_t>(y),
                             static_cast<std::uint8_t>(x >> 8)});
  testing_support::writeBytes(dir.file("where.tga"), tga);
  const auto run = runProgram(testing_support::programPath("valdor"), {"where", "where", "2", "f"},
                              dir.path(), "", {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* frame : {"f0.tga", "f1.tga"}) {
    const Bytes f = testing_support::readBytes(dir.file(frame));
    ASSERT_EQ(f.size(), tga.size());
    int own = 0, far = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const std::size_t at = 18 + 3 * (320 * y + x);
        const int left = x - (f[at] | (f[at + 2] << 8)), up = y - f[at + 1];
        own += left == 0 && up == 0;
        far += left < 0 || left > 4 || up < 0 || up > 2;
      }
    }
    EXPECT_EQ(far, 0) << frame << ": pixels from further than 4 columns left and 2 rows up";
    EXPECT_NEAR(own / 64000.0, 0.56, 0.005) << frame;
  }
}

}  // namespace
