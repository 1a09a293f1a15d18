/*
 * Keeps the character and attribute cells of the text pages and changes them as the BIOS calls
 * would. Writers name their page in each call; the draw page is only remembered for them. Teletype
 * output moves the page's cursor and reaches the scroller through the line feed, while the counted
 * writes share one range computation. Changes to cells end by bumping the version.
 */
#include "machine/video/VideoMemory.h"

#include <algorithm>

#include "machine/Cp437.h"

namespace machine {
namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

}  // namespace

// Other pages' cursors stay put, so after a change from 50 to 25 rows they can lie below the
// mode's last row.
bool VideoMemory::SetRows(int rows) {
  if (rows != 25 && rows != 43 && rows != 50) return false;
  rows_ = rows;
  Page& page = pages_[shownPage_];
  page.cells.fill(Cell{});
  page.cursorRow = 0;
  page.cursorCol = 0;
  Touch();
  return true;
}

void VideoMemory::SetShownPage(int page) {
  if (!ValidPage(page) || page == shownPage_) return;
  shownPage_ = page;
  Touch();
}

void VideoMemory::SetDrawPage(int page) {
  if (ValidPage(page)) drawPage_ = page;
}

// The bound is MaxRows, not the mode's rows, so cells below a smaller mode can still be read,
// though WriteSpan refuses to write there.
Cell VideoMemory::Read(int page, int row, int col) const {
  if (!ValidPage(page) || row < 0 || row >= MaxRows || col < 0 || col >= Columns) return Cell{};
  return At(page, row, col);
}

bool VideoMemory::WriteSpan(int page, int row, int col, int count, int& first, int& end) const {
  if (!ValidPage(page) || count <= 0 || row < 0 || row >= rows_ || col < 0 || col >= Columns)
    return false;
  first = row * Columns + col;
  // Limiting the count to the cells left, rather than limiting first + count, keeps a huge count
  // from overflowing. With 25 rows, 5 cells from row 24, column 78 give first 1998 and end 2000.
  end = first + std::min(count, rows_ * Columns - first);
  return true;
}

void VideoMemory::WriteCharAttr(int page, int row, int col, std::uint8_t ch, std::uint8_t attr,
                                int count) {
  int first = 0;
  int end = 0;
  if (!WriteSpan(page, row, col, count, first, end)) return;
  auto& cells = pages_[page].cells;
  std::fill(cells.begin() + first, cells.begin() + end, Cell{ch, attr});
  Touch();
}

void VideoMemory::WriteChar(int page, int row, int col, std::uint8_t ch, int count) {
  int first = 0;
  int end = 0;
  if (!WriteSpan(page, row, col, count, first, end)) return;
  auto& cells = pages_[page].cells;
  for (int i = first; i < end; ++i)
    cells[i].ch = ch;
  Touch();
}

// Needs a valid page and a cursor row within the mode, both ensured by Teletype, which also bumps
// the version for the plain move down.
void VideoMemory::LineFeed(int page) {
  Page& p = pages_[page];
  if (p.cursorRow < rows_ - 1) {
    ++p.cursorRow;
    return;
  }
  // Read before the scroll moves the cell away. After a wrap the column is already 0, so the
  // colour comes from the last row's first cell.
  std::uint8_t fill = At(page, p.cursorRow, p.cursorCol).attr;
  ScrollUp(page, 1, 0, 0, rows_ - 1, Columns - 1, fill);
}

bool VideoMemory::Teletype(int page, std::uint8_t ch, std::optional<std::uint8_t> attr) {
  if (!ValidPage(page)) return false;
  Page& p = pages_[page];
  // A cursor left below the mode's rows by a smaller mode set writes on the last row.
  p.cursorRow = std::min(p.cursorRow, rows_ - 1);
  switch (ch) {
    case 7:
      return true;
    case 8:
      if (p.cursorCol > 0) --p.cursorCol;
      break;
    case 10:
      LineFeed(page);
      break;
    case 13:
      p.cursorCol = 0;
      break;
    default: {
      Cell& cell = At(page, p.cursorRow, p.cursorCol);
      cell.ch = ch;
      if (attr) cell.attr = *attr;
      // The wrap happens with the write itself: a character put in the last column of the last row
      // scrolls the page at once.
      if (++p.cursorCol >= Columns) {
        p.cursorCol = 0;
        LineFeed(page);
      }
      break;
    }
  }
  Touch();
  return false;
}

