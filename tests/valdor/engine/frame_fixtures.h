// Small fixtures shared by the engine tests: frame planes that the sanitizers
// can watch (three separate 64,000-byte buffers), synthetic photographs and
// store blocks holding them.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "platform/memstore.h"
#include "valdor/engine/grid_file.h"
#include "valdor/engine/photo_store.h"
#include "valdor/engine/quad_fill.h"
#include "valdor/engine/rgb_image.h"

namespace engine_fixtures {

struct PlaneSet {
  std::vector<std::uint8_t> bytes[3];
  morph::FramePlanes planes;

  explicit PlaneSet(std::uint8_t fill = 0) {
    for (int p = 0; p < 3; ++p) {
      bytes[p].assign(morph::kPhotoPixels, fill);
      planes.plane[p] = bytes[p].data();
    }
  }
  PlaneSet(const PlaneSet&) = delete;
  PlaneSet& operator=(const PlaneSet&) = delete;
  std::uint8_t at(int p, int x, int y) const { return bytes[p][morph::kPhotoWidth * y + x]; }
};

// An uncompressed 24-bit TGA of 320 × 200, first stored row first.
inline std::vector<std::uint8_t> makePhoto(
    const std::function<morph::PixelColour(int x, int y)>& colourAt) {
  std::vector<std::uint8_t> file(morph::kPhotoFileSize, 0);
  file[2] = 2;  // uncompressed true colour
  file[12] = morph::kPhotoWidth & 0xFF;
  file[13] = morph::kPhotoWidth >> 8;
  file[14] = morph::kPhotoHeight;
  file[16] = 24;
  file[17] = 0x20;  // top-left origin
  for (int y = 0; y < morph::kPhotoHeight; ++y) {
    for (int x = 0; x < morph::kPhotoWidth; ++x) {
      const morph::PixelColour c = colourAt(x, y);
      const std::uint32_t at = morph::photoPixelOffset(x, y);
      file[at] = c.blue;
      file[at + 1] = c.green;
      file[at + 2] = c.red;
    }
  }
  return file;
}

inline std::vector<std::uint8_t> uniformPhoto(morph::PixelColour colour) {
  return makePhoto([colour](int, int) { return colour; });
}

// A photo-store block holding `file` from offset 0; freed with the object.
struct StoredPhoto {
  platform::StoreHandle handle;
  explicit StoredPhoto(const std::vector<std::uint8_t>& file) {
    handle = platform::storeAllocate(morph::kPhotoBlockKb);
    const platform::StoreMove move{static_cast<std::uint32_t>(file.size() & ~1u), 0,
                                   reinterpret_cast<std::uintptr_t>(file.data()), handle, 0};
    platform::storeMove(move);
  }
  ~StoredPhoto() { platform::storeFree(handle); }
  StoredPhoto(const StoredPhoto&) = delete;
  StoredPhoto& operator=(const StoredPhoto&) = delete;
};

inline morph::GridPair defaultGrids() {
  morph::GridPair grids{};
  morph::makeDefaultGrid(grids.left, 0, 0);
  morph::makeDefaultGrid(grids.right, morph::RIGHT_GRID_OFFSET, 0);
  return grids;
}

// A true-colour picture of random bytes: no two neighbours alike, so a
// sample taken from the wrong place shows.
inline morph::RgbImage noiseImage(int width, int height, unsigned seed) {
  morph::RgbImage image{width, height, {}};
  image.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  std::mt19937 random(seed);
  for (auto& byte : image.rgb) byte = static_cast<std::uint8_t>(random());
  return image;
}

}  // namespace engine_fixtures
