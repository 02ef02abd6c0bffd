#include "platform/display.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/console.h"
#include "platform/termination.h"

#ifdef SUITE_HAVE_SDL2
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

constexpr std::uint64_t kPresentIntervalMs = 1000 / 60;
// Room left on the desktop for a title bar and a panel when picking the scale.
constexpr int kDesktopMargin = 64;

int rowsOfMode(int vbeMode) { return vbeMode == kMode640x480 ? kEditingRows480 : kEditingRows400; }

void applyEvent(Display& display, PointerInput& pointer, KeyQueue& keys, const InputEvent& event) {
  switch (event.kind) {
    case InputKind::kMove:
      pointerMovedTo(pointer, event.x, event.y);
      break;
    case InputKind::kPress:
      pointerLeftButton(pointer, true);
      break;
    case InputKind::kRelease:
      pointerLeftButton(pointer, false);
      break;
    case InputKind::kKey:
      pushKey(keys, event.key);
      break;
    case InputKind::kExtendedKey:
      pushExtendedKey(keys, event.key);
      break;
    case InputKind::kControlKey:
      pushControlKey(keys, static_cast<char>(event.key));
      break;
    case InputKind::kWheel:
      pointerWheel(pointer, event.y);
      break;
    case InputKind::kQuit:
      // Closing the window is leaving, the way Esc leaves the editing screen.
      display.window.closeRequested = true;
      pushKey(keys, kKeyEsc);
      break;
  }
}

#ifdef SUITE_HAVE_SDL2

// `what` is the cause as the user should read it, `why` the detail behind it.
void sayNoWindow(Display& display, const char* why, const char* what = "no display") {
  if (display.window.noticeGiven) return;
  display.window.noticeGiven = true;
  std::fprintf(stderr, "valdor: %s (%s), running without a window\n", what, why);
  std::fflush(stderr);
}

