// valdor's logo: 27 rows of 192 grey levels (0..255), top row first.  The
// table is made by tools/make_logo.py.
#pragma once

#include <cstdint>

namespace morph {

constexpr int kLogoRows = 27;
constexpr int kLogoColumns = 192;

extern const std::uint8_t kLogoPixels[kLogoRows][kLogoColumns];

}  // namespace morph
