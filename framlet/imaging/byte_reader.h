// The one reader every framlet parser goes through: a bounded source of
// bytes, either a span in memory or a buffered view of an open stream, with
// the two end-of-file behaviours the file formats rely on
// (a single byte past the end reads as 255, a block read past the end comes
// up short and leaves the rest of its buffer alone), and little-endian field
// access into fixed-size records whose offsets are checked when compiling.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace flc {

// What a probe tells of an image: its size and its depth (a TGA's pixel
// depth, a GIF's colour count).
struct ImageInfo {
  int width = 0;
  int height = 0;
  int depth = 0;
};

constexpr std::size_t kByteReaderBufferSize = 64 * 1024;

// What a single-byte read gives past the end of a file: the stream
// library's end marker (-1) stored in a byte.
constexpr std::uint8_t kPastEndByte = 0xFF;

struct ByteReader {
  ByteReader() = default;
  // `data` may point into `buffer`: a copy would read its original's bytes.
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  std::FILE* file = nullptr;           // borrowed: the reader never closes it; null for a span
  const std::uint8_t* data = nullptr;  // the bytes at hand: the span, or `buffer`
  std::size_t position = 0;            // next unread byte of `data`
  std::size_t filled = 0;              // bytes of `data` holding data
  std::uint64_t data_offset = 0;       // where data[0] sits in the source
  std::uint64_t source_bytes = 0;      // a span's length (a file asks its stream)
  bool ended = false;                  // the source has no more bytes
  bool failed = false;                 // the stream reported a read error
  std::array<std::uint8_t, kByteReaderBufferSize> buffer;
};

void AttachReader(ByteReader& reader, std::FILE* file);

// Reads `bytes` themselves; they must outlive the reading.
void AttachBytes(ByteReader& reader, std::span<const std::uint8_t> bytes);

// Back to the first byte of the source, for a second parse of the same
// bytes; a stream is read again only when its start has left the buffer.
bool RewindReader(ByteReader& reader);

// A file opened "rb" through the tracked registry with its reader, closed
// again on every way out of the scope that opened it.  DOS-style names work
// as typed.  `reader.file` is null when the file cannot be opened.
struct TrackedInputFile {
  explicit TrackedInputFile(const std::string& path);
  ~TrackedInputFile();
  TrackedInputFile(const TrackedInputFile&) = delete;
  TrackedInputFile& operator=(const TrackedInputFile&) = delete;
  ByteReader reader;
};

// The bytes read ahead and not yet taken, refilling when none are left; empty
// only at the end of the stream.  Take them with ConsumeBytes.
std::span<const std::uint8_t> BufferedBytes(ByteReader& reader);
void ConsumeBytes(ByteReader& reader, std::size_t count);

// Next byte, or -1 at the end of the stream.
int ReadByte(ByteReader& reader);

inline std::uint8_t ReadByteOr255(ByteReader& reader) {
  if (reader.position < reader.filled) return reader.data[reader.position++];
  const int value = ReadByte(reader);
  return value < 0 ? kPastEndByte : static_cast<std::uint8_t>(value);
}

// Fills `out` from the stream; returns how many bytes came (fewer only at the
// end), the rest of `out` keeps what it held.
std::size_t ReadBlock(ByteReader& reader, std::span<std::uint8_t> out);

// The length of the source the reader reads (0 when it cannot be told).
std::uint64_t FileBytes(const ByteReader& reader);

// Relative seek forward.  Like a seek on a disk file it succeeds past the end
// (later reads then find the end); false only when the stream refuses it.
bool SkipBytes(ByteReader& reader, std::uint64_t count);

// Where the next byte sits in the source.
std::uint64_t ReaderOffset(const ByteReader& reader);

// Goes back (or on) to `offset` in the source, for a second look at bytes
// already read; false only when the stream refuses the seek.
bool SeekReader(ByteReader& reader, std::uint64_t offset);

// `count` bytes of `buffer` from `offset`, or an empty span when they would
// not fit: the one place a size from a file meets the buffer it fills.
inline std::span<std::uint8_t> BoundedSpan(std::span<std::uint8_t> buffer, std::uint64_t offset,
                                           std::uint64_t count) {
  if (offset > buffer.size() || count > buffer.size() - offset) return {};
  return buffer.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
}

// A loader's `capacity` meaning "the caller sized the buffer from the probe":
// nothing else to check, since no image needs more bytes than this.
constexpr std::uint64_t kBufferSizedByProbe = UINT64_MAX;

// Little-endian fields of a fixed record, offsets checked at compile time.
template <std::size_t kOffset, std::size_t kSize>
constexpr std::uint8_t FieldU8(const std::array<std::uint8_t, kSize>& record) {
  static_assert(kOffset < kSize, "field outside its record");
  return record[kOffset];
}

template <std::size_t kOffset, std::size_t kSize>
constexpr std::uint16_t FieldLE16(const std::array<std::uint8_t, kSize>& record) {
  static_assert(kOffset + 2 <= kSize, "field outside its record");
  return static_cast<std::uint16_t>(record[kOffset] | (record[kOffset + 1] << 8));
}

}  // namespace flc
