// The run-time stop an action throws, for tests that check a stop's status
// and lines without ending the test program.
#pragma once

#include <optional>

#include "valdor/engine/runtime_stop.h"

namespace engine_fixtures {

template <typename Action>
std::optional<morph::RuntimeStop> stopOf(Action&& action) {
  try {
    action();
  } catch (const morph::RuntimeStop& stop) {
    return stop;
  }
  return std::nullopt;
}

}  // namespace engine_fixtures
