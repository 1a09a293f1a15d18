#pragma once
// Draws the shown video page into a real terminal at its top-left corner. The display keeps a
// shadow of what the terminal shows and writes only the cells that changed, each frame inside
// synchronized-output brackets, with as few colour changes and cursor moves as it can.
// It never switches to the alternate screen: the last screen stays in the terminal when a
// process ends.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "machine/video/VideoMemory.h"

namespace machine {

class Display {
 public:
  // `trueColor`: the exact VGA palette as 24-bit colours; otherwise the 16 ANSI colours.
  explicit Display(bool trueColor);

  // True when COLORTERM is "truecolor" or "24bit".
  static bool TrueColorFromEnvironment();

  // The bytes that bring the terminal up to date with the shown page, or "" when nothing
  // changed. `mousePointerCell` (row, column, 0-based) is drawn with its colours swapped.
  std::string Render(const VideoMemory& video,
                     std::optional<std::pair<int, int>> mousePointerCell = std::nullopt);

  // The next Render repaints every cell (the terminal was disturbed: a resize, another
  // process drew).
  void Invalidate();

  // The terminal's size. While it is smaller than 80 x the mode's rows, Render shows a one-line
  // notice instead of the page (and asks the terminal to grow); the page is repainted whole as
  // soon as it fits. A size of zero means unknown and is taken to fit.
  void SetTerminalSize(int cols, int rows);

  // Sent when the machine takes the terminal: the keyboard modes (modifyOtherKeys level 2,
  // kitty flags 1 pushed) and a cleared screen.
  std::string StartSequence();
  // Sent by a program that resumes the machine of the process that started it: the keyboard
  // modes again, and a full repaint next, but no clearing (the terminal shows the screen).
  std::string ResumeSequence();
  // Sent by such a program when it hands the terminal back to that process: the modes it set
  // undone, the cursor left where it is.
  static std::string HandOverSequence();

  // Sent when the machine gives the terminal back: keyboard and mouse modes off, colours and
  // cursor to the terminal's defaults, and the cursor at column 1 of the row below the lower
  // of the last non-blank row of the shown page and the DOS cursor's row, so that a host
  // shell's prompt comes below the DOS screen. When that row lies below the terminal, the
  // cursor goes to the last row and a line feed makes room. Does not change the display's
  // state.
  std::string RestoreSequence(const VideoMemory& video) const;

  static std::string MouseReportingOn();
  static std::string MouseReportingOff();

  // The notice shown while the terminal is too small.
  static std::string SmallTerminalNotice(int neededRows, int cols, int rows);

 private:
  // A cell as the terminal shows it: the glyph and the colours after the pointer's swap, so
  // a background can be 8-15.
  struct Shown {
    std::uint8_t ch = 0;
    std::uint8_t fg = 0;
    std::uint8_t bg = 0;
    bool blink = false;
    bool valid = false;
    bool operator==(const Shown&) const = default;
  };
  struct Style {
    std::uint8_t fg = 0;
    std::uint8_t bg = 0;
    bool blink = false;
    bool operator==(const Style&) const = default;
  };

  bool Fits(int modeRows) const;
  void MoveTo(std::string& out, int row, int col);
  void SetStyle(std::string& out, Style style);
  void AppendColor(std::string& out, std::uint8_t color, bool background) const;
  void AppendGlyph(std::string& out, std::uint8_t ch);
  std::string RenderNotice(int modeRows);
  void RenderCursor(std::string& out, const VideoMemory& video);
  void ForgetTerminal();

  bool trueColor_;
  int termCols_ = 0;
  int termRows_ = 0;
  bool sizeChanged_ = false;
  // The notice now on the terminal, "" when the page is shown.
  std::string noticeShown_;
  std::array<Shown, VideoMemory::Columns * VideoMemory::MaxRows> shadow_{};
  int shadowRows_ = 0;
  // What the terminal's state is known to be; nullopt (or -1) means unknown.
  std::optional<Style> style_;
  int row_ = -1;
  int col_ = -1;
  std::optional<bool> cursorVisible_;
  int cursorShape_ = -1;
  // The last frame's inputs, to return at once when nothing changed.
  std::uint64_t lastVersion_ = 0;
  std::optional<std::pair<int, int>> lastPointer_;
  bool lastValid_ = false;
};

}  // namespace machine
