// Script files from anywhere: the reader takes any bytes and ends either
// normally or with a fatal message, never by reading or writing outside its
// buffers.  The stop a fatal error throws is caught, so the run goes on.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "flcbuild/core/tracked.h"
#include "flcbuild/front/input_list.h"
#include "flcbuild/front/run_settings.h"
#include "flcbuild/front/script_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/fuzz-script-" + std::to_string(::getpid()) + ".txt";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  for (std::size_t i = 0; i < size; ++i) {
    // A list file could name a device that never ends: keep the fuzzer to
    // the script itself.
    std::fputc(data[i] == '@' ? '_' : data[i], file);
  }
  std::fclose(file);

  flc::RunSettings settings;
  flc::InputList inputs;
  try {
    flc::ReadScript(settings, inputs, path);
  } catch (const flc::FatalStop&) {
  }
  if (settings.text_items.size() > static_cast<std::size_t>(flc::kMaxTextItems)) __builtin_trap();
  flc::TrackedCloseAll();
  flc::TrackedFreeAll();
  return 0;
}