// The X library ends the process with exit(1) when its connection breaks,
// and the exit handlers then ask the dead connection to close the window,
// which never returns.  Ending here instead, with the cleanups every ending
// gets, makes a lost display end the run as closing the window does.
int onDisplayLost(void*) {
  static const char kMessage[] = "valdor: the display has gone away\n";
  std::fflush(stdout);
  (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  endAfterCleanups(1);
}

// The window valdor shows, and the error handler that was there before ours.
Window watchedWindow = 0;
XErrorHandler previousErrorHandler = nullptr;

// Another client can destroy the window (a window manager's kill, a script):
// the next request that names it fails, and the X library's own handler
// prints the raw protocol error and exits.  A window that is gone ends the
// run as a lost display does; any other error keeps its usual handling.
int onDisplayError(::Display* display, XErrorEvent* error) {
  const bool windowGone = error->resourceid == watchedWindow &&
                          (error->error_code == BadWindow || error->error_code == BadDrawable);
  if (windowGone) {
    static const char kMessage[] = "valdor: the window has gone away\n";
    std::fflush(stdout);
    (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    endAfterCleanups(1);
  }
  return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

// The library is the one SDL has already loaded; valdor links nothing of X.
void watchForLostDisplay(DisplayWindow& w) {
  // A server that has gone makes the next write to its socket raise SIGPIPE,
  // which would end the run by the signal before the library could report
  // the lost connection; ignored, the write fails and the handler below ends
  // the run as a lost display does.
  ::signal(SIGPIPE, SIG_IGN);
  using IoErrorHandler = int (*)(void*);
  using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
  using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
  void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!x11) return;
  if (auto set = reinterpret_cast<SetIoErrorHandler>(::dlsym(x11, "XSetIOErrorHandler")))
    set(onDisplayLost);
  SDL_SysWMinfo info{};
  SDL_VERSION(&info.version);
  if (!w.sdl.GetWindowWMInfo(w.window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  watchedWindow = info.info.x11.window;
  if (auto set = reinterpret_cast<SetErrorHandler>(::dlsym(x11, "XSetErrorHandler"))) {
    const XErrorHandler previous = set(onDisplayError);
    if (previous != onDisplayError) previousErrorHandler = previous;
  }
}

// Smaller than the picture once over, the window would crop the screen.
void keepWindowLargeEnough(Display& display) {
  DisplayWindow& w = display.window;
  w.sdl.SetWindowMinimumSize(w.window, kEditingWidth, display.editingRows);
  int width = 0, height = 0;
  w.sdl.GetWindowSize(w.window, &width, &height);
  // Without a window manager nothing holds the window to its minimum size.
  if (width < kEditingWidth || height < display.editingRows)
    w.sdl.SetWindowSize(w.window, std::max(width, kEditingWidth),
                        std::max(height, display.editingRows));
}

int scaleForDesktop(const SdlLibrary& sdl, int rows) {
  SDL_DisplayMode desktop{};
  if (sdl.GetDesktopDisplayMode(0, &desktop) != 0) return 1;
  const int byWidth = desktop.w / kEditingWidth;
  const int byHeight = (desktop.h - kDesktopMargin) / rows;
  return std::max(1, std::min(byWidth, byHeight));
}

void setLogicalSize(Display& display) {
  DisplayWindow& w = display.window;
  if (!w.open) return;
  if (display.mode == ScreenMode::kCalc) {
    w.sdl.RenderSetLogicalSize(w.renderer, kCalcWidth, kCalcHeight);
  } else {
    if (display.mode == ScreenMode::kEditing) {
      // 640 × 480 needs a taller window than 640 × 400 at the same scale.
      // A window the user has sized, maximised or made fullscreen keeps its
      // size: the renderer scales into it by a whole factor, centred on black.
      w.scale = scaleForDesktop(w.sdl, display.editingRows);
      int width = 0, height = 0;
      w.sdl.GetWindowSize(w.window, &width, &height);
      // Once sized by the user, always: the next screen must not undo it.
      w.sizedByUser = w.sizedByUser ||
                      ((width != w.chosenWidth || height != w.chosenHeight) && w.chosenWidth != 0);
      const bool userSized = w.sizedByUser;
      const bool managed =
          (w.sdl.GetWindowFlags(w.window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) != 0;
      w.chosenWidth = kEditingWidth * w.scale;
      w.chosenHeight = display.editingRows * w.scale;
      if (userSized || managed) {
        w.chosenWidth = width;
        w.chosenHeight = height;
      } else if (width != w.chosenWidth || height != w.chosenHeight) {
        w.sdl.SetWindowSize(w.window, w.chosenWidth, w.chosenHeight);
      }
    }
    w.sdl.RenderSetLogicalSize(w.renderer, kEditingWidth, display.editingRows);
  }
  keepWindowLargeEnough(display);
}

void openWindow(Display& display) {
  DisplayWindow& w = display.window;
  if (w.tried || !display.windowWanted) return;
  w.tried = true;
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
      !std::getenv("SDL_VIDEODRIVER")) {
    // SDL would only probe (and complain on standard error) before falling
    // back to its offscreen driver.
    sayNoWindow(display, "DISPLAY and WAYLAND_DISPLAY are not set");
    return;
  }
  std::string why;
  if (!loadSdlLibrary(w.sdl, kSdlLibraryFile, why)) {
    // A machine without SDL's run-time library is a machine without a
    // display as far as valdor is concerned.
    sayNoWindow(display, why.c_str(), "SDL2 cannot be loaded");
    return;
  }
  // SDL would turn SIGINT and SIGTERM into a quit event that only the
  // editing screen reads; they end the program as they end any other.
  w.sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (w.sdl.Init(SDL_INIT_VIDEO) != 0) {
    // The variable was set, so the user expects that display: name it.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string what = "no display";
    if (x11 && *x11)
      what = std::string("cannot open display ") + x11;
    else if (wayland && *wayland)
      what = std::string("cannot open Wayland display ") + wayland;
    sayNoWindow(display, w.sdl.GetError(), what.c_str());
    return;
  }
  w.sdlStarted = true;
  const char* driver = w.sdl.GetCurrentVideoDriver();
  // Debian's SDL quietly picks these when neither DISPLAY nor WAYLAND_DISPLAY
  // is set: nothing would ever be seen, so there is no window at all.
  if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
    w.sdl.Quit();
    w.sdlStarted = false;
    sayNoWindow(display, driver ? driver : "no video driver");
    return;
  }
  const bool x11 = std::strcmp(driver, "x11") == 0;
  w.sdl.SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  w.scale = scaleForDesktop(w.sdl, display.editingRows);
  w.window = w.sdl.CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                kEditingWidth * w.scale, display.editingRows * w.scale,
                                SDL_WINDOW_RESIZABLE);
  w.chosenWidth = kEditingWidth * w.scale;
  w.chosenHeight = display.editingRows * w.scale;
  if (w.window) w.renderer = w.sdl.CreateRenderer(w.window, -1, 0);
  if (w.renderer) {
    w.editingTexture =
        w.sdl.CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                            kEditingWidth, kVideoMemoryRows);
    w.calcTexture = w.sdl.CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, kCalcWidth, kCalcHeight);
  }
  if (!w.editingTexture || !w.calcTexture) {
    sayNoWindow(display, w.sdl.GetError());
    closeDisplay(display);
    return;
  }
  w.open = true;
  if (x11) watchForLostDisplay(w);
  keepWindowLargeEnough(display);
  w.sdl.RenderSetIntegerScale(w.renderer, SDL_TRUE);
  // The program draws its own arrow in the framebuffer.
  w.sdl.ShowCursor(SDL_DISABLE);
  w.sdl.StartTextInput();
  w.rgb.resize(kEditingWidth * kVideoMemoryRows);
}

