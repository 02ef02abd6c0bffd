#include "valdor/shell/shell_state.h"

#include "platform/console.h"

namespace morph {

namespace {

constexpr int kIdleWaitMs = 5;

bool scriptPending(const ShellState& shell) { return !shell.display.script.empty(); }

void pump(ShellState& shell) { platform::pumpEvents(shell.display, shell.mouse, shell.keys); }

// The text screen is the terminal; on a graphic screen the window has the keys.
bool keysFromInput(const ShellState& shell) {
  return shell.display.mode == platform::ScreenMode::kText ||
         !platform::windowIsOpen(shell.display);
}

}  // namespace

ShellState::ShellState() { platform::resetPointerInput(mouse); }

ShellState::~ShellState() { closeShell(*this); }

void makeHeadlessForTests(ShellState& shell) {
  shell.display.windowWanted = false;
  shell.keys.inputFd = -1;
}

void closeShell(ShellState& shell) {
  platform::closeDisplay(shell.display);
  if (shell.keys.inputFd == 0) platform::restoreTerminal();
}

bool keyPressed(ShellState& shell) {
  pump(shell);
  if (!shell.keys.keys.empty()) return true;
  if (scriptPending(shell) || platform::windowIsOpen(shell.display)) return false;
  return platform::inputKeyWaiting(shell.keys);
}

std::uint8_t readKey(ShellState& shell) {
  for (;;) {
    pump(shell);
    std::uint8_t key = 0;
    if (platform::takeQueuedKey(shell.keys, key)) return key;
    if (scriptPending(shell)) continue;
    if (!platform::windowIsOpen(shell.display)) return platform::readInputKey(shell.keys);
    // The window stays alive while the terminal is asked.
    if (keysFromInput(shell) && platform::inputKeyWaiting(shell.keys)) continue;
    platform::delayMilliseconds(kIdleWaitMs);
  }
}

std::uint8_t readWholeKey(ShellState& shell) {
  const std::uint8_t key = readKey(shell);
  std::uint8_t scanCode = 0;
  // The window queues both codes at once; a 0 from standard input comes alone.
  if (key == platform::kKeyExtended) platform::takeQueuedKey(shell.keys, scanCode);
  return key;
}

void announceKeyWait(const ShellState& shell, std::string_view what) {
  if (scriptPending(shell) || platform::windowIsOpen(shell.display)) return;
  if (shell.keys.inputFd != 0 || shell.keys.inputEnded || !platform::stdinIsTerminal()) return;
  platform::writeErrorLine(what);
}

void waitForEnter(ShellState& shell) {
  for (;;) {
    pump(shell);
    std::uint8_t key = 0;
    while (platform::takeQueuedKey(shell.keys, key)) {
      if (key == platform::kKeyEnter) return;
    }
    // A closed window ends the wait too: nobody is left to press Enter in it.
    if (shell.display.window.closeRequested) return;
    if (scriptPending(shell)) continue;
    if (!platform::windowIsOpen(shell.display)) {
      platform::readInputLine(shell.keys);
      return;
    }
    if (keysFromInput(shell) && platform::inputKeyWaiting(shell.keys)) continue;
    platform::delayMilliseconds(kIdleWaitMs);
  }
}

}  // namespace morph
