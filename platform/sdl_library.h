// The SDL functions the window uses, taken from the shared library at run
// time.  Linking it would load it, and the fifty-odd sound, X and Wayland
// libraries it needs, on every run, batch runs with no display included; so
// it is opened only once a window is actually wanted.
#pragma once

#include <SDL.h>

#include <string>

struct SDL_SysWMinfo;

namespace platform {

// Every entry is resolved by its SDL name; the pointer types come from the
// headers, so a prototype that changes is a compile error, not a bad call.
// clang-format off
#define SUITE_SDL_FUNCTIONS(X) \
  X(Init) X(Quit) X(GetError) X(GetCurrentVideoDriver) X(GetDesktopDisplayMode) \
  X(SetHint) X(CreateWindow) X(DestroyWindow) X(GetWindowSize) X(SetWindowSize) \
  X(GetWindowFlags) X(GetWindowPosition) X(CreateRenderer) X(DestroyRenderer) \
  X(RenderSetLogicalSize) X(RenderSetIntegerScale) X(SetRenderDrawColor) X(RenderClear) \
  X(RenderCopy) X(RenderPresent) X(CreateTexture) X(DestroyTexture) X(UpdateTexture) \
  X(ShowCursor) X(StartTextInput) X(PollEvent) X(GetTicks64) X(SetWindowMinimumSize) \
  X(SetWindowTitle) X(SetWindowFullscreen)
// clang-format on

struct SdlLibrary {
  void* handle = nullptr;
// The name is pasted into a declaration: it cannot be parenthesised.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define SUITE_SDL_ENTRY(name) decltype(&::SDL_##name) name = nullptr;
  SUITE_SDL_FUNCTIONS(SUITE_SDL_ENTRY)
#undef SUITE_SDL_ENTRY
  // Declared by SDL_syswm.h, which brings the X headers and their macros with
  // it: only the display's source includes that.
  SDL_bool (*GetWindowWMInfo)(SDL_Window*, SDL_SysWMinfo*) = nullptr;
};

// Opens the library `file` and resolves every entry.  False, with the
// loader's reason in `why`, when it is missing or lacks one of them; the
// table is then left empty.
bool loadSdlLibrary(SdlLibrary& sdl, const char* file, std::string& why);

}  // namespace platform
