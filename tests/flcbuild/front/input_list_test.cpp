// Names expand against a real temporary folder: default extension, folder
// part, per-pattern sorting, list files and the 2048-name limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flcbuild/front/input_list.h"
#include "tests/flcbuild/front/front_fixture.h"

namespace {

using flc::AddInputFiles;
using flc::InputList;
using flc::MatchWildcard;
using Names = std::vector<std::string>;

// Pins how words from a command line become an ordered vector of input names: wildcard matching,
// default extensions, folder listing and list files. The first two tests call the string helpers
// directly, while the InputListTest cases create files, hand words to AddInputFiles and compare
// both its return code and list.input_files. Each test starts with an empty list, but calls within
// one test append to it, so an expected vector sums up all calls before it. The codes met here are
// 0 to go on, 1 for a list file that failed, 2 for a folder that is not there and 3 for a full
// list.
TEST(MatchWildcardTest, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // A star may stand for nothing, a question mark for exactly one character, and the pattern has
  // to use up the whole name. So "a*b*c" takes "aXbYbc", the second star covering "Yb", but
  // refuses "aXbYbcd" because of the "d" left over.
  const Case cases[] = {
      {"*a*", "XAY", true},     {"*a*", "xay", true},       {"*a*", "xyz", false},
      {"?.gif", "A.GIF", true}, {"?.gif", "AB.GIF", false}, {"?.gif", ".gif", false},
      {"*?", "x", true},        {"*?", "", false},          {"*.*", ".", true},
      {"*.*", "..", true},      {"*.*", "frame", false},    {"**a", "bba", true},
      {"a*b*c", "aXbYbc", true}, {"a*b*c", "aXbYbcd", false}, {"frame.gif", "FRAME.GIF", true},
      {"*", "", true},          {"", "", true},             {"", "a", false},
      {"[a].gif", "[A].gif", true},  // no character classes: '[' is itself
      {"\xe9.gif", "\xc9.gif", false},  // only ASCII letters fold
  };
  for (const Case& c : cases) EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

TEST(AddDefaultExtensionTest, Table) {
  // Only a dot after the last separator, of either kind, counts as an extension: "a.b\\frame"
  // still gets ".gif". A dot at the very end counts too, which lets a caller ask for a name
  // without an extension.
  const char* const cases[][2] = {
      {"frame", "frame.gif"},          {"frame.", "frame."},
      {"frame*", "frame*.gif"},        {"a.b\\frame", "a.b\\frame.gif"},
      {"a.b/frame", "a.b/frame.gif"},  {"shots\\a.tga", "shots\\a.tga"},
  };
  for (const auto& c : cases) {
    std::string name = c[0];
    flc::AddDefaultExtension(name, "gif");
    EXPECT_EQ(name, c[1]);
  }
}

class InputListTest : public front_test::FrontTest {
 protected:
  InputList list;
};

TEST_F(InputListTest, PlainNamesKeepTheirGivenOrder) {
  touch("a.gif");
  touch("b.gif");
  touch("frame.gif");
  EXPECT_EQ(AddInputFiles(list, "b.gif", "gif"), 0);
  EXPECT_EQ(AddInputFiles(list, "a", "gif"), 0);
  EXPECT_EQ(AddInputFiles(list, "missing", "gif"), 0);  // adds nothing, no error
  EXPECT_EQ(AddInputFiles(list, "b.gif", "gif"), 0);    // the same name twice is kept twice
  EXPECT_EQ(AddInputFiles(list, "frame", "gif"), 0);
  // Names given without a folder come back with "./" in front. Nothing is sorted across calls, so
  // b stays before a.
  EXPECT_EQ(list.input_files, (Names{"./b.gif", "./a.gif", "./b.gif", "./frame.gif"}));
}

TEST_F(InputListTest, PatternMatchesComeSortedByteWise) {
  for (const char* name : {"B.GIF", "A.GIF", "c.gif", "a.tga", "ab.gif"}) touch(name);
  EXPECT_EQ(AddInputFiles(list, "*", "gif"), 0);  // "*" gets ".gif" too
  // Matching ignores case but sorting does not: 'B' (0x42) comes before 'a' (0x61), which puts
  // B.GIF ahead of ab.gif.
  EXPECT_EQ(list.input_files, (Names{"./A.GIF", "./B.GIF", "./ab.gif", "./c.gif"}));
}

TEST_F(InputListTest, FolderPartIsKeptAsGivenWithEitherSeparator) {
  for (const char* name : {"shots/A2.TGA", "shots/A1.TGA", "shots/b1.tga", "shots/deep/a3.tga"}) touch(name);
  EXPECT_EQ(AddInputFiles(list, "shots\\a*.tga", "gif"), 0);
  EXPECT_EQ(AddInputFiles(list, "shots/deep/a*", "tga"), 0);
  EXPECT_EQ(AddInputFiles(list, "shots\\deep/a3", "tga"), 0);
  // The text before the last separator is kept and the name is joined on with '/'. That turns
  // "shots\\a*.tga" into "shots/A1.TGA", while the inner backslash of "shots\\deep/a3" survives.
  // The first pattern does not descend into shots/deep.
  EXPECT_EQ(list.input_files,
            (Names{"shots/A1.TGA", "shots/A2.TGA", "shots/deep/a3.tga", "shots\\deep/a3.tga"}));
  EXPECT_EQ(AddInputFiles(list, "nowhere\\a*.tga", "gif"), 2);
}

TEST_F(InputListTest, DotEntriesMatchWhenTheListingReportsThem) {
  EXPECT_EQ(AddInputFiles(list, "*.*", "gif"), 0);
  // This test creates no files, so the matches are the folder's own two entries, each of which
  // holds the dot that "*.*" asks for.
  EXPECT_EQ(list.input_files, (Names{"./.", "./.."}));
}

TEST_F(InputListTest, ListFilesTakeFirstWordsSkipCommentsAndNest) {
  for (const char* name : {"one.gif", "two.gif", "p2.gif", "p1.gif", "last.gif"}) touch(name);
  write("list.txt",
        "# a comment\n"
        "; another\n"
        "\n"
        "   \t\n"
        "one.gif extra words\n"
        "  @more.txt\r\n"
        "last\n");
  write("more.txt", "p*\r\ntwo.gif\n#two.gif\n");
  EXPECT_EQ(AddInputFiles(list, "@list.txt", "gif"), 0);
  // A nested list is expanded in place, so the names from more.txt stand between one.gif and
  // last.gif. Sorting covers only the matches of "p*", not the lines around it.
  EXPECT_EQ(list.input_files, (Names{"./one.gif", "./p1.gif", "./p2.gif", "./two.gif", "./last.gif"}));
  EXPECT_EQ(flc::TrackedFileHead(), nullptr);  // every list file was closed
}

TEST_F(InputListTest, AFailingNestedListStopsTheOuterListAtOnce) {
  touch("a.gif");
  touch("b.gif");
  write("outer.lst", "a\n@missing.lst\nb\n");
  EXPECT_EQ(AddInputFiles(list, "@outer.lst", "gif"), 1);
  // The name read before the failure stays in the list; b, on the line after it, is never reached.
  EXPECT_EQ(list.input_files, (Names{"./a.gif"}));
  EXPECT_EQ(AddInputFiles(list, "@nothere.lst", "gif"), 1);
  EXPECT_EQ(flc::TrackedFileHead(), nullptr);
}

TEST_F(InputListTest, ASelfNamingListWarnsOnceAndTheRunGoesOn) {
  touch("a.gif");
  // Each level adds a.gif and then opens the same file again. The failure at the limit passes back
  // through every level at once, so the second "@self.lst" is never followed; if it were, the
  // warning would repeat.
  write("self.lst", "a\n@self.lst\n@self.lst\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(AddInputFiles(list, "@self.lst", "gif"), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "warning: list files nested too deeply: self.lst\n");
  // One a.gif per level that was opened before the limit.
  EXPECT_EQ(list.input_files, Names(flc::kMaxListNesting, "./a.gif"));
  EXPECT_EQ(flc::TrackedFileHead(), nullptr);
  EXPECT_EQ(AddInputFiles(list, "a", "gif"), 0);
  EXPECT_EQ(list.input_files.size(), static_cast<std::size_t>(flc::kMaxListNesting + 1));
}

TEST_F(InputListTest, SixteenLevelsOfListsAreStillRead) {
  touch("a.gif");
  for (int level = 1; level <= flc::kMaxListNesting; ++level) {
    // Each list names the next and the last one names "a", so the chain is exactly kMaxListNesting
    // files deep and must still succeed.
    const std::string next = level == flc::kMaxListNesting ? "a" : "@l" + std::to_string(level + 1) + ".lst";
    write("l" + std::to_string(level) + ".lst", next + "\n");
  }
  EXPECT_EQ(AddInputFiles(list, "@l1.lst", "gif"), 0);
  EXPECT_EQ(list.input_files, (Names{"./a.gif"}));
}

TEST_F(InputListTest, The2049thNameIsRefusedSilently) {
  for (int i = 0; i < flc::kMaxInputFiles; ++i) list.input_files.push_back("x");
  touch("a.gif");
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(AddInputFiles(list, "a", "gif"), 3);
  EXPECT_EQ(AddInputFiles(list, "nothing*", "gif"), 0);  // matches nothing: not full yet
  // The return code alone tells the caller that a name was refused; nothing is printed at this
  // level.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(list.input_files.size(), static_cast<std::size_t>(flc::kMaxInputFiles));
}

TEST_F(InputListTest, APatternThatFillsTheListKeepsWhatItAdded) {
  // Two places are left for three matches, so two names go in before the third yields 3, and those
  // two are not taken back.
  for (int i = 0; i < flc::kMaxInputFiles - 2; ++i) list.input_files.push_back("x");
  for (const char* name : {"f1.gif", "f2.gif", "f3.gif"}) touch(name);
  EXPECT_EQ(AddInputFiles(list, "f*", "gif"), 3);
  EXPECT_EQ(list.input_files.size(), static_cast<std::size_t>(flc::kMaxInputFiles));
}

}  // namespace
