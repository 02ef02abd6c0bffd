// List files and wildcard patterns from anywhere: the first half of the bytes
// is matched as a pattern against the second, and the whole is read as a
// list file whose words are expanded against the current folder.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "framlet/app/input_list.h"
#include "framlet/core/tracked.h"
#include "fuzz/engine_signals.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string pattern = bytes.substr(0, size / 2);
  const std::string name = bytes.substr(size / 2);
  if (flc::MatchWildcard(pattern, name) != flc::MatchWildcard(pattern, name)) __builtin_trap();
  if (!flc::MatchWildcard("*", name)) __builtin_trap();

  static const std::string path = "/tmp/fuzz-list-" + std::to_string(::getpid()) + ".lst";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  // Nested lists stay on this one file: a word naming a device that never
  // ends would only stall the fuzzer.
  for (const char c : bytes) std::fputc(c == '@' ? '_' : c, file);
  std::fclose(file);
  flc::InputList list;
  flc::AddInputFiles(list, "@" + path, "gif");
  if (list.input_files.size() > flc::kMaxInputFiles) __builtin_trap();
  flc::TrackedCloseAll();
  flc::TrackedFreeAll();
  return 0;
}
