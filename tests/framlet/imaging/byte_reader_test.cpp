// The byte source every parser reads through behaves the same over a span
// and over a stream, across the stream's read-ahead buffer and past the end.
#include "framlet/imaging/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// More than one read-ahead buffer, so the stream refills on the way.
Bytes sourceBytes() {
  Bytes bytes(flc::kByteReaderBufferSize + 100);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  return bytes;
}

// One reader over the bytes themselves, one over a file holding them.
class ByteReaderTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      const std::string path = dir_.file("source.bin");
      testing_support::writeBytes(path, bytes_);
      file_ = std::fopen(path.c_str(), "rb");
      ASSERT_NE(file_, nullptr);
      flc::AttachReader(*reader_, file_);
    } else {
      flc::AttachBytes(*reader_, bytes_);
    }
  }
  void TearDown() override {
    if (file_) std::fclose(file_);
  }

  testing_support::TempDir dir_;
  const Bytes bytes_ = sourceBytes();
  std::FILE* file_ = nullptr;
  std::unique_ptr<flc::ByteReader> reader_ = std::make_unique<flc::ByteReader>();
};

TEST_P(ByteReaderTest, ReadsEveryByteThenTheEndMarkers) {
  flc::ByteReader& reader = *reader_;
  EXPECT_EQ(flc::FileBytes(reader), bytes_.size());
  Bytes head(10);
  ASSERT_EQ(flc::ReadBlock(reader, head), head.size());
  EXPECT_EQ(head, Bytes(bytes_.begin(), bytes_.begin() + 10));
  ASSERT_TRUE(flc::SkipBytes(reader, flc::kByteReaderBufferSize));  // across the buffer's end
  EXPECT_EQ(flc::ReadByteOr255(reader), bytes_[10 + flc::kByteReaderBufferSize]);
  Bytes tail(200, 0xEE);
  const std::size_t left = bytes_.size() - 11 - flc::kByteReaderBufferSize;
  ASSERT_EQ(flc::ReadBlock(reader, tail), left);
  EXPECT_EQ(Bytes(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(left)),
            Bytes(bytes_.end() - static_cast<std::ptrdiff_t>(left), bytes_.end()));
  EXPECT_EQ(tail[left], 0xEE) << "a short block leaves the rest of its buffer";
  EXPECT_EQ(flc::ReadByte(reader), -1);
  EXPECT_EQ(flc::ReadByteOr255(reader), flc::kPastEndByte);
  EXPECT_TRUE(flc::SkipBytes(reader, 1000)) << "a skip past the end succeeds, as a seek does";
  EXPECT_EQ(flc::ReadByte(reader), -1);
}

// A second parse of the same source starts from its first byte again,
// whether the start is still in the read-ahead buffer or has left it.
TEST_P(ByteReaderTest, RewindStartsAgainFromTheFirstByte) {
  flc::ByteReader& reader = *reader_;
  for (const std::uint64_t read :
       {std::uint64_t{13}, std::uint64_t{flc::kByteReaderBufferSize + 50}}) {
    ASSERT_TRUE(flc::SkipBytes(reader, read - 1));
    ASSERT_EQ(flc::ReadByte(reader), bytes_[read - 1]);
    ASSERT_TRUE(flc::RewindReader(reader)) << read;
    Bytes again(bytes_.size());
    ASSERT_EQ(flc::ReadBlock(reader, again), bytes_.size()) << read;
    EXPECT_EQ(again, bytes_) << read;
    ASSERT_TRUE(flc::RewindReader(reader));
  }
}

INSTANTIATE_TEST_SUITE_P(SpanAndStream, ByteReaderTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Stream" : "Span"; });

}  // namespace
