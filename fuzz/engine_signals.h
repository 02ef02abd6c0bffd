// Included by every target: libFuzzer owns the signals (its -timeout alarm
// comes every few seconds, its crash handlers write the reproducer), so the
// programs' ending cleanups must not take them over: run from the alarm,
// they would remove a save in progress and end every later one.
#pragma once

#include "platform/termination.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  platform::leaveSignalsToHost();
  return 0;
}
