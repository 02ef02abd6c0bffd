/*
 * Serves key codes from one queue, filled by the push functions and, when it is empty, by bytes
 * polled from inputFd. Plain codes and control keys sit in separate deques, and the running counts
 * codesQueued and codesTaken keep their relative order. An input that ends or fails sets
 * inputEnded for good, after which reads answer Enter without waiting. The terminal's mode is
 * switched just before standard input is read.
 */
#include "platform/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"

namespace platform {

namespace {

constexpr std::uint8_t kLineFeed = 10;

// One byte of standard input, waiting when `wait`.  Returns the byte, -1 when
// nothing has arrived (only without waiting), -2 when the input has ended.
int readInputByte(KeyQueue& queue, bool wait) {
  if (queue.inputFd < 0 || queue.inputEnded) {
    queue.inputEnded = true;
    return -2;
  }
  for (;;) {
    pollfd ready{queue.inputFd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, wait ? -1 : 0);
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) return -1;
    // POLLHUP does not end the loop here: a closed pipe may still hold bytes, and read returns 0
    // once they are gone.
    if (polled < 0 || (ready.revents & (POLLNVAL | POLLERR)) != 0) break;
    std::uint8_t byte = 0;
    const ssize_t got = ::read(queue.inputFd, &byte, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got == 1) return byte;
    break;
  }
  queue.inputEnded = true;
  return -2;
}

std::uint8_t asKey(int byte) {
  return byte == kLineFeed ? kKeyEnter : static_cast<std::uint8_t>(byte);
}

}  // namespace

void pushKey(KeyQueue& queue, std::uint8_t code) {
  queue.keys.push_back(code);
  ++queue.codesQueued;
}

void pushExtendedKey(KeyQueue& queue, std::uint8_t scanCode) {
  pushKey(queue, kKeyExtended);
  pushKey(queue, scanCode);
}

// With codesQueued at 2 and codesTaken at 0, the letter is held back until takeQueuedKey has
// succeeded twice.
void pushControlKey(KeyQueue& queue, char letter) {
  queue.controlKeys.push_back({letter, queue.codesQueued});
}

bool takeControlKey(KeyQueue& queue, char& letter) {
  if (queue.controlKeys.empty() || queue.controlKeys.front().after > queue.codesTaken) return false;
  letter = queue.controlKeys.front().letter;
  queue.controlKeys.pop_front();
  return true;
}

bool takeQueuedKey(KeyQueue& queue, std::uint8_t& key) {
  if (queue.keys.empty()) return false;
  key = queue.keys.front();
  queue.keys.pop_front();
  ++queue.codesTaken;
  return true;
}

bool inputKeyWaiting(KeyQueue& queue) {
  if (!queue.keys.empty()) return true;
  if (queue.inputFd == STDIN_FILENO) setTerminalKeyMode(true);
  const int byte = readInputByte(queue, false);
  if (byte == -1) return false;
  // Once queued, the Enter of an ended input is found by the next check, so repeated checks do not
  // pile up more.
  pushKey(queue, byte == -2 ? kKeyEnter : asKey(byte));
  return true;
}

std::uint8_t readInputKey(KeyQueue& queue) {
  std::uint8_t key = 0;
  if (takeQueuedKey(queue, key)) return key;
  if (queue.inputFd == STDIN_FILENO) setTerminalKeyMode(true);
  const int byte = readInputByte(queue, true);
  // The byte goes straight to the caller, so neither count changes.
  return byte < 0 ? kKeyEnter : asKey(byte);
}

void readInputLine(KeyQueue& queue) {
  // A line is typed with the terminal's own editing and echo.
  if (queue.inputFd == STDIN_FILENO) setTerminalKeyMode(false);
  // Keys already queued are the start of the line, as in a keyboard buffer.
  std::uint8_t key = 0;
  while (takeQueuedKey(queue, key)) {
    // Keys behind this Enter stay queued for later reads.
    if (key == kKeyEnter) return;
  }
  for (;;) {
    const int byte = readInputByte(queue, true);
    if (byte < 0 || byte == kLineFeed || byte == kKeyEnter) return;
  }
}

}  // namespace platform
