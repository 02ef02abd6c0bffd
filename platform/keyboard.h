// valdor's keyboard: one queue of key codes (Enter 13, Esc 27, printable
// characters, an extended key as 0 and then its scan code).  Keys of the
// window are pushed by the event pump; with no window they come from
// standard input, byte by byte.  Every wait here ends:
// once standard input has ended, is closed or was never open, it answers
// Enter, so a run with no hand on the keyboard goes through.
#pragma once

#include <cstdint>
#include <deque>

namespace platform {

constexpr std::uint8_t kKeyEnter = 13;
constexpr std::uint8_t kKeyEsc = 27;
constexpr std::uint8_t kKeyExtended = 0;

struct KeyQueue {
  std::deque<std::uint8_t> keys;
  // Ctrl with a letter, which the key codes above cannot tell apart from
  // the control codes (Ctrl+M is Enter): kept apart, for the screens that ask
  // for them, each with the count of codes queued before it so that it is
  // taken only after them.  A lower-case letter is Ctrl+letter, an
  // upper-case one Ctrl+Shift+letter.
  struct ControlKey {
    char letter;
    std::uint64_t after;
  };
  std::deque<ControlKey> controlKeys;
  std::uint64_t codesQueued = 0;
  std::uint64_t codesTaken = 0;
  int inputFd = 0;          // standard input; tests give -1 (not open)
  bool inputEnded = false;  // set once a read finds the end or an error
};

void pushKey(KeyQueue& queue, std::uint8_t code);
void pushExtendedKey(KeyQueue& queue, std::uint8_t scanCode);

// Ctrl+`letter` (upper case: with Shift) as it arrives, and the oldest one
// taken once every code queued before it has been; false when none is due.
void pushControlKey(KeyQueue& queue, char letter);
bool takeControlKey(KeyQueue& queue, char& letter);

// Takes the oldest queued key; false when the queue is empty.
bool takeQueuedKey(KeyQueue& queue, std::uint8_t& key);

// Standard input as the keyboard.  inputKeyWaiting looks without waiting: a
// byte that has arrived is moved into the queue; an ended input counts as a
// waiting Enter.  readInputKey waits for one key (10 from a terminal or a
// file is Enter, 13).  readInputLine reads and throws away one line.
bool inputKeyWaiting(KeyQueue& queue);
std::uint8_t readInputKey(KeyQueue& queue);
void readInputLine(KeyQueue& queue);

}  // namespace platform
