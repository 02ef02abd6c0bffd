/*
 * Serves bytes from a stream or from memory through one window, `data`, of which `position` is the
 * next byte and `filled` the end. For a stream the window is a buffer that refill() loads when it
 * runs out; for a span it is the whole source and is not refilled. `data_offset` says where the
 * window starts in the source, so data_offset + position is the current offset, and each function
 * that moves the window must keep that sum right. A reader must be attached before use.
 */
#include "framlet/imaging/byte_reader.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "framlet/core/tracked.h"
#include "platform/files.h"

namespace flc {

namespace {

bool refill(ByteReader& reader) {
  if (reader.ended || !reader.file) {
    reader.ended = true;
    return false;
  }
  // Moves the offset past the old window before loading the next. In a 100,000-byte file the
  // windows start at 0 and 65,536; the last try leaves the offset at 100,000 with nothing filled.
  reader.data_offset += reader.filled;
  reader.position = 0;
  reader.filled = std::fread(reader.buffer.data(), 1, reader.buffer.size(), reader.file);
  if (reader.filled == 0) {
    reader.ended = true;
    // fread gives 0 both at the end and on an error; only ferror tells them apart.
    if (std::ferror(reader.file)) reader.failed = true;
    return false;
  }
  return true;
}

}  // namespace

std::uint64_t FileBytes(const ByteReader& reader) {
  if (!reader.file) return reader.source_bytes;
  struct stat info;
  if (::fstat(::fileno(reader.file), &info) != 0 || info.st_size < 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

TrackedInputFile::TrackedInputFile(const std::string& path) {
  AttachReader(reader, TrackedOpen(platform::hostPath(path).c_str(), "rb", false));
}

TrackedInputFile::~TrackedInputFile() {
  if (reader.file) TrackedClose(reader.file);
}

// Does not move the stream but counts its present place as offset 0, so the stream should stand at
// its first byte. A null file gives a reader that has already ended.
void AttachReader(ByteReader& reader, std::FILE* file) {
  reader.file = file;
  reader.data = reader.buffer.data();
  reader.position = 0;
  reader.filled = 0;
  reader.data_offset = 0;
  reader.source_bytes = 0;
  reader.ended = file == nullptr;
  reader.failed = false;
}

void AttachBytes(ByteReader& reader, std::span<const std::uint8_t> bytes) {
  reader.file = nullptr;
  reader.data = bytes.data();
  reader.position = 0;
  reader.filled = bytes.size();
  reader.data_offset = 0;
  reader.source_bytes = bytes.size();
  reader.ended = false;
  reader.failed = false;
}

bool RewindReader(ByteReader& reader) {
  // The window still holds the source's start. That is so for every span, whose offset stays 0, so
  // only a stream reaches the seek below.
  if (reader.data_offset == 0) {
    reader.position = 0;
    if (!reader.file) reader.ended = false;
    return true;
  }
  if (std::fseek(reader.file, 0, SEEK_SET) != 0) return false;
  AttachReader(reader, reader.file);
  return true;
}

// The span points into the window, so for a stream it holds only until the next refill.
std::span<const std::uint8_t> BufferedBytes(ByteReader& reader) {
  if (reader.position >= reader.filled && !refill(reader)) return {};
  return std::span<const std::uint8_t>(reader.data + reader.position,
                                       reader.filled - reader.position);
}

void ConsumeBytes(ByteReader& reader, std::size_t count) {
  // A count beyond the window stops at its end and does not carry over into the next one.
  reader.position += std::min(count, reader.filled - reader.position);
}

int ReadByte(ByteReader& reader) {
  if (reader.position >= reader.filled && !refill(reader)) return -1;
  return reader.data[reader.position++];
}

std::size_t ReadBlock(ByteReader& reader, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  // Each pass copies what the window holds: with 100 bytes left and 300 wanted, it takes 100,
  // refills, then takes 200.
  while (done < out.size()) {
    const auto ahead = BufferedBytes(reader);
    if (ahead.empty()) break;
    const std::size_t count = std::min(ahead.size(), out.size() - done);
    std::memcpy(out.data() + done, ahead.data(), count);
    ConsumeBytes(reader, count);
    done += count;
  }
  return done;
}

bool SkipBytes(ByteReader& reader, std::uint64_t count) {
  const std::uint64_t buffered = reader.filled - reader.position;
  if (count <= buffered) {
    reader.position += static_cast<std::size_t>(count);
    return true;
  }
  // From position 1,000 in a first window of 65,536 bytes, skipping 100,000 uses up 64,536 and
  // seeks over 35,464. The offset becomes 65,536 + 35,464 = 101,000.
  count -= buffered;
  reader.position = reader.filled;
  // Past the end of a span, as of a disk file, is a place later reads find empty.
  if (!reader.file) return true;
  if (count > static_cast<std::uint64_t>(INT64_MAX)) return false;
  // The stream's own position sits at the end of what was read ahead, so the
  // rest is a plain relative seek; a seek clears the end-of-file state.
  if (::fseeko(reader.file, static_cast<off_t>(count), SEEK_CUR) != 0) return false;
  // The buffer no longer holds what follows the skip; `data_offset` only
  // tells whether it holds the source's start.
  reader.data_offset += reader.filled + count;
  // `filled` must be 0 as well, because the next refill adds it to the offset.
  reader.position = reader.filled = 0;
  reader.ended = false;
  return true;
}

std::uint64_t ReaderOffset(const ByteReader& reader) {
  return reader.data_offset + reader.position;
}

bool SeekReader(ByteReader& reader, std::uint64_t offset) {
  // The end of the window counts as inside it: the next read then refills from where the stream
  // already stands.
  if (offset >= reader.data_offset && offset - reader.data_offset <= reader.filled) {
    reader.position = static_cast<std::size_t>(offset - reader.data_offset);
    // At the very end of a stream's window `ended` keeps its value, as no unread byte has been
    // regained.
    if (!reader.file || reader.position < reader.filled) reader.ended = false;
    return true;
  }
  if (!reader.file) {
    reader.position = reader.filled;  // past the end of the span, as SkipBytes leaves it
    return true;
  }
  if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
      ::fseeko(reader.file, static_cast<off_t>(offset), SEEK_SET) != 0)
    return false;
  // The seek is absolute, so the offset is set here and not added to.
  reader.data_offset = offset;
  reader.position = reader.filled = 0;
  reader.ended = false;
  return true;
}

}  // namespace flc
