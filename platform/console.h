// The text screen is the terminal.
#pragma once

#include <string_view>

namespace platform {

bool stdoutIsTerminal();
bool stdinIsTerminal();

// Clears the screen, but only a terminal: a redirected output keeps its text.
void clearTextScreen();

// One line of the text screen: the text and a newline on standard output.
void writeTextLine(std::string_view text);
// A failure message of the text screen: standard error, so that a run's
// output stays apart from what went wrong.
void writeErrorLine(std::string_view text);

// Key-at-a-time input from a terminal: no echo, no line editing.  Signals
// (Ctrl-C) still work.  The first switch saves the terminal's settings and
// arranges for them to come back at exit and on every ending signal; calls on
// a standard input that is not a terminal do nothing.  Answers whether the
// terminal is now in the mode asked for.
bool setTerminalKeyMode(bool keyAtATime);

// Gives the terminal back its saved settings (safe to call at any time).
void restoreTerminal();

}  // namespace platform
