// framlet's input list: the frame names in animation order.
#pragma once

#include <string>

namespace flc {

// Appends "." + extension when the last path component (after the last '\'
// or '/') holds no '.'; "frame." counts as having one.
void AddDefaultExtension(std::string& name, const char* extension);

}  // namespace flc
