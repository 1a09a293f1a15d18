#pragma once
// A terminal emulator (libvterm) drawing into one page of the video memory: what a host
// program in a pseudo-terminal prints ends up in the page as the text mode can show it.
//
// The emulator starts from the page's cells and cursor, so the program's output continues
// where the page left off. Colours become the nearest of the 16 text colours (the background
// only has 8: bright backgrounds lose their brightness, the attribute's top bit is blink);
// characters that code page 437 lacks become a near substitute or '?'.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace machine {

class VideoMemory;

// The text colour (0-15, the PC's order: 1 blue, 4 red) nearest to an RGB colour.
std::uint8_t NearestTextColour(int red, int green, int blue, bool darkOnly = false);
// The code page 437 code that shows `c`, or a near substitute (dashes, quotes, arrows, boxes,
// accented letters), or '?'.
std::uint8_t Cp437Substitute(char32_t c);

class PtyScreen {
 public:
  // Takes the mode's rows of `page` as they are now.
  PtyScreen(VideoMemory& video, int page);
  ~PtyScreen();
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  int Rows() const { return rows_; }

  // The program's output, any number of bytes, split anywhere.
  void Feed(std::string_view bytes);
  // Writes the cells changed since the last call into the page and moves the page's cursor to
  // the emulator's. True when anything was written.
  bool Flush();
  // What the emulator answers the program (device attributes, cursor reports); taken once.
  std::string TakeReplies();
  // The cursor's visibility the program asked for, when it asked.
  std::optional<bool> CursorVisible() const { return cursorVisible_; }

 private:
  friend struct PtyScreenCallbacks;
  void Replay();
  void Damage(int top, int bottom, int left, int right);

  VideoMemory& video_;
  int page_;
  int rows_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  std::string replies_;
  std::optional<bool> cursorVisible_;
  // The damaged rectangle since the last Flush; empty when top >= bottom.
  int damageTop_ = 0, damageBottom_ = 0, damageLeft_ = 0, damageRight_ = 0;
  bool cursorMoved_ = false;
};

}  // namespace machine