// Extended keys: the scan codes that follow the 0.
struct ExtendedKey {
  SDL_Keycode sdl;
  std::uint8_t scan;
};
constexpr ExtendedKey kExtendedKeys[] = {
    {SDLK_F1, 59},   {SDLK_F2, 60},   {SDLK_F3, 61},       {SDLK_F4, 62},     {SDLK_F5, 63},
    {SDLK_F6, 64},   {SDLK_F7, 65},   {SDLK_F8, 66},       {SDLK_F9, 67},     {SDLK_F10, 68},
    {SDLK_HOME, 71}, {SDLK_UP, 72},   {SDLK_PAGEUP, 73},   {SDLK_LEFT, 75},   {SDLK_RIGHT, 77},
    {SDLK_END, 79},  {SDLK_DOWN, 80}, {SDLK_PAGEDOWN, 81}, {SDLK_INSERT, 82}, {SDLK_DELETE, 83},
    {SDLK_F11, 133}, {SDLK_F12, 134},
};

bool translateKey(const SDL_KeyboardEvent& key, InputEvent& out) {
  const SDL_Keycode sym = key.keysym.sym;
  if ((key.keysym.mod & KMOD_CTRL) != 0 && sym >= SDLK_a && sym <= SDLK_z) {
    const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
    const int letter = (shift ? 'A' : 'a') + (sym - SDLK_a);
    out = {InputKind::kControlKey, 0, 0, static_cast<std::uint8_t>(letter)};
    return true;
  }
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      out = {InputKind::kKey, 0, 0, kKeyEnter};
      return true;
    case SDLK_ESCAPE:
      out = {InputKind::kKey, 0, 0, kKeyEsc};
      return true;
    case SDLK_BACKSPACE:
      out = {InputKind::kKey, 0, 0, 8};
      return true;
    case SDLK_TAB:
      out = {InputKind::kKey, 0, 0, 9};
      return true;
    default:
      break;
  }
  for (const ExtendedKey& e : kExtendedKeys) {
    if (e.sdl != key.keysym.sym) continue;
    out = {InputKind::kExtendedKey, 0, 0, e.scan};
    return true;
  }
  return false;
}

