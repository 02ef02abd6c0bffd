// Reading the files the programs open in text mode (scripts, list files,
// text-item files).  The DOS C library turned every CR LF of such a file
// into LF, so files written by DOS and Windows editors read the same as
// Unix ones; here that rule lives in one place.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

// fgets for a text-mode file: up to `maxChars` characters or through the
// first line feed (kept), a CR LF pair counting as one line feed.  A lone
// CR stays a CR.  False, with `line` empty, once the file has nothing left.
bool readTextLine(std::FILE* file, std::string& line, std::size_t maxChars);

}  // namespace platform
