// Grid files from anywhere: both readers of the 968-byte format take any
// bytes, short or long, without reading or writing outside their records.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/engine_signals.h"
#include "meshswap/grid_swap.h"
#include "valdor/engine/grid_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto grids = meshswap::decodeGrids(data, size);
  const auto inverted = meshswap::invertGrids(grids);
  if (inverted.size() != meshswap::kGridFileBytes) __builtin_trap();

  static const std::string path = "/tmp/fuzz-grid-" + std::to_string(::getpid()) + ".gri";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    morph::GridPair pair{};
    const int result = morph::readGridFile(path, pair);
    if (result != 0 && result != 100) __builtin_trap();
    (void)morph::encodeGridFile(pair);
  }
  return 0;
}