// SDL maps window coordinates through the logical size for mouse events.
bool translateEvent(const Display& display, const SDL_Event& e, InputEvent& out,
                    InputEvent& moveFirst, bool& hasMoveFirst, bool& repeating) {
  hasMoveFirst = false;
  const bool pointerScreen = display.mode == ScreenMode::kEditing;
  switch (e.type) {
    case SDL_MOUSEMOTION:
      if (!pointerScreen) return false;
      out = {InputKind::kMove, e.motion.x, e.motion.y, 0};
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (!pointerScreen || e.button.button != SDL_BUTTON_LEFT) return false;
      moveFirst = {InputKind::kMove, e.button.x, e.button.y, 0};
      hasMoveFirst = true;
      out = {e.type == SDL_MOUSEBUTTONDOWN ? InputKind::kPress : InputKind::kRelease, 0, 0, 0};
      return true;
    case SDL_MOUSEWHEEL: {
      if (!pointerScreen || e.wheel.y == 0) return false;
      // SDL counts away from the user as positive, unless the system flips it.
      const int towardsUser = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? e.wheel.y : -e.wheel.y;
      out = {InputKind::kWheel, 0, towardsUser, 0};
      return true;
    }
    case SDL_KEYDOWN:
      // A held key is one key: its repeats would answer the next screens too
      // (a held Enter on the title screen skipped the editing screen).
      repeating = e.key.repeat != 0;
      if (repeating || !translateKey(e.key, out)) return false;
      // Ctrl+Shift+letter may still come with the letter's text: it belongs
      // to the Ctrl key, as a repeat's text does to its key, and must not
      // reach the screen as a key of its own.
      repeating = out.kind == InputKind::kControlKey;
      return true;
    case SDL_TEXTINPUT: {
      // The text of a repeat follows the repeated key press.
      if (repeating) return false;
      const auto c = static_cast<unsigned char>(e.text.text[0]);
      if (c < 32 || c > 126 || e.text.text[1] != 0) return false;
      out = {InputKind::kKey, 0, 0, c};
      return true;
    }
    case SDL_QUIT:
      out = {InputKind::kQuit, 0, 0, 0};
      return true;
    default:
      return false;
  }
}

// Compares the current screen with the one last shown and keeps it as shown.
bool screenUnchanged(Display& display) {
  std::vector<std::uint8_t>& shown = display.window.shown;
  const std::uint8_t* pixels = nullptr;
  std::size_t count = 0;
  if (display.mode == ScreenMode::kEditing) {
    pixels = display.videoMemory.data();
    count = static_cast<std::size_t>(kEditingWidth) * display.editingRows;
  } else if (display.mode == ScreenMode::kCalc) {
    pixels = display.calcMemory.data();
    count = kCalcBytes;
  }
  const std::size_t size = 1 + kPaletteBytes + count;
  const auto mode = static_cast<std::uint8_t>(display.mode);
  if (shown.size() == size && shown[0] == mode &&
      std::memcmp(shown.data() + 1, display.palette.data(), kPaletteBytes) == 0 &&
      (count == 0 || std::memcmp(shown.data() + 1 + kPaletteBytes, pixels, count) == 0))
    return true;
  shown.resize(size);
  shown[0] = mode;
  std::memcpy(shown.data() + 1, display.palette.data(), kPaletteBytes);
  if (count != 0) std::memcpy(shown.data() + 1 + kPaletteBytes, pixels, count);
  return false;
}

void overlayLayer(DisplayWindow& w, const ColourLayer& layer, const std::uint8_t* pixels) {
  for (int row = 0; row < layer.height; ++row) {
    const int y = layer.y + row;
    if (y < 0 || y >= kVideoMemoryRows) continue;
    for (int column = 0; column < layer.width; ++column) {
      const int x = layer.x + column;
      if (x < 0 || x >= kEditingWidth) continue;
      const int at = y * kEditingWidth + x;
      if (pixels[at] < layer.firstIndex || pixels[at] > layer.lastIndex) continue;
      const std::uint8_t* c = layer.rgb.data() + 3 * (row * layer.width + column);
      w.rgb[at] = 0xFF000000u | (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2];
    }
  }
}

