// The number forms that framlet's command line and script accept: plain
// decimal digits (no sign) and decimals with at most one '.'.
#pragma once

#include <cstdint>
#include <string>

namespace flc {

inline bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// One or more digits and nothing else.
bool IsDigitsOnly(const std::string& text);

// Digits with at most one '.' anywhere among them and at least one digit:
// ".5", "5." and "7" pass; signs and exponents do not.
bool IsDecimalNumber(const std::string& text);

// The digits from `at` up to the first non-digit.  A number too large for a
// 32-bit field saturates at INT32_MAX instead of wrapping.
std::int32_t ReadDigits(const std::string& text, std::size_t at = 0);

// Whether the digits from `at` give a number that a 32-bit field holds, so
// that ReadDigits did not saturate.
bool DigitsFitInt32(const std::string& text, std::size_t at = 0);

}  // namespace flc
