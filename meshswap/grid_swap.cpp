#include "meshswap/grid_swap.h"

#include <algorithm>

#include "platform/console.h"
#include "platform/files.h"

namespace meshswap {

namespace {

void printUsage(std::FILE* out) {
  platform::clearTextScreen();
  std::fputs("Meshswap\n\n", out);
  std::fputs("USAGE : MESHSWAP {fichier source1} {fichier destination}\n\n", out);
  std::fputs("   Ex : MESHSWAP ONE_TWO.GRI TWO_ONE.GRI\n", out);
}

void printCantFind(std::FILE* out, const char* name) {
  // The name is data, never a format.
  std::fputs("can't find : ", out);
  std::fputs(name, out);
  std::fputs("\n", out);
}

std::int16_t shifted(std::int16_t value, int by) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value + by));
}

void putValues(std::uint8_t*& at, const std::array<std::int16_t, kValuesPerGrid>& values,
               int xShift) {
  for (int k = 0; k < kValuesPerGrid; ++k) {
    const bool isX = k % 2 == 0;
    const auto bits = static_cast<std::uint16_t>(isX ? shifted(values[k], xShift) : values[k]);
    *at++ = static_cast<std::uint8_t>(bits & 0xFF);
    *at++ = static_cast<std::uint8_t>(bits >> 8);
  }
}

}  // namespace

GridValues decodeGrids(const std::uint8_t* bytes, std::size_t size) {
  GridValues grids;
  const std::size_t values = std::min<std::size_t>(size, kGridFileBytes) / 2;
  for (std::size_t k = 0; k < values; ++k) {
    const auto value = static_cast<std::int16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
    if (k < kValuesPerGrid) {
      grids.first[k] = value;
    } else {
      grids.second[k - kValuesPerGrid] = value;
    }
  }
  return grids;
}

std::array<std::uint8_t, kGridFileBytes> invertGrids(const GridValues& grids) {
  std::array<std::uint8_t, kGridFileBytes> bytes{};
  std::uint8_t* at = bytes.data();
  putValues(at, grids.second, -kPhotoOffset);
  putValues(at, grids.first, kPhotoOffset);
  return bytes;
}

int runMeshswap(int argc, const char* const* argv, std::FILE* out) {
  if (argc != 3) {
    printUsage(out);
    return kExitUsage;
  }
  const char* sourceName = argv[1];
  const char* destinationName = argv[2];

  int error = 0;
  std::FILE* source = platform::openForReading(sourceName, error);
  if (!source) {
    printCantFind(out, sourceName);
    return kExitFileError;
  }
  // The whole source is read before the destination is touched, so naming
  // the same file twice keeps its grids.
  std::array<std::uint8_t, kGridFileBytes> bytes{};
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), source);
  std::fclose(source);
  const auto inverted = invertGrids(decodeGrids(bytes.data(), got));

  // A destination that cannot be created is named; a failed write or close
  // is only the exit code, as before.
  const int result = platform::saveFile(destinationName, inverted.data(), inverted.size());
  if (result == platform::kDosOk) return kExitOk;
  if (result != platform::kDosWriteFailed) printCantFind(out, destinationName);
  return kExitFileError;
}

}  // namespace meshswap
