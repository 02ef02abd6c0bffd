/*
 * Builds a line character by character, folding CR LF as it reads.
 */
#include "platform/text_file.h"

namespace platform {

bool readTextLine(std::FILE* file, std::string& line, std::size_t maxChars) {
  line.clear();
  int c = 0;
  // Size is tested first, so a full line consumes no further character.
  while (line.size() < maxChars && (c = std::fgetc(file)) != EOF) {
    if (c == '\r') {
      const int after = std::fgetc(file);
      if (after == '\n')
        c = '\n';
      else if (after != EOF)
        std::ungetc(after, file);
    }
    line += static_cast<char>(c);
    if (c == '\n') break;
  }
  return !line.empty();
}

}  // namespace platform
