// Key-at-a-time input on a real terminal (a pseudo-terminal here) and the
// promise that the terminal gets its settings back however the program ends.
#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/keypress.h"

namespace {

enum class Ending { kExit, kSignal, kRestore };

// Runs a child whose standard input is a fresh terminal: it switches to key
// mode, reports that the switch happened, then ends as told.  Returns whether
// the terminal is back in line mode with echo afterwards.
bool terminalRestoredAfter(Ending ending, bool& keyModeSeen) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return false;
  const char* slaveName = ::ptsname(master);
  int report[2];
  if (::pipe(report) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    const int slave = ::open(slaveName, O_RDWR);
    ::dup2(slave, 0);
    platform::setTerminalKeyMode(true);
    termios now{};
    ::tcgetattr(0, &now);
    const char mode = (now.c_lflag & (ICANON | ECHO)) == 0 ? 'k' : 'l';
    (void)!::write(report[1], &mode, 1);
    if (ending == Ending::kSignal) ::raise(SIGTERM);
    if (ending == Ending::kRestore) platform::restoreTerminal();
    std::exit(0);
  }
  ::close(report[1]);
  char mode = 0;
  (void)!::read(report[0], &mode, 1);
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  keyModeSeen = mode == 'k';
  const int slave = ::open(slaveName, O_RDWR | O_NOCTTY);
  termios after{};
  const bool read = slave >= 0 && ::tcgetattr(slave, &after) == 0;
  if (slave >= 0) ::close(slave);
  ::close(master);
  if (ending == Ending::kSignal) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  }
  return read && (after.c_lflag & ICANON) != 0 && (after.c_lflag & ECHO) != 0;
}

TEST(TerminalKeyMode, RestoredOnExitOnSignalAndOnRequest) {
  for (Ending ending : {Ending::kExit, Ending::kSignal, Ending::kRestore}) {
    bool keyMode = false;
    EXPECT_TRUE(terminalRestoredAfter(ending, keyMode)) << static_cast<int>(ending);
    EXPECT_TRUE(keyMode) << static_cast<int>(ending);
  }
}

// framlet's wait: it returns after exactly one key (no Return needed) and
// leaves the terminal in line mode with echo.
TEST(WaitForKey, OneKeyEndsTheWaitAndTheTerminalComesBack) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_TRUE(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
  const char* slaveName = ::ptsname(master);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const int slave = ::open(slaveName, O_RDWR);
    ::dup2(slave, 0);
    const char ready = 'r';
    (void)!::write(report[1], &ready, 1);
    platform::waitForKeyNoEcho();
    termios now{};
    ::tcgetattr(0, &now);
    const char mode = (now.c_lflag & ICANON) != 0 && (now.c_lflag & ECHO) != 0 ? 'l' : 'k';
    (void)!::write(report[1], &mode, 1);
    std::exit(0);
  }
  ::close(report[1]);
  char ready = 0;
  ASSERT_EQ(::read(report[0], &ready, 1), 1);
  // Wait until the child has switched the terminal, so the key is not taken
  // as the start of a line.
  const int slave = ::open(slaveName, O_RDWR | O_NOCTTY);
  termios seen{};
  for (int tries = 0; tries < 2000; ++tries) {
    if (::tcgetattr(slave, &seen) == 0 && (seen.c_lflag & ICANON) == 0) break;
    ::usleep(1000);
  }
  EXPECT_EQ(seen.c_lflag & (ICANON | ECHO), 0u) << "the wait did not switch to key mode";
  (void)!::write(master, "x", 1);
  char mode = 0;
  EXPECT_EQ(::read(report[0], &mode, 1), 1);
  EXPECT_EQ(mode, 'l');
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(slave);
  ::close(report[0]);
  ::close(master);
}

}  // namespace
