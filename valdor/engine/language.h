// The two languages valdor speaks, as the screens and the messages of every
// layer choose between them.
#pragma once

#include <cstdint>

namespace morph {

constexpr std::uint8_t kFrench = 1;
constexpr std::uint8_t kEnglish = 2;

}  // namespace morph
