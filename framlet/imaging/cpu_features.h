// What the processor offers beyond the x86-64 baseline, asked once.  The
// build targets the baseline; the few loops that gain from byte shuffles
// carry their own target attribute and are chosen at run time.
#pragma once

namespace flc {

#if defined(__x86_64__)
inline bool HasByteShuffle() {
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return supported;
}
#endif

}  // namespace flc
