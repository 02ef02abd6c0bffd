// valdor's whole batch run inside one process (no start-up of the program
// itself): two 320 × 200 photographs, the sample grid, 1 and 15 frames, and
// the grid drawing of the editing screen.  Set against the peer comparison,
// it shows how much of a run is the program's own work.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/sample_folder.h"
#include "valdor/app/morph_driver.h"
#include "valdor/engine/grid_file.h"
#include "valdor/shell/editing_display.h"
#include "valdor/shell/grid_editor.h"

namespace {

void BM_BatchRun(benchmark::State& state) {
  bench_support::SampleFolder folder{"bench-valdor"};
  const std::string frames = std::to_string(state.range(0));
  // The exit screen goes to standard output; keep it out of the report.
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY);
  for (auto _ : state) {
    ::dup2(null, 1);
    morph::ShellState shell;
    morph::makeHeadlessForTests(shell);
    morph::MorphProgram program;
    program.threadCount = static_cast<int>(state.range(1));
    const int code =
        morph::runMorphProgram({"photo1", "photo2", frames, "out", "sample"}, shell, program);
    std::fflush(stdout);
    ::dup2(saved, 1);
    if (code != 0) state.SkipWithError("the run failed");
  }
  ::close(null);
  ::close(saved);
}
// {frames, calculation threads (0: one per hardware thread)}
BENCHMARK(BM_BatchRun)
    ->Args({1, 0})
    ->Args({15, 1})
    ->Args({15, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DrawBothGrids(benchmark::State& state) {
  morph::ShellState shell;
  morph::makeHeadlessForTests(shell);
  morph::GridPair grids{};
  morph::makeDefaultGrid(grids.left, 0, 0);
  morph::makeDefaultGrid(grids.right, morph::RIGHT_GRID_OFFSET, 0);
  for (auto _ : state) {
    morph::drawGrid(shell, grids.left);
    morph::drawGrid(shell, grids.right);
    benchmark::DoNotOptimize(shell.display.videoMemory.data());
  }
}
BENCHMARK(BM_DrawBothGrids);

}  // namespace
