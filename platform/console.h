// The text screen is the terminal.
#pragma once

namespace platform {

bool stdoutIsTerminal();
bool stdinIsTerminal();

// Clears the screen, but only a terminal: a redirected output keeps its text.
void clearTextScreen();

}  // namespace platform
