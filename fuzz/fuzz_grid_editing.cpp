// Hostile grids and a hostile hand: grid points folded, crossed or far off
// the screen (as a hand-made grid file gives them) edited by any sequence of
// moves, presses and releases.  The XOR pairs must always cancel, a moved
// point must land in its photograph, and argument 3 of any form must give a
// count in 1..2048 or none.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/engine_signals.h"
#include "valdor/app/morph_driver.h"
#include "valdor/engine/grid_file.h"
#include "valdor/shell/editing_display.h"
#include "valdor/shell/grid_editor.h"
#include "valdor/shell/mouse_pointer.h"

namespace {

std::int16_t take16(const std::uint8_t*& data, std::size_t& size) {
  std::uint16_t v = 0;
  for (int k = 0; k < 2 && size > 0; ++k, ++data, --size)
    v = static_cast<std::uint16_t>(v | (*data << (8 * k)));
  return static_cast<std::int16_t>(v);
}

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 400;
constexpr int kMargin = 64;

// A lattice coordinate moved by the input: mostly near its place (within
// 32 pixels, past its neighbours: grids fold and cross), one time in 64
// anywhere from kMargin before the screen to kMargin past its end.  Points
// from anywhere make every line between them hundreds of clipped pixels
// long, each XOR pixel drawn twice per edit, and the target ran at a few
// hundred inputs a second.
std::int16_t moved(std::int16_t lattice, std::int16_t value, int extent) {
  const auto bits = static_cast<std::uint16_t>(value);
  constexpr std::uint16_t kAnywhere = 0xFC00;
  if ((bits & kAnywhere) == kAnywhere)
    return static_cast<std::int16_t>(bits % (extent + 2 * kMargin) - kMargin);
  return static_cast<std::int16_t>(lattice + static_cast<std::int8_t>(bits & 0xFF) / 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t textSize = size > 0 ? data[0] % 16 : 0;
  if (size > 0) ++data, --size;
  const std::size_t cut = textSize < size ? textSize : size;
  int count = 0;
  if (morph::parseFrameCount(std::string(reinterpret_cast<const char*>(data), cut), count) ==
          morph::FrameCount::kOk &&
      (count < 1 || count > morph::kMaxFrameCount))
    __builtin_trap();
  data += cut;
  size -= cut;

  morph::GridPair grids{};
  morph::makeDefaultGrid(grids.left, 0, 0);
  morph::makeDefaultGrid(grids.right, 320, 0);
  for (auto* grid : {&grids.left, &grids.right})
    for (auto& p : grid->points) {
      p.x = moved(p.x, take16(data, size), kScreenWidth);
      p.y = moved(p.y, take16(data, size), kScreenHeight);
    }

  // The screen is set up once: every input must leave it as it found it
  // (the check at the end), so the next one starts from the same blank
  // screen without a fresh 256 KiB screen and its page faults each time.
  static morph::ShellState shell;
  static const std::vector<std::uint8_t> blank = [] {
    morph::makeHeadlessForTests(shell);
    if (morph::tryChooseEditingMode(shell, morph::kEnglish) != 0) __builtin_trap();
    return shell.display.videoMemory;
  }();
  shell.display.script.clear();
  if (morph::tryStartPointer(shell, morph::kEnglish) != 0) __builtin_trap();
  morph::drawGrid(shell, grids.left);
  morph::drawGrid(shell, grids.right);

  while (size >= 5) {
    const std::uint8_t kind = data[0] % 3;
    ++data, --size;
    const int x = take16(data, size), y = take16(data, size);
    if (kind == 0) shell.display.script.push_back({platform::InputKind::kMove, x, y, 0});
    if (kind == 1) shell.display.script.push_back({platform::InputKind::kPress, 0, 0, 0});
    if (kind == 2) shell.display.script.push_back({platform::InputKind::kRelease, 0, 0, 0});
  }
  while (!shell.display.script.empty()) {
    const morph::GridPair before = grids;
    int x = 0, y = 0;
    morph::pointerPosition(shell, x, y);
    const bool left = x <= 320;
    morph::editGrid(shell, left ? grids.left : grids.right, left ? grids.right : grids.left,
                    left ? 0 : 320);
    const auto& now = left ? grids.left : grids.right;
    const auto& was = left ? before.left : before.right;
    for (int k = 0; k < morph::kGridPoints; ++k) {
      if (std::memcmp(&now.points[k], &was.points[k], sizeof now.points[k]) == 0) continue;
      const int lo = left ? 0 : 320;
      if (now.points[k].x < lo || now.points[k].x > lo + 319 || now.points[k].y < 0 ||
          now.points[k].y > 199)
        __builtin_trap();
    }
  }
  morph::hidePointer(shell);
  morph::drawGrid(shell, grids.left);
  morph::drawGrid(shell, grids.right);
  if (shell.display.videoMemory != blank) __builtin_trap();
  morph::removePointerHandler(shell);
  return 0;
}