void uploadIndexed(DisplayWindow& w, SDL_Texture* texture, const std::uint8_t* pixels, int width,
                   int rows, const std::array<std::uint8_t, kPaletteBytes>& palette,
                   const ColourLayer* layer = nullptr) {
  std::uint32_t lut[kPaletteEntries];
  for (int i = 0; i < kPaletteEntries; ++i) {
    lut[i] = 0xFF000000u | (std::uint32_t{sixToEightBits(palette[3 * i])} << 16) |
             (std::uint32_t{sixToEightBits(palette[3 * i + 1])} << 8) |
             sixToEightBits(palette[3 * i + 2]);
  }
  const int count = width * rows;
  for (int i = 0; i < count; ++i) w.rgb[i] = lut[pixels[i]];
  if (layer && layer->active) overlayLayer(w, *layer, pixels);
  SDL_Rect area{0, 0, width, rows};
  w.sdl.UpdateTexture(texture, &area, w.rgb.data(), width * 4);
}

#endif  // SUITE_HAVE_SDL2

}  // namespace

bool displayModeOffered(const Display& display, int vbeMode) {
  if (!display.vesaPresent) return false;
  if (vbeMode == kMode640x400) return !display.refuse640x400;
  if (vbeMode == kMode640x480) return !display.refuse640x480;
  return false;
}

bool setEditingScreen(Display& display, int vbeMode) {
  if (!displayModeOffered(display, vbeMode)) return false;
  display.mode = ScreenMode::kEditing;
  display.editingRows = rowsOfMode(vbeMode);
  std::fill(display.videoMemory.begin(), display.videoMemory.end(), std::uint8_t{0});
#ifdef SUITE_HAVE_SDL2
  openWindow(display);
  setLogicalSize(display);
#endif
  presentDisplay(display, true);
  return true;
}

void setCalcScreen(Display& display) {
  display.mode = ScreenMode::kCalc;
  std::fill(display.calcMemory.begin(), display.calcMemory.end(), std::uint8_t{0});
#ifdef SUITE_HAVE_SDL2
  setLogicalSize(display);
#endif
  presentDisplay(display, true);
}

void setTextScreen(Display& display) {
  display.mode = ScreenMode::kText;
  clearTextScreen();
  presentDisplay(display, true);
}

void loadPalette(Display& display, const std::uint8_t* palette768) {
  for (int i = 0; i < kPaletteBytes; ++i) display.palette[i] = palette768[i] & 0x3F;
}

void pumpEvents(Display& display, PointerInput& pointer, KeyQueue& keys) {
  if (!display.script.empty()) {
    const InputEvent event = display.script.front();
    display.script.pop_front();
    applyEvent(display, pointer, keys, event);
  }
#ifdef SUITE_HAVE_SDL2
  if (!display.window.open) return;
  SDL_Event e;
  while (display.window.sdl.PollEvent(&e)) {
    // Uncovered or resized, the window must be drawn again even if nothing changed.
    if (e.type == SDL_WINDOWEVENT) {
      display.window.shown.clear();
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) keepWindowLargeEnough(display);
    }
    InputEvent event{}, moveFirst{};
    bool hasMoveFirst = false;
    if (!translateEvent(display, e, event, moveFirst, hasMoveFirst, display.window.keyRepeating))
      continue;
    if (hasMoveFirst) applyEvent(display, pointer, keys, moveFirst);
    applyEvent(display, pointer, keys, event);
  }
  presentDisplay(display, false);
#endif
}

