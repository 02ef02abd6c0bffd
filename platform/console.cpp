#include "platform/console.h"

#include <unistd.h>

#include <cstdio>

namespace platform {

bool stdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool stdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

void clearTextScreen() {
  if (!stdoutIsTerminal()) return;
  std::fputs("\x1b[2J\x1b[H", stdout);
  std::fflush(stdout);
}

}  // namespace platform
