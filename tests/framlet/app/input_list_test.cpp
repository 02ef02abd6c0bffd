// Names expand against a real temporary folder: default extension, folder
// part, per-pattern sorting, list files and the 2048-name limit.
#include "framlet/app/input_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/framlet/app/front_fixture.h"

namespace {

using flc::AddInputFiles;
constexpr auto kAdded = flc::AddInputResult::kAdded;
constexpr auto kListFileFailed = flc::AddInputResult::kListFileFailed;
constexpr auto kDirectoryFailed = flc::AddInputResult::kDirectoryFailed;
constexpr auto kListFull = flc::AddInputResult::kListFull;
using flc::InputList;
using flc::MatchWildcard;
using Names = std::vector<std::string>;

TEST(MatchWildcardTest, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*a*", "XAY", true},
      {"*a*", "xay", true},
      {"*a*", "xyz", false},
      {"?.gif", "A.GIF", true},
      {"?.gif", "AB.GIF", false},
      {"?.gif", ".gif", false},
      {"*?", "x", true},
      {"*?", "", false},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*.*", "frame", false},
      {"**a", "bba", true},
      {"a*b*c", "aXbYbc", true},
      {"a*b*c", "aXbYbcd", false},
      {"frame.gif", "FRAME.GIF", true},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"[a].gif", "[A].gif", true},     // no character classes: '[' is itself
      {"\xe9.gif", "\xc9.gif", false},  // only ASCII letters fold
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

TEST(AddDefaultExtensionTest, Table) {
  const char* const cases[][2] = {
      {"frame", "frame.gif"},         {"frame.", "frame."},
      {"frame*", "frame*.gif"},       {"a.b\\frame", "a.b\\frame.gif"},
      {"a.b/frame", "a.b/frame.gif"}, {"shots\\a.tga", "shots\\a.tga"},
  };
  for (const auto& c : cases) {
    std::string name = c[0];
    flc::AddDefaultExtension(name, "gif");
    EXPECT_EQ(name, c[1]);
  }
}

class InputListTest : public front_test::FrontTest {
 protected:
  // Each name in turn, in order; every one must be accepted.
  void addAll(std::initializer_list<const char*> names, const char* extension) {
    for (const char* name : names) EXPECT_EQ(AddInputFiles(list, name, extension), kAdded) << name;
  }

  InputList list;
};

TEST_F(InputListTest, PlainNamesKeepTheirGivenOrder) {
  touch("a.gif");
  touch("b.gif");
  touch("frame.gif");
  // "missing" adds nothing and is no error; the same name twice is kept twice.
  addAll({"b.gif", "a", "missing", "b.gif", "frame"}, "gif");
  EXPECT_EQ(list.input_files, (Names{"./b.gif", "./a.gif", "./b.gif", "./frame.gif"}));
}

TEST_F(InputListTest, PatternMatchesComeSortedByteWise) {
  for (const char* name : {"B.GIF", "A.GIF", "c.gif", "a.tga", "ab.gif"}) touch(name);
  EXPECT_EQ(AddInputFiles(list, "*", "gif"), kAdded);  // "*" gets ".gif" too
  EXPECT_EQ(list.input_files, (Names{"./A.GIF", "./B.GIF", "./ab.gif", "./c.gif"}));
}

TEST_F(InputListTest, FolderPartIsKeptAsGivenWithEitherSeparator) {
  for (const char* name : {"shots/A2.TGA", "shots/A1.TGA", "shots/b1.tga", "shots/deep/a3.tga"})
    touch(name);
  addAll({"shots\\a*.tga"}, "gif");
  addAll({"shots/deep/a*", "shots\\deep/a3"}, "tga");
  EXPECT_EQ(list.input_files,
            (Names{"shots/A1.TGA", "shots/A2.TGA", "shots/deep/a3.tga", "shots\\deep/a3.tga"}));
  EXPECT_EQ(AddInputFiles(list, "nowhere\\a*.tga", "gif"), kDirectoryFailed);
}

// "*.*" over a folder of frames must not offer ".", "..", subfolders or links
// to folders: each would stop the run as a file of unknown type.
TEST_F(InputListTest, FoldersAreNeverOffered) {
  for (const char* name : {"b.gif", "a.tga", "sub.d/inner.gif"}) touch(name);
  std::filesystem::create_directory(dir_.file("x.gif"));
  std::filesystem::create_directory_symlink(dir_.file("sub.d"), dir_.file("link.d"));
  std::filesystem::create_symlink(dir_.file("b.gif"), dir_.file("link.gif"));
  // Then a folder named as a frame, and by the case-blind lookup.
  addAll({"*.*", "x", "X.GIF"}, "gif");
  EXPECT_EQ(list.input_files, (Names{"./a.tga", "./b.gif", "./link.gif"}));
  EXPECT_EQ(AddInputFiles(list, "@nothere.lst", "gif"), kListFileFailed);
  EXPECT_EQ(flc::TrackedFileHead(), nullptr);
}

// A name without wildcards is found as typed or, failing that, by any file
// whose name differs only in case; missing folders still fail.
TEST_F(InputListTest, PlainNamesMatchWithoutRegardToCase) {
  for (const char* name : {"Frame.GIF", "shots/A1.TGA", "shots/a2.tga"}) touch(name);
  addAll({"frame", "shots\\a1.tga", "shots/A2.tga", "shots/a2.tga", "shots/a3.tga"}, "gif");
  EXPECT_EQ(list.input_files,
            (Names{"./Frame.GIF", "shots/A1.TGA", "shots/a2.tga", "shots/a2.tga"}));
  EXPECT_EQ(AddInputFiles(list, "nowhere/a1.tga", "gif"), kDirectoryFailed);
}

TEST_F(InputListTest, ASelfNamingListWarnsOnceAndTheRunGoesOn) {
  touch("a.gif");
  touch("b.gif");
  write("self.lst", "a\n@self.lst\nb\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(AddInputFiles(list, "@self.lst", "gif"), kAdded);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "warning: list files nested too deeply: self.lst\n");
  // One a.gif per level opened, then each level's b.gif as the levels end.
  Names want(flc::kMaxListNesting, "./a.gif");
  want.insert(want.end(), flc::kMaxListNesting, "./b.gif");
  EXPECT_EQ(list.input_files, want);
  EXPECT_EQ(flc::TrackedFileHead(), nullptr);
}

// Names after a list that is too deep still count, at every level.
TEST_F(InputListTest, AListTooDeepIsSkippedAndTheEnclosingListsGoOn) {
  touch("a.gif");
  const int levels = flc::kMaxListNesting + 3;
  for (int level = 1; level <= levels; ++level) {
    write("l" + std::to_string(level) + ".lst", "@l" + std::to_string(level + 1) + ".lst\na\n");
  }
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(AddInputFiles(list, "@l1.lst", "gif"), kAdded);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "warning: list files nested too deeply: l" +
                                                          std::to_string(flc::kMaxListNesting + 1) +
                                                          ".lst\n");
  EXPECT_EQ(list.input_files, Names(flc::kMaxListNesting, "./a.gif"));
}

// A list naming itself several times and nothing else would open files
// exponentially often if every level went on: the expansion has a budget.
TEST_F(InputListTest, RunawaySelfNamingListsStop) {
  write("self.lst", "@self.lst\n@self.lst\n@self.lst\n");
  touch("a.gif");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(AddInputFiles(list, "@self.lst", "gif"), kListFileFailed);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "warning: list files nested too deeply: self.lst\n");
  EXPECT_TRUE(list.input_files.empty());
  EXPECT_EQ(flc::TrackedFileHead(), nullptr);
  EXPECT_EQ(AddInputFiles(list, "a", "gif"), kAdded);  // the next expansion starts afresh
  EXPECT_EQ(list.input_files, (Names{"./a.gif"}));
}

