// The one bounded reader valdor's picture parsers go through: a span of
// bytes in memory and a position in it.  A read that would pass the end takes
// nothing and marks the reader overrun, so a parser checks once, after a
// record, instead of before every field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace morph {

struct ByteSpan {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
  bool overrun = false;
};

inline std::size_t bytesLeft(const ByteSpan& reader) {
  return reader.bytes.size() - reader.position;
}

// The next `count` bytes, or an empty span (and overrun) when fewer are left.
std::span<const std::uint8_t> takeBytes(ByteSpan& reader, std::size_t count);

// 0 past the end.
std::uint8_t takeU8(ByteSpan& reader);
std::uint16_t takeLE16(ByteSpan& reader);

// Little-endian or big-endian fields of a record already in memory: `at` is
// checked against the record's length (0 outside it).
std::uint16_t fieldLE16(std::span<const std::uint8_t> record, std::size_t at);
std::uint16_t field16(std::span<const std::uint8_t> record, std::size_t at, bool bigEndian);
std::uint32_t field32(std::span<const std::uint8_t> record, std::size_t at, bool bigEndian);

}  // namespace morph
