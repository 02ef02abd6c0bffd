#include "platform/keypress.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

#include "platform/console.h"

namespace platform {

namespace {

termios gSavedMode{};
constexpr int kRestoredSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Ctrl-C during the wait must not leave the user's terminal without echo.
extern "C" void restoreAndRaise(int signal) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedMode);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void waitForKeyNoEcho() {
  if (!stdinIsTerminal()) return;
  if (::tcgetattr(STDIN_FILENO, &gSavedMode) != 0) return;

  struct sigaction restore {};
  restore.sa_handler = restoreAndRaise;
  sigemptyset(&restore.sa_mask);
  struct sigaction previous[std::size(kRestoredSignals)];
  for (std::size_t i = 0; i < std::size(kRestoredSignals); ++i)
    ::sigaction(kRestoredSignals[i], &restore, &previous[i]);

  termios raw = gSavedMode;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
    unsigned char key = 0;
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedMode);
  }

  for (std::size_t i = 0; i < std::size(kRestoredSignals); ++i)
    ::sigaction(kRestoredSignals[i], &previous[i], nullptr);
}

}  // namespace platform
