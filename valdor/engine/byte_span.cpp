/*
 * Sequential reads all go through takeBytes, which alone moves the position, while the field
 * functions read at a given offset and leave no mark on failure.
 */
#include "valdor/engine/byte_span.h"

namespace morph {

std::span<const std::uint8_t> takeBytes(ByteSpan& reader, std::size_t count) {
  // Comparing with what is left avoids a sum that could wrap. A failed read moves to the end, so
  // later non-empty reads fail too, and the overrun mark stays set.
  if (count > bytesLeft(reader)) {
    reader.position = reader.bytes.size();
    reader.overrun = true;
    return {};
  }
  const auto taken = reader.bytes.subspan(reader.position, count);
  reader.position += count;
  return taken;
}

std::uint8_t takeU8(ByteSpan& reader) {
  const auto byte = takeBytes(reader, 1);
  return byte.empty() ? 0 : byte[0];
}

std::uint16_t takeLE16(ByteSpan& reader) {
  const auto word = takeBytes(reader, 2);
  return word.empty() ? 0 : fieldLE16(word, 0);
}

std::uint16_t fieldLE16(std::span<const std::uint8_t> record, std::size_t at) {
  return field16(record, at, false);
}

std::uint16_t field16(std::span<const std::uint8_t> record, std::size_t at, bool bigEndian) {
  // The order matters: the subtraction cannot wrap once at is within the record.
  if (at > record.size() || record.size() - at < 2) return 0;
  const unsigned first = record[at];
  const unsigned second = record[at + 1];
  return static_cast<std::uint16_t>(bigEndian ? (first << 8) | second : first | (second << 8));
}

std::uint32_t field32(std::span<const std::uint8_t> record, std::size_t at, bool bigEndian) {
  if (at > record.size() || record.size() - at < 4) return 0;
  // Each half is read in the same byte order, and only their places swap: little-endian 08 00 00
  // 00 has its low half first and gives 8.
  const std::uint32_t high = field16(record, at + (bigEndian ? 0 : 2), bigEndian);
  const std::uint32_t low = field16(record, at + (bigEndian ? 2 : 0), bigEndian);
  return (high << 16) | low;
}

}  // namespace morph