TEST_F(InputListTest, SixteenLevelsOfListsAreStillRead) {
  touch("a.gif");
  for (int level = 1; level <= flc::kMaxListNesting; ++level) {
    const std::string next =
        level == flc::kMaxListNesting ? "a" : "@l" + std::to_string(level + 1) + ".lst";
    write("l" + std::to_string(level) + ".lst", next + "\n");
  }
  EXPECT_EQ(AddInputFiles(list, "@l1.lst", "gif"), kAdded);
  EXPECT_EQ(list.input_files, (Names{"./a.gif"}));
}

TEST_F(InputListTest, The2049thNameIsRefusedAndCounted) {
  for (int i = 0; i < flc::kMaxInputFiles; ++i) list.input_files.push_back("x");
  touch("a.gif");
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(AddInputFiles(list, "a", "gif"), kListFull);
  EXPECT_EQ(AddInputFiles(list, "nothing*", "gif"), kAdded);  // matches nothing: not full yet
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(list.input_files.size(), static_cast<std::size_t>(flc::kMaxInputFiles));
  EXPECT_EQ(list.left_out, 1);
}

TEST_F(InputListTest, APatternThatFillsTheListKeepsWhatItAddedAndCountsTheRest) {
  for (int i = 0; i < flc::kMaxInputFiles - 2; ++i) list.input_files.push_back("x");
  for (const char* name : {"f1.gif", "f2.gif", "f3.gif", "f4.gif"}) touch(name);
  EXPECT_EQ(AddInputFiles(list, "f*", "gif"), kListFull);
  EXPECT_EQ(list.input_files.size(), static_cast<std::size_t>(flc::kMaxInputFiles));
  EXPECT_EQ(list.left_out, 2);
  EXPECT_EQ(AddInputFiles(list, "f1", "gif"), kListFull);
  EXPECT_EQ(list.left_out, 3);
}

// The names after the one that fills the list are still counted, in the
// list itself and in the lists it names.
TEST_F(InputListTest, AListFileThatFillsTheListCountsEveryNameLeftOut) {
  for (int i = 0; i < flc::kMaxInputFiles - 1; ++i) list.input_files.push_back("x");
  for (const char* name : {"a.gif", "b.gif", "c.gif", "d.gif"}) touch(name);
  write("inner.lst", "c\nd\n");
  write("all.lst", "a\nb\n@inner.lst\nc*\n");
  EXPECT_EQ(AddInputFiles(list, "@all.lst", "gif"), kListFull);
  EXPECT_EQ(list.input_files.back(), "./a.gif");
  EXPECT_EQ(list.left_out, 4);
}

}  // namespace
