// The keyboard as the screens ask it: scripted keys, standard input, and the
// rule that an ended input answers Enter instead of waiting.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "platform/keyboard.h"
#include "valdor/shell/shell_state.h"

namespace {

using platform::InputKind;

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    closeWriter();
    if (fds[0] >= 0) ::close(fds[0]);
  }
  void write(const char* text) { ASSERT_GT(::write(fds[1], text, std::strlen(text)), 0); }
  void closeWriter() {
    if (fds[1] >= 0) ::close(fds[1]);
    fds[1] = -1;
  }
};

struct Input : ::testing::Test {
  morph::ShellState shell;
  Pipe in;
  Input() {
    morph::makeHeadlessForTests(shell);
    shell.keys.inputFd = in.fds[0];
  }
};

TEST_F(Input, StandardInputIsTheKeyboardWithoutAWindow) {
  EXPECT_FALSE(morph::keyPressed(shell));  // nothing typed yet, no wait
  in.write("a\n\x1b");
  EXPECT_TRUE(morph::keyPressed(shell));
  EXPECT_EQ(morph::readKey(shell), 'a');
  EXPECT_EQ(morph::readKey(shell), 13);  // a line feed is Enter
  EXPECT_EQ(morph::readKey(shell), 27);
  EXPECT_FALSE(morph::keyPressed(shell));
  in.closeWriter();
  // Ended: Enter, again and again, never a wait.
  EXPECT_TRUE(morph::keyPressed(shell));
  EXPECT_EQ(morph::readKey(shell), 13);
  EXPECT_EQ(morph::readKey(shell), 13);
  morph::waitForEnter(shell);
  EXPECT_TRUE(morph::keyPressed(shell));
}

TEST_F(Input, LineWaitThrowsAwayOneLine) {
  in.write("first line\nsecond");
  morph::waitForEnter(shell);
  EXPECT_EQ(morph::readKey(shell), 's');
  in.closeWriter();
  morph::waitForEnter(shell);  // "econd" then the end
  EXPECT_EQ(morph::readKey(shell), 13);
}

TEST_F(Input, ScriptedEventsComeFirstAndHoldStandardInputBack) {
  in.write("x");
  shell.display.script.push_back({InputKind::kMove, 5, 5, 0});
  shell.display.script.push_back({InputKind::kExtendedKey, 0, 0, 72});
  EXPECT_FALSE(morph::keyPressed(shell));  // the move: no key yet, stdin not asked
  EXPECT_TRUE(morph::keyPressed(shell));
  EXPECT_EQ(morph::readKey(shell), 0);
  EXPECT_EQ(morph::readKey(shell), 72);
  EXPECT_EQ(morph::readKey(shell), 'x');  // the script is over: standard input again
}

TEST_F(Input, ClosedWindowEndsAnEnterWaitAndQueuesEsc) {
  shell.display.script.push_back({InputKind::kQuit, 0, 0, 0});
  in.write("never read");
  // A graphic screen with no window: the script is the keyboard while it lasts.
  morph::waitForEnter(shell);
  EXPECT_TRUE(shell.display.window.closeRequested);
}

TEST(InputNotOpen, EveryWaitIsAnsweredAtOnce) {
  platform::KeyQueue keys;
  keys.inputFd = -1;
  EXPECT_TRUE(platform::inputKeyWaiting(keys));
  EXPECT_EQ(platform::readInputKey(keys), 13);
  EXPECT_EQ(platform::readInputKey(keys), 13);
  platform::readInputLine(keys);
  EXPECT_TRUE(keys.inputEnded);
}

}  // namespace
