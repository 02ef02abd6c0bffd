// The shell's drawing kernels: a photograph in grey through the store, a line
// of text, the arrow following the mouse.
#include <benchmark/benchmark.h>

#include <vector>

#include "valdor/engine/photo_store.h"
#include "valdor/shell/bitmap_font.h"
#include "valdor/shell/editing_display.h"
#include "valdor/shell/mouse_pointer.h"

namespace {

void BM_ShowPhoto(benchmark::State& state) {
  morph::ShellState shell;
  morph::makeHeadlessForTests(shell);
  const platform::StoreHandle photo = platform::storeAllocate(morph::kPhotoBlockKb);
  std::vector<std::uint8_t> file(morph::kPhotoFileSize);
  // An odd factor, so the bytes run through all 256 values before repeating.
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 31);
  // Fills the store block once, before the loop; the timed part then reads the photograph from
  // there.
  platform::storeMove({static_cast<std::uint32_t>(file.size()), 0,
                       reinterpret_cast<std::uintptr_t>(file.data()), photo, 0});
  for (auto _ : state) {
    morph::showPhoto(shell, 0, 0, photo);
    benchmark::DoNotOptimize(shell.display.videoMemory.data());
  }
  // Pairs with storeAllocate above; the handle is last used in the loop.
  platform::storeFree(photo);
  state.SetItemsProcessed(state.iterations() * morph::kPhotoPixels);
}
BENCHMARK(BM_ShowPhoto);

void BM_DrawTextLine(benchmark::State& state) {
  morph::ShellState shell;
  morph::makeHeadlessForTests(shell);
  morph::BitmapFont font;
  // A made-up pattern in place of real glyphs, so no font has to be loaded.
  for (std::size_t i = 0; i < font.glyphs.size(); ++i)
    font.glyphs[i] = static_cast<std::uint8_t>(i * 13);
  const std::string text = "< Press any key to start Valdor calculation >";
  for (auto _ : state) {
    morph::drawText(shell, font, 10, 14, 90, 385, text, 4, 0, 1);
    benchmark::DoNotOptimize(shell.display.videoMemory.data());
  }
  // Items are characters, 45 to a line.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DrawTextLine);

void BM_PointerFollowsMouse(benchmark::State& state) {
  morph::ShellState shell;
  morph::makeHeadlessForTests(shell);
  // Mode and pointer are set up once, outside the timing; the loop then measures the moves alone.
  morph::tryChooseEditingMode(shell, morph::kEnglish);
  morph::tryStartPointer(shell, morph::kEnglish);
  int step = 0;
  for (auto _ : state) {
    // A diagonal walk, one pixel a step, with x from 100 to 355 and y from 50 to 177. y jumps back
    // every 128 steps and x every 256, so the path repeats after 256 steps and two successive
    // positions always differ.
    platform::pointerMovedTo(shell.mouse, 100 + (step & 255), 50 + (step & 127));
    ++step;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointerFollowsMouse);

}  // namespace