void presentDisplay(Display& display, bool force) {
#ifdef SUITE_HAVE_SDL2
  DisplayWindow& w = display.window;
  if (!w.open) return;
  const std::uint64_t now = w.sdl.GetTicks64();
  if (!force && now - w.lastPresentMs < kPresentIntervalMs) return;
  w.lastPresentMs = now;
  const bool unchanged = screenUnchanged(display);  // also records a forced present
  if (!force && unchanged) return;
  w.sdl.SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  w.sdl.RenderClear(w.renderer);
  if (display.mode == ScreenMode::kEditing) {
    uploadIndexed(w, w.editingTexture, display.videoMemory.data(), kEditingWidth,
                  display.editingRows, display.palette, &display.colourLayer);
    SDL_Rect area{0, 0, kEditingWidth, display.editingRows};
    w.sdl.RenderCopy(w.renderer, w.editingTexture, &area, &area);
  } else if (display.mode == ScreenMode::kCalc) {
    uploadIndexed(w, w.calcTexture, display.calcMemory.data(), kCalcWidth, kCalcHeight,
                  display.palette);
    w.sdl.RenderCopy(w.renderer, w.calcTexture, nullptr, nullptr);
  }
  w.sdl.RenderPresent(w.renderer);
#else
  (void)display;
  (void)force;
#endif
}

bool windowIsOpen(const Display& display) { return display.window.open; }

void setColourLayer(Display& display, ColourLayer layer) {
  display.colourLayer = std::move(layer);
  display.colourLayer.active = true;
  display.window.shown.clear();
}

void clearColourLayer(Display& display) {
  display.colourLayer.active = false;
  display.window.shown.clear();
}

void shownColour(const Display& display, int x, int y, std::uint8_t rgb[3]) {
  const std::uint8_t index = display.videoMemory[static_cast<std::size_t>(y) * kEditingWidth + x];
  const ColourLayer& layer = display.colourLayer;
  const int column = x - layer.x, row = y - layer.y;
  if (layer.active && column >= 0 && column < layer.width && row >= 0 && row < layer.height &&
      index >= layer.firstIndex && index <= layer.lastIndex) {
    const std::uint8_t* c = layer.rgb.data() + 3 * (row * layer.width + column);
    for (int i = 0; i < 3; ++i) rgb[i] = c[i];
    return;
  }
  for (int i = 0; i < 3; ++i) rgb[i] = sixToEightBits(display.palette[3 * index + i]);
}

void setWindowTitle(Display& display, const char* title) {
#ifdef SUITE_HAVE_SDL2
  if (display.window.open) display.window.sdl.SetWindowTitle(display.window.window, title);
#else
  (void)display;
  (void)title;
#endif
}

void toggleFullscreen(Display& display) {
#ifdef SUITE_HAVE_SDL2
  DisplayWindow& w = display.window;
  if (!w.open) return;
  const bool full = (w.sdl.GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN) != 0;
  w.sdl.SetWindowFullscreen(w.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  w.shown.clear();
#else
  (void)display;
#endif
}

bool windowPlacement(const Display& display, int& x, int& y, int& width, int& height) {
#ifdef SUITE_HAVE_SDL2
  if (!display.window.open) return false;
  display.window.sdl.GetWindowPosition(display.window.window, &x, &y);
  display.window.sdl.GetWindowSize(display.window.window, &width, &height);
  return true;
#else
  (void)display;
  x = y = width = height = 0;
  return false;
#endif
}

void closeDisplay(Display& display) {
#ifdef SUITE_HAVE_SDL2
  DisplayWindow& w = display.window;
  // Our own closing is no window lost to another client.
  watchedWindow = 0;
  if (w.calcTexture) w.sdl.DestroyTexture(w.calcTexture);
  if (w.editingTexture) w.sdl.DestroyTexture(w.editingTexture);
  if (w.renderer) w.sdl.DestroyRenderer(w.renderer);
  if (w.window) w.sdl.DestroyWindow(w.window);
  if (w.sdlStarted) w.sdl.Quit();
  w.sdlStarted = false;
  w.calcTexture = w.editingTexture = nullptr;
  w.renderer = nullptr;
  w.window = nullptr;
  w.open = false;
#else
  (void)display;
#endif
}

}  // namespace platform
