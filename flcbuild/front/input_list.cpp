#include "flcbuild/front/input_list.h"

namespace flc {

void AddDefaultExtension(std::string& name, const char* extension) {
  const auto dot = name.find_last_of('.');
  const auto separator = name.find_last_of("\\/");
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) {
    name += '.';
    name += extension;
  }
}

}  // namespace flc
