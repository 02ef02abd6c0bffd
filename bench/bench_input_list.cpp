// framlet's name expansion: a pattern over a full folder of frames, a list
// file of literal names (which must grow linearly with the names: one
// lookup each, never a listing per name), and the wildcard matcher on a
// pattern that makes naive backtracking explode.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framlet/app/input_list.h"

namespace {

// Expands `name` into a fresh list at every iteration, then removes the
// benchmark's folder of `files` frames.
void expandRepeatedly(benchmark::State& state, const std::string& name,
                      const std::filesystem::path& folder, int files) {
  for (auto _ : state) {
    flc::InputList list;
    benchmark::DoNotOptimize(flc::AddInputFiles(list, name, "gif"));
    benchmark::DoNotOptimize(list.input_files.data());
  }
  std::filesystem::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * files);
}

void BM_ExpandPatternOverFolder(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "bench-input-list";
  std::filesystem::create_directories(folder);
  const int files = static_cast<int>(state.range(0));
  for (int i = 0; i < files; ++i) std::ofstream(folder / ("save" + std::to_string(i) + ".tga"));
  expandRepeatedly(state, folder.string() + "/save*.tga", folder, files);
}
BENCHMARK(BM_ExpandPatternOverFolder)->Arg(2048);

// The names as typed, and in another case so that each needs the folder's
// one cached listing.  Items per second stay flat as the count grows.
void BM_ListFileOfLiteralNames(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "bench-literal-names";
  std::filesystem::create_directories(folder);
  const int files = static_cast<int>(state.range(0));
  const bool otherCase = state.range(1) != 0;
  {
    std::ofstream list(folder / "frames.lst");
    for (int i = 0; i < files; ++i) {
      const std::string name = "frame" + std::to_string(i) + ".tga";
      std::ofstream(folder / name);
      list << folder.string() << '/' << (otherCase ? "FRAME" + std::to_string(i) + ".TGA" : name)
           << '\n';
    }
  }
  expandRepeatedly(state, "@" + (folder / "frames.lst").string(), folder, files);
}
BENCHMARK(BM_ListFileOfLiteralNames)->ArgsProduct({{250, 1000}, {0, 1}});

void BM_MatchWildcardManyStars(benchmark::State& state) {
  const std::string pattern = "*a*a*a*a*a*a*a*a*b";
  const std::string name(static_cast<std::size_t>(state.range(0)), 'a');
  for (auto _ : state) benchmark::DoNotOptimize(flc::MatchWildcard(pattern, name));
}
BENCHMARK(BM_MatchWildcardManyStars)->Arg(64)->Arg(255);

}  // namespace
