// Built only with the SDL 2 headers at hand; without them there is never a window.
#ifdef SUITE_HAVE_SDL2

#include "platform/sdl_library.h"

#include <dlfcn.h>

namespace platform {

bool loadSdlLibrary(SdlLibrary& sdl, const char* file, std::string& why) {
  if (sdl.handle) return true;
  // Everything bound now: a library that cannot be used fails here, before
  // any window exists, not at the first call that needs a missing piece.
  void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    why = ::dlerror();
    return false;
  }
  SdlLibrary loaded;
  loaded.handle = handle;
  bool complete = true;
#define SUITE_SDL_RESOLVE(name)                                                           \
  if (complete) {                                                                         \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(::dlsym(handle, "SDL_" #name)); \
    if (!loaded.name) {                                                                   \
      why = std::string(file) + " lacks SDL_" #name;                                      \
      complete = false;                                                                   \
    }                                                                                     \
  }
  SUITE_SDL_FUNCTIONS(SUITE_SDL_RESOLVE)
  SUITE_SDL_RESOLVE(GetWindowWMInfo)
#undef SUITE_SDL_RESOLVE
  if (!complete) {
    ::dlclose(handle);
    return false;
  }
  // Never closed once usable: SDL's sound and desktop libraries start threads
  // and register exit handlers, and code unloaded under them crashes at exit.
  // A fresh record opening it again only counts another reference.
  sdl = loaded;
  return true;
}

}  // namespace platform

#endif  // SUITE_HAVE_SDL2
