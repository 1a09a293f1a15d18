#pragma once
// The text-mode video adapter: 8 pages of 80 x 50 cells and the BIOS services that work on
// them (int 10h functions 02h, 03h, 01h, 05h, 06h, 07h, 08h, 09h, 0Ah, 0Eh). Rows and columns
// are 0-based here; the program's 1-based rows and columns are converted by its caller.
// Everything out of range is clipped or ignored, never undefined.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace machine {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;  // background * 16 + foreground; the top bit is blink
  bool operator==(const Cell&) const = default;
};

class VideoMemory {
 public:
  static constexpr int Columns = 80;
  static constexpr int MaxRows = 50;
  static constexpr int PageCount = 8;
  static constexpr std::uint8_t BlankAttr = 0x07;
  // The BIOS's cursor of the colour modes: scan lines 6-7 of an 8-line cell, an underline.
  static constexpr std::uint8_t DefaultCursorStart = 6;
  static constexpr std::uint8_t DefaultCursorEnd = 7;
  // Bit 5 of the start line switches the cursor off, as on the 6845 the BIOS programs.
  static constexpr std::uint8_t CursorOffBit = 0x20;

  VideoMemory() = default;

  // The mode: 25, 43 or 50 rows of 80 columns.
  int Rows() const { return rows_; }
  // Sets the mode. Returns false (and changes nothing) for any other row count. Clears the
  // shown page only, to blanks in attribute 07h, and homes that page's cursor: the other pages
  // keep what they hold, as the program keeps its output screen across a mode set. Whether the
  // terminal is big enough is the caller's decision.
  bool SetRows(int rows);

  int ShownPage() const { return shownPage_; }
  void SetShownPage(int page);
  int DrawPage() const { return drawPage_; }
  void SetDrawPage(int page);

  // Int 10h function 08h. A blank in attribute 07h outside the page.
  Cell Read(int page, int row, int col) const;
  // Function 09h: `count` cells from (row, col) onward, going on into the following rows and
  // stopping at the end of the mode's last row. The cursor does not move.
  void WriteCharAttr(int page, int row, int col, std::uint8_t ch, std::uint8_t attr, int count);
  // Function 0Ah: the same, keeping each cell's attribute.
  void WriteChar(int page, int row, int col, std::uint8_t ch, int count);
  // Function 0Eh, teletype output at the page's cursor. CR goes to column 0, LF one row down,
  // BS one column left (not past column 0), BEL only returns true so the caller can ring the
  // bell. Any other code is written at the cursor, with `attr` if given or else keeping the
  // cell's attribute, and the cursor advances; past column 79 it wraps at once to the next
  // row's column 0, as the BIOS does. Going below the mode's last row scrolls the page up one
  // row; as in the BIOS, the new bottom row is blank in the attribute of the cell the cursor
  // is on at that moment (so text keeps the colour it was written in).
  bool Teletype(int page, std::uint8_t ch, std::optional<std::uint8_t> attr = std::nullopt);
  // Functions 06h and 07h: scroll the window (inclusive corners, clipped to the mode) up or
  // down by `lines`, blanking the rows that come in with `fillAttr`. Zero lines, or more lines
  // than the window has, blanks the whole window. A window whose corners are crossed is
  // ignored.
  void ScrollUp(int page, int lines, int top, int left, int bottom, int right,
                std::uint8_t fillAttr);
  void ScrollDown(int page, int lines, int top, int left, int bottom, int right,
                  std::uint8_t fillAttr);
  // Copies a whole page, all 80 x 50 cells and its cursor position.
  void CopyPage(int src, int dst);
  // Fills a whole page (all 50 rows) with one cell; cursor unchanged.
  void FillPage(int page, Cell cell);

  // Functions 02h and 03h: the cursor of each page.
  int CursorRow(int page) const;
  int CursorCol(int page) const;
  // Clamped into the 80 x 50 page.
  void SetCursor(int page, int row, int col);

  // Function 01h: the cursor shape in scan lines (one for all pages, as on the adapter). Only
  // the low 5 bits count as a line number; bit 5 of `start` hides the cursor.
  void SetCursorShape(std::uint8_t start, std::uint8_t end);
  std::pair<std::uint8_t, std::uint8_t> CursorShape() const { return {cursorStart_, cursorEnd_}; }
  bool CursorVisible() const { return (cursorStart_ & CursorOffBit) == 0; }
  // Shows or hides the cursor through bit 5 of the start line, keeping the shape.
  void SetCursorVisible(bool visible);

  // Bumped by every call that changes anything a display could show, so a display can skip
  // its work when nothing changed.
  std::uint64_t Version() const { return version_; }

  // Dumps for tests and diagnostics: the mode's rows of a page, each row a line ending in
  // '\n'. PageText gives the glyphs as UTF-8 with trailing blanks removed; PageAttributes gives
  // each row as 80 two-digit upper-case hex attributes.
  std::string PageText(int page) const;
  std::string PageAttributes(int page) const;

 private:
  void Scroll(int page, int lines, int top, int left, int bottom, int right, std::uint8_t fillAttr,
              bool up);
  struct Page {
    std::array<Cell, Columns * MaxRows> cells{};
    int cursorRow = 0;
    int cursorCol = 0;
  };

  static bool ValidPage(int page) { return page >= 0 && page < PageCount; }
  Cell& At(int page, int row, int col) { return pages_[page].cells[row * Columns + col]; }
  const Cell& At(int page, int row, int col) const {
    return pages_[page].cells[row * Columns + col];
  }
  // The linear cell range [first, end) of a count-cell write from (row, col), clipped.
  bool WriteSpan(int page, int row, int col, int count, int& first, int& end) const;
  void LineFeed(int page);
  void Touch() { ++version_; }

  std::array<Page, PageCount> pages_{};
  int rows_ = 25;
  int shownPage_ = 0;
  int drawPage_ = 0;
  std::uint8_t cursorStart_ = DefaultCursorStart;
  std::uint8_t cursorEnd_ = DefaultCursorEnd;
  std::uint64_t version_ = 0;
};

}  // namespace machine
