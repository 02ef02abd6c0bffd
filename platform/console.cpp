#include "platform/console.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "platform/termination.h"

namespace platform {

namespace {

// The saved settings must be reachable from a signal handler, so they live
// here rather than in a run record; there is only one terminal.
termios gSavedTerminal{};
volatile sig_atomic_t gTerminalSaved = 0;
volatile sig_atomic_t gKeyMode = 0;

void saveTerminalOnce() {
  if (gTerminalSaved) return;
  if (::tcgetattr(STDIN_FILENO, &gSavedTerminal) != 0) return;
  gTerminalSaved = 1;
  addEndingCleanup(restoreTerminal);
}

}  // namespace

bool stdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool stdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

void clearTextScreen() {
  if (!stdoutIsTerminal()) return;
  std::fputs("\x1b[2J\x1b[H", stdout);
  std::fflush(stdout);
}

void writeTextLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void writeErrorLine(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

bool setTerminalKeyMode(bool keyAtATime) {
  if (!stdinIsTerminal()) return false;
  if ((gKeyMode != 0) == keyAtATime) return true;
  saveTerminalOnce();
  if (!gTerminalSaved) return false;
  if (!keyAtATime) {
    restoreTerminal();
    return true;
  }
  termios raw = gSavedTerminal;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
  gKeyMode = 1;
  return true;
}

// Runs at exit and inside the handlers of the ending signals too: only
// tcsetattr, which is safe there.
void restoreTerminal() {
  if (gTerminalSaved && gKeyMode) ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
  gKeyMode = 0;
}

}  // namespace platform
