// The editing screen's preview: from a wheel notch (or PageDown) to the
// window showing the next frame, as the editing loop does it: the frame
// computed with the current grids and quality, drawn in grey with its label,
// the colour layer built and the window presented.  With DISPLAY set (Xvfb
// or a desktop) the present goes to a real window; without, it is the work
// alone.  Ctrl+M's time, photographs converted and grids redrawn included.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/sample_folder.h"
#include "platform/memstore.h"
#include "valdor/app/editing_session.h"
#include "valdor/shell/editing_display.h"
#include "valdor/shell/grid_editor.h"
#include "valdor/shell/mouse_pointer.h"

namespace {

// The editing screen of a 30-frame run on the sample photographs and grid.
struct EditingScreen {
  bench_support::SampleFolder folder{"bench-editor"};
  morph::ShellState shell;
  morph::MorphProgram program;
  morph::EditingSession session;

  explicit EditingScreen(bool highQuality) {
    shell.keys.inputFd = -1;
    shell.display.windowWanted = std::getenv("DISPLAY") != nullptr;
    program.language = morph::kEnglish;
    program.frameCount = 30;
    program.highQuality = highQuality ? 1 : 0;
    morph::loadShellFonts(program.fonts);
    morph::tryChooseEditingMode(shell, program.language);
    morph::setPalette(shell, morph::buildEditingPalette());
    program.firstPhoto = platform::storeAllocate(morph::kPhotoBlockKb);
    program.secondPhoto = platform::storeAllocate(morph::kPhotoBlockKb);
    morph::loadPhoto("photo1.tga", program.firstPhoto);
    morph::loadPhoto("photo2.tga", program.secondPhoto);
    morph::showPhoto(shell, 0, 0, program.firstPhoto);
    morph::showPhoto(shell, morph::RIGHT_GRID_OFFSET, 0, program.secondPhoto);
    morph::loadGridFile("sample.gri", program.grids);
    morph::drawGrid(shell, program.grids.left);
    morph::drawGrid(shell, program.grids.right);
    morph::tryStartPointer(shell, program.language);
    morph::startEditingSession(session, program.grids);
  }
  ~EditingScreen() {
    platform::storeFree(program.firstPhoto);
    platform::storeFree(program.secondPhoto);
  }
};

void BM_PreviewNotch(benchmark::State& state) {
  EditingScreen screen(state.range(0) == 1);
  for (auto _ : state) {
    if (screen.session.previewFrame == screen.program.frameCount - 1) {
      state.PauseTiming();
      morph::stepPreview(screen.shell, screen.program, screen.session,
                         -screen.session.previewFrame);
      state.ResumeTiming();
    }
    morph::stepPreview(screen.shell, screen.program, screen.session, 1);
  }
  state.SetLabel(platform::windowIsOpen(screen.shell.display) ? "to the window" : "no window");
}
BENCHMARK(BM_PreviewNotch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MatchKey(benchmark::State& state) {
  EditingScreen screen(false);
  for (auto _ : state) {
    screen.shell.keys.controlKeys.push_back({'m', screen.shell.keys.codesTaken});
    morph::runControlKeys(screen.shell, screen.program, screen.session);
  }
}
BENCHMARK(BM_MatchKey)->Unit(benchmark::kMillisecond);

}  // namespace
