/*
 * Tests and reads decimal text one character at a time; the two readers stop quietly at the first
 * non-digit, so the form is tested separately.
 */
#include "framlet/app/decimal_text.h"

namespace flc {

bool IsDigitsOnly(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!IsDecimalDigit(c)) return false;
  return true;
}

bool IsDecimalNumber(const std::string& text) {
  int digits = 0;
  int dots = 0;
  for (const char c : text) {
    if (IsDecimalDigit(c))
      ++digits;
    else if (c == '.')
      ++dots;
    else
      return false;
  }
  return digits > 0 && dots <= 1;
}

std::int32_t ReadDigits(const std::string& text, std::size_t at) {
  std::int64_t value = 0;
  for (; at < text.size() && IsDecimalDigit(text[at]); ++at) {
    value = value * 10 + (text[at] - '0');
    // Clamping at every digit keeps the value far inside 64 bits: 2147483648 becomes 2147483647,
    // and further digits leave it there.
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return static_cast<std::int32_t>(value);
}

bool DigitsFitInt32(const std::string& text, std::size_t at) {
  std::int64_t value = 0;
  for (; at < text.size() && IsDecimalDigit(text[at]); ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > INT32_MAX) return false;
  }
  // No digits at `at` also count as fitting; ReadDigits then gives 0.
  return true;
}

}  // namespace flc
