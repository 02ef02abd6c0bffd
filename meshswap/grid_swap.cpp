#include "meshswap/grid_swap.h"

#include <algorithm>
#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/standard_options.h"

namespace meshswap {

namespace {

constexpr char kGridExtension[] = ".gri";

constexpr char kUsageText[] =
    "Meshswap\n\n"
    "USAGE : MESHSWAP {fichier source1} {fichier destination}\n\n"
    "   Ex : MESHSWAP ONE_TWO.GRI TWO_ONE.GRI\n";

// The name is data, never a format.
void printNamed(std::FILE* err, const char* what, const char* name, const char* reason = nullptr) {
  std::fputs(what, err);
  std::fputs(name, err);
  if (reason) {
    std::fputs(" (", err);
    std::fputs(reason, err);
    std::fputs(")", err);
  }
  std::fputs("\n", err);
}

// The sum is formed in int and then cut to 16 bits, so it wraps rather than overflows: 32767 moved
// by 320 becomes -32449.
std::int16_t shifted(std::int16_t value, int by) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value + by));
}

// Moves the caller's pointer on by 484 bytes, so a second call continues where the first stopped;
// the buffer needs that much room for each call.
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
  // Halving drops an odd last byte, so 5 bytes give 2 values. The cap keeps k below 484 and the
  // index into the second array at most 241.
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
  // A right-grid x of 330 lands in the left half as 10, and a left-grid 10 becomes 330, so
  // swapping twice restores the values.
  putValues(at, grids.second, -kPhotoOffset);
  putValues(at, grids.first, kPhotoOffset);
  return bytes;
}

int runMeshswap(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  switch (platform::standardOption(argc, argv)) {
    case platform::StandardOption::kHelp:
      std::fputs(kUsageText, out);
      return kExitOk;
    case platform::StandardOption::kVersion:
      std::fputs(platform::versionLine("meshswap").c_str(), out);
      return kExitOk;
    case platform::StandardOption::kNone:
      break;
  }
  if (argc != 3) {
    platform::clearTextScreen();
    std::fputs(kUsageText, out);
    return kExitUsage;
  }
  const char* sourceName = argv[1];
  const char* destinationName = argv[2];

  int error = 0;
  std::string sourceOpened = sourceName;
  std::FILE* source = platform::openForReading(sourceOpened, error);
  // valdor names its grid files without ".gri": the same name works here.
  if (!source && error == platform::kDosFileNotFound) {
    int withExtensionError = 0;
    source = platform::openForReading(sourceOpened + kGridExtension, withExtensionError);
    if (source) sourceOpened += kGridExtension;
  }
  if (!source) {
    printNamed(err, "can't find : ", sourceName);
    return kExitFileError;
  }
  // The whole source is read before the destination is touched, so naming
  // the same file twice keeps its grids.  One byte more than a grid file
  // tells a file that cannot be one (a photograph named by mistake) from a
  // short grid file, whose missing values count as 0.
  std::array<std::uint8_t, kGridFileBytes + 1> bytes{};
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), source);
  std::fclose(source);
  if (got > static_cast<std::size_t>(kGridFileBytes)) {
    printNamed(err, "not a grid file : ", sourceOpened.c_str(),
               "longer than the 968 bytes of a grid file");
    return kExitFileError;
  }
  const auto inverted = invertGrids(decodeGrids(bytes.data(), got));

  // Every failed save is named with its reason: a missing folder is not a
  // missing source, and a failed write must not pass in silence.
  const int result = platform::saveFile(destinationName, inverted.data(), inverted.size());
  if (result == platform::kDosOk) return kExitOk;
  printNamed(err, "can't write : ", destinationName,
             platform::saveFailureReason(destinationName, result));
  return kExitFileError;
}

}  // namespace meshswap
