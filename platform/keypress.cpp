#include "platform/keypress.h"

#include <unistd.h>

#include <cerrno>

#include "platform/console.h"

namespace platform {

// The console's key mode already saves the terminal and gives it back at
// exit and on Ctrl-C, so the wait only has to switch it on around one read.
void waitForKeyNoEcho() {
  if (!setTerminalKeyMode(true)) return;
  unsigned char key = 0;
  while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  setTerminalKeyMode(false);
}

}  // namespace platform
