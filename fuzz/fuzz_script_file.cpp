// Script files from anywhere: the reader takes any bytes and ends either
// normally or with a fatal message, never by reading or writing outside its
// buffers.  The stop a fatal error throws is caught, so the run goes on.
#include <cstdint>
#include <cstdio>
#include <string>

#include "framlet/app/input_list.h"
#include "framlet/app/run_settings.h"
#include "framlet/app/script_file.h"
#include "framlet/core/tracked.h"
#include "fuzz/engine_signals.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A list file could name a device that never ends: keep the fuzzer to the
  // script itself.
  if (size == 0) return 0;  // a stream in memory needs a byte
  std::string text(reinterpret_cast<const char*>(data), size);
  for (char& c : text) {
    if (c == '@') c = '_';
  }
  std::FILE* file = ::fmemopen(text.data(), text.size(), "r");
  if (!file) return 0;

  flc::RunSettings settings;
  flc::InputList inputs;
  try {
    flc::ReadScriptFrom(settings, inputs, file);
  } catch (const flc::FatalStop&) {
  }
  std::fclose(file);
  if (settings.text_items.size() > static_cast<std::size_t>(flc::kMaxTextItems)) __builtin_trap();
  flc::TrackedCloseAll();
  flc::TrackedFreeAll();
  return 0;
}
