// valdor's screens.  The editing display (640 pixels wide, 400 or 480 rows)
// and the calculation display (320 × 200) are 8-bit framebuffers in memory
// with one 256-entry palette of 6-bit values; the text screen is the
// terminal.  When a window can be opened, it shows the current framebuffer
// scaled by a whole factor, nearest neighbour, titled "VALDOR v3.0", and is
// refreshed at most 60 times a second.  Without a display (SDL's offscreen or
// dummy driver, SDL's library missing, or no window to be had) the program
// runs the same without one, having said so once on standard error.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/keyboard.h"
#include "platform/pointer.h"
#ifdef SUITE_HAVE_SDL2
#include "platform/sdl_library.h"
#endif

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform {

constexpr int kEditingWidth = 640;
constexpr int kEditingRows400 = 400;
constexpr int kEditingRows480 = 480;
// The display memory: more than the visible rows, so the pointer's save area
// below the last row has somewhere to live, as it had on the card.
constexpr int kVideoMemoryRows = 512;
constexpr int kVideoMemoryBytes = kEditingWidth * kVideoMemoryRows;
constexpr int kCalcWidth = 320;
constexpr int kCalcHeight = 200;
constexpr int kCalcBytes = kCalcWidth * kCalcHeight;
constexpr int kPaletteEntries = 256;
constexpr int kPaletteBytes = 3 * kPaletteEntries;
constexpr const char* kWindowTitle = "VALDOR v3.0";
// The SDL 2 run-time library, opened only when a window is wanted.
constexpr const char* kSdlLibraryFile = "libSDL2-2.0.so.0";

// The display modes valdor asks for and this platform draws.
constexpr int kMode640x400 = 0x100;
constexpr int kMode640x480 = 0x101;

enum class ScreenMode : std::uint8_t { kText, kEditing, kCalc };

// What a test (or the window) makes the user do.  Scripted events go through
// the same code as window events.
enum class InputKind : std::uint8_t {
  kMove,
  kPress,
  kRelease,
  kKey,
  kExtendedKey,
  kQuit,
  kControlKey,
  kWheel
};
struct InputEvent {
  InputKind kind;
  int x = 0;  // kMove: editing-display pixels
  int y = 0;  // kWheel: notches, > 0 towards the user
  // kKey: the code; kExtendedKey: the scan code; kControlKey: the letter
  // (upper case with Shift)
  std::uint8_t key = 0;
};

struct DisplayWindow {
  bool tried = false;  // opening is attempted once per run
  bool open = false;
  bool sdlStarted = false;
  bool closeRequested = false;  // the user closed the window (also sent as Esc)
  bool noticeGiven = false;
  bool keyRepeating = false;  // the last key press was a held key's repeat
#ifdef SUITE_HAVE_SDL2
  SdlLibrary sdl;
#endif
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* editingTexture = nullptr;
  SDL_Texture* calcTexture = nullptr;
  int scale = 1;
  int chosenWidth = 0;  // the size the program last gave the window
  int chosenHeight = 0;
  bool sizedByUser = false;  // the window's size differed from the one chosen
  std::uint64_t lastPresentMs = 0;
  std::vector<std::uint32_t> rgb;  // staging for one upload
  // What the window shows now (mode, palette, pixels): an unchanged screen is
  // not presented again, so a window left alone costs next to nothing.
  std::vector<std::uint8_t> shown;
};

// True colour over part of the editing display: inside the rectangle, every
// pixel whose index lies in firstIndex..lastIndex is shown in the layer's
// colour instead of its palette entry's, so what is drawn over it in other
// indices (lines, the pointer) stays as the palette shows it.  Only the
// window shows it; the framebuffer keeps its indices.
struct ColourLayer {
  bool active = false;
  int x = 0, y = 0, width = 0, height = 0;
  std::uint8_t firstIndex = 0, lastIndex = 0;
  std::vector<std::uint8_t> rgb;  // width × height × 3: red, green, blue
};

struct Display {
  ScreenMode mode = ScreenMode::kText;
  int editingRows = kEditingRows400;
  std::vector<std::uint8_t> videoMemory = std::vector<std::uint8_t>(kVideoMemoryBytes);
  std::vector<std::uint8_t> calcMemory = std::vector<std::uint8_t>(kCalcBytes);
  std::array<std::uint8_t, kPaletteBytes> palette{};

  // What the platform offers; tests take modes away to reach the fall-backs.
  bool vesaPresent = true;
  bool refuse640x400 = false;
  bool refuse640x480 = false;
  bool windowWanted = true;  // false: never try a window (unit tests)
  // False: the editing screen's pictures, text and grids are not drawn while
  // no window shows them (a batch run, where nobody can see them).  Tests
  // keep it, since they read the framebuffers.
  bool drawUnseen = true;

  std::deque<InputEvent> script;
  ColourLayer colourLayer;
  DisplayWindow window;
};

bool displayModeOffered(const Display& display, int vbeMode);

// Sets an offered editing mode: display memory cleared, the window opened on
// first use.  False (nothing changed) for a mode that is not offered.
bool setEditingScreen(Display& display, int vbeMode);
void setCalcScreen(Display& display);  // pixel memory cleared
void setTextScreen(Display& display);  // terminal cleared

// Entries are masked to the 6 bits the colour registers keep.
void loadPalette(Display& display, const std::uint8_t* palette768);

// Takes the window's events (and the next scripted event, one per call) into
// the pointer and the key queue, then refreshes the window when it is due.
void pumpEvents(Display& display, PointerInput& pointer, KeyQueue& keys);

// Shows the current screen now (`force`) or when 1/60 s has passed.
void presentDisplay(Display& display, bool force);

bool windowIsOpen(const Display& display);

// Puts `layer` over the editing display (or takes it off); the window is
// drawn again at the next present.
void setColourLayer(Display& display, ColourLayer layer);
void clearColourLayer(Display& display);

// The colour the window shows for editing-display pixel (x, y): its palette
// entry, or the colour layer's colour where the layer takes it.
void shownColour(const Display& display, int x, int y, std::uint8_t rgb[3]);

// The window's title; nothing without a window.
void setWindowTitle(Display& display, const char* title);
// Fullscreen on the desktop's mode, or back to the window.
void toggleFullscreen(Display& display);
// Where the window's inside lies on the desktop, for the real-window test.
bool windowPlacement(const Display& display, int& x, int& y, int& width, int& height);

// The 8-bit colour of a 6-bit register value, as the card's converter shows it.
constexpr std::uint8_t sixToEightBits(std::uint8_t v) {
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// Closes the window; the framebuffers stay.  Safe to call twice.
void closeDisplay(Display& display);

}  // namespace platform
