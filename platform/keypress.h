// framlet's "Press return..." waits: one key, no echo.
#pragma once

namespace platform {

// Reads one key from a terminal without echo.  When standard input is not a
// terminal nobody can press a key, so it returns at once.
void waitForKeyNoEcho();

}  // namespace platform
