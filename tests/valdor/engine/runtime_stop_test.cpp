// A run-time stop keeps its DOS number, and its second line says in words
// what really failed, also where the number alone would mislead.
#include "valdor/engine/runtime_stop.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "tests/support/test_support.h"

namespace {

TEST(RuntimeStop, TheReasonSaysWhatReallyFailed) {
  testing_support::TempDir dir;
  const std::string longName(300, 'n');
  const struct {
    int number;
    std::string file;
    morph::FileUse use;
    std::string line;
  } cases[] = {
      {platform::kDosWriteFailed, dir.file("f0.tga"), morph::FileUse::kWriting,
       "valdor: cannot write " + dir.file("f0.tga") + ": the write failed (is the disk full?)"},
      // The frame folder was moved or removed during the calculation.
      {platform::kDosWriteFailed, dir.file("gone/f0.tga"), morph::FileUse::kWriting,
       "valdor: cannot write " + dir.file("gone/f0.tga") + ": its folder has gone"},
      {platform::kDosPathNotFound, dir.file("gone/f0.tga"), morph::FileUse::kWriting,
       "valdor: cannot write " + dir.file("gone/f0.tga") + ": its folder does not exist"},
      // Refused by the open as access denied, but no permission is missing.
      {platform::kDosAccessDenied, longName + "0.tga", morph::FileUse::kWriting,
       "valdor: cannot write " + longName + "0.tga: name too long"},
      {platform::kDosAccessDenied, dir.path(), morph::FileUse::kReading,
       "valdor: cannot read " + dir.path() + ": it is a folder"},
      {platform::kDosOutOfMemory, "", morph::FileUse::kNone, "valdor: out of memory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 60));
    EXPECT_EQ(morph::runtimeStopReason(c.number, c.file, c.use), c.line);
  }
}

}  // namespace