void VideoMemory::ScrollUp(int page, int lines, int top, int left, int bottom, int right,
                           std::uint8_t fillAttr) {
  Scroll(page, lines, top, left, bottom, right, fillAttr, true);
}

void VideoMemory::ScrollDown(int page, int lines, int top, int left, int bottom, int right,
                             std::uint8_t fillAttr) {
  Scroll(page, lines, top, left, bottom, right, fillAttr, false);
}

void VideoMemory::Scroll(int page, int lines, int top, int left, int bottom, int right,
                         std::uint8_t fillAttr, bool up) {
  if (!ValidPage(page)) return;
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, rows_ - 1);
  right = std::min(right, Columns - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  // Done after clipping, so height is that of the visible window. With lines equal to height every
  // source row falls outside it, and the loop below only blanks.
  if (lines <= 0 || lines > height) lines = height;
  int width = right - left + 1;
  // Rows move towards the scroll's direction: walk from the side they move to.
  for (int i = 0; i < height; ++i) {
    // This order reads each source row before it is overwritten. Scrolling rows 0-4 up by 2 copies
    // row 2 to 0, 3 to 1 and 4 to 2, then blanks 3 and 4.
    int row = up ? top + i : bottom - i;
    int from = up ? row + lines : row - lines;
    Cell* dst = &At(page, row, left);
    if (from >= top && from <= bottom) {
      const Cell* src = &At(page, from, left);
      std::copy(src, src + width, dst);
    } else {
      std::fill(dst, dst + width, Cell{' ', fillAttr});
    }
  }
  Touch();
}

void VideoMemory::CopyPage(int src, int dst) {
  if (!ValidPage(src) || !ValidPage(dst) || src == dst) return;
  pages_[dst] = pages_[src];
  Touch();
}

void VideoMemory::FillPage(int page, Cell cell) {
  if (!ValidPage(page)) return;
  pages_[page].cells.fill(cell);
  Touch();
}

int VideoMemory::CursorRow(int page) const {
  return ValidPage(page) ? pages_[page].cursorRow : 0;
}

int VideoMemory::CursorCol(int page) const {
  return ValidPage(page) ? pages_[page].cursorCol : 0;
}

void VideoMemory::SetCursor(int page, int row, int col) {
  if (!ValidPage(page)) return;
  Page& p = pages_[page];
  // The limit is the full page, not the mode, so the row may lie below what is shown until
  // Teletype pulls it back.
  p.cursorRow = std::clamp(row, 0, MaxRows - 1);
  p.cursorCol = std::clamp(col, 0, Columns - 1);
  Touch();
}

void VideoMemory::SetCursorShape(std::uint8_t start, std::uint8_t end) {
  cursorStart_ = start;
  cursorEnd_ = end;
  Touch();
}

void VideoMemory::SetCursorVisible(bool visible) {
  // Only the one bit changes, so a start line of 6 becomes 0x26 when hidden and 6 again when
  // shown.
  cursorStart_ = visible ? static_cast<std::uint8_t>(cursorStart_ & ~CursorOffBit)
                         : static_cast<std::uint8_t>(cursorStart_ | CursorOffBit);
  Touch();
}

std::string VideoMemory::PageText(int page) const {
  std::string out;
  if (!ValidPage(page)) return out;
  for (int row = 0; row < rows_; ++row) {
    std::string line;
    for (int col = 0; col < Columns; ++col)
      AppendUtf8(line, Cp437ToUnicode(At(page, row, col).ch));
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    out += '\n';
  }
  return out;
}

std::string VideoMemory::PageAttributes(int page) const {
  std::string out;
  if (!ValidPage(page)) return out;
  out.reserve(static_cast<std::size_t>(rows_) * (Columns * 2 + 1));
  for (int row = 0; row < rows_; ++row) {
    for (int col = 0; col < Columns; ++col) {
      std::uint8_t attr = At(page, row, col).attr;
      out += HexDigits[attr >> 4];
      out += HexDigits[attr & 0x0F];
    }
    out += '\n';
  }
  return out;
}

}  // namespace machine
