#include "machine/video/Display.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "machine/Cp437.h"
#include "machine/video/Palette.h"

namespace machine {
namespace {

constexpr int Columns = VideoMemory::Columns;

// The PC numbers its colours blue=1, green=2, red=4; ANSI numbers them red=1, green=2, blue=4.
constexpr std::array<int, 8> AnsiOf = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::string_view SyncBegin = "\x1b[?2026h";
constexpr std::string_view SyncEnd = "\x1b[?2026l";

// DECSCUSR shapes; the PC's cursor blinks.
constexpr int BlinkingBlock = 1;
constexpr int BlinkingUnderline = 3;

// Columns past the page: after a cell in column 79 the terminal's cursor is either pending a
// wrap (an 80-column terminal) or in column 80; only a carriage return is safe from there.
constexpr int PastLastColumn = Columns;

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

void AppendCup(std::string& out, int row, int col) {
  out += "\x1b[";
  if (row != 0 || col != 0) {
    AppendNumber(out, row + 1);
    if (col != 0) {
      out += ';';
      AppendNumber(out, col + 1);
    }
  }
  out += 'H';
}

void AppendRelative(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out += final;
}

// Scan lines as the BIOS takes them: values up to 7 are an 8-line cell (the colour modes'
// CGA-compatible values), larger ones a 14- or 16-line cell. A thin band in the lower half is
// an underline, anything else a block (a split cursor, start after end, too).
int CursorShapeOf(std::uint8_t start, std::uint8_t end) {
  int s = start & 0x1F;
  int e = end & 0x1F;
  if (s > e) return BlinkingBlock;
  int cellHeight = e < 8 ? 8 : (e < 14 ? 14 : 16);
  bool thin = e - s + 1 <= cellHeight / 4 + 1;
  return thin && s >= cellHeight / 2 ? BlinkingUnderline : BlinkingBlock;
}

bool BlankGlyph(std::uint8_t ch) {
  return ch == ' ' || ch == 0 || ch == 0xFF;
}

}  // namespace

Display::Display(bool trueColor) : trueColor_(trueColor) {}

bool Display::TrueColorFromEnvironment() {
  const char* value = std::getenv("COLORTERM");
  if (value == nullptr) return false;
  std::string_view v(value);
  return v == "truecolor" || v == "24bit";
}

void Display::ForgetTerminal() {
  for (auto& cell : shadow_)
    cell.valid = false;
  style_.reset();
  row_ = -1;
  col_ = -1;
  cursorVisible_.reset();
  cursorShape_ = -1;
  lastValid_ = false;
}

void Display::Invalidate() {
  ForgetTerminal();
}

void Display::SetTerminalSize(int cols, int rows) {
  if (cols == termCols_ && rows == termRows_) return;
  termCols_ = cols;
  termRows_ = rows;
  sizeChanged_ = true;
  lastValid_ = false;
}

bool Display::Fits(int modeRows) const {
  bool colsFit = termCols_ <= 0 || termCols_ >= Columns;
  bool rowsFit = termRows_ <= 0 || termRows_ >= modeRows;
  return colsFit && rowsFit;
}

std::string Display::SmallTerminalNotice(int neededRows, int cols, int rows) {
  return "TAVIRO needs a terminal of 80 x " + std::to_string(neededRows) + "; this one is " +
         std::to_string(cols) + " x " + std::to_string(rows) + ". Please enlarge it.";
}

std::string Display::StartSequence() {
  ForgetTerminal();
  // The keyboard modes first, so keys typed meanwhile already arrive in the new encoding.
  return "\x1b[>4;2m\x1b[>1u\x1b[0m\x1b[H\x1b[2J";
}

std::string Display::ResumeSequence() {
  ForgetTerminal();
  return "\x1b[>4;2m\x1b[>1u";
}

std::string Display::HandOverSequence() {
  return "\x1b[<u\x1b[>4m" + MouseReportingOff() + "\x1b[0m\x1b[?2026l";
}

std::string Display::MouseReportingOn() {
  return "\x1b[?1003h\x1b[?1006h";
}

std::string Display::MouseReportingOff() {
  return "\x1b[?1003l\x1b[?1006l\x1b[?1000l";
}

std::string Display::RestoreSequence(const VideoMemory& video) const {
  std::string out = "\x1b[<u\x1b[>4m";
  out += MouseReportingOff();
  out += "\x1b[0m\x1b[0 q\x1b[?25h";
  int rows = video.Rows();
  int page = video.ShownPage();
  int lastUsed = -1;
  for (int row = rows - 1; row >= 0 && lastUsed < 0; --row) {
    for (int col = 0; col < Columns; ++col) {
      Cell cell = video.Read(page, row, col);
      if (!BlankGlyph(cell.ch) || (cell.attr & 0x70) != 0) {
        lastUsed = row;
        break;
      }
    }
  }
  if (video.CursorRow(page) < rows) lastUsed = std::max(lastUsed, video.CursorRow(page));
  int target = lastUsed + 1;
  int termRows = termRows_ > 0 ? termRows_ : rows;
  if (target < termRows) {
    AppendCup(out, target, 0);
  } else {
    AppendCup(out, termRows - 1, 0);
    out += '\n';
  }
  out += SyncEnd;
  return out;
}

void Display::AppendColor(std::string& out, std::uint8_t color, bool background) const {
  if (trueColor_) {
    const Rgb& rgb = VgaPalette[color & 0x0F];
    out += background ? "48;2;" : "38;2;";
    AppendNumber(out, rgb.red);
    out += ';';
    AppendNumber(out, rgb.green);
    out += ';';
    AppendNumber(out, rgb.blue);
    return;
  }
  int ansi = AnsiOf[color & 0x07];
  bool bright = (color & 0x08) != 0;
  // Bright backgrounds only come from the mouse pointer's swapped colours; 100-107 show them.
  int base = background ? (bright ? 100 : 40) : (bright ? 90 : 30);
  AppendNumber(out, base + ansi);
}

void Display::SetStyle(std::string& out, Style style) {
  if (style_ && *style_ == style) return;
  out += "\x1b[";
  if (!style_) {
    // Unknown state: reset first so nothing (bold, underline, reverse) lingers.
    out += "0;";
    AppendColor(out, style.fg, false);
    out += ';';
    AppendColor(out, style.bg, true);
    if (style.blink) out += ";5";
  } else {
    bool first = true;
    auto separate = [&] {
      if (!first) out += ';';
      first = false;
    };
    if (style.fg != style_->fg) {
      separate();
      AppendColor(out, style.fg, false);
    }
    if (style.bg != style_->bg) {
      separate();
      AppendColor(out, style.bg, true);
    }
    if (style.blink != style_->blink) {
      separate();
      out += style.blink ? "5" : "25";
    }
  }
  out += 'm';
  style_ = style;
}

void Display::AppendGlyph(std::string& out, std::uint8_t ch) {
  AppendUtf8(out, Cp437ToUnicode(ch));
  ++col_;
}

void Display::MoveTo(std::string& out, int row, int col) {
  if (row == row_ && col == col_) return;
  bool known = row_ >= 0 && col_ >= 0;
  if (known && row == row_ && col_ < col && col_ < PastLastColumn && col - col_ <= 3 && style_) {
    // A short gap of unchanged plain cells in the current colours is cheaper to write again
    // than to skip with a cursor move.
    bool cheap = true;
    for (int c = col_; c < col && cheap; ++c) {
      const Shown& s = shadow_[row * Columns + c];
      cheap = s.valid && s.ch >= 0x20 && s.ch < 0x7F && Style{s.fg, s.bg, s.blink} == *style_;
    }
    if (cheap) {
      for (int c = col_; c < col;) {
        out += static_cast<char>(shadow_[row * Columns + c].ch);
        c = ++col_;
      }
      return;
    }
  }
  std::string best;
  AppendCup(best, row, col);
  if (known) {
    std::string alt;
    if (row == row_) {
      if (col == 0) {
        alt = "\r";
      } else if (col > col_ && col_ < PastLastColumn) {
        AppendRelative(alt, col - col_, 'C');
      } else if (col < col_ && col_ < PastLastColumn) {
        AppendRelative(alt, col_ - col, 'D');
      }
    } else if (row > row_ && col == 0) {
      alt = "\r";
      if (row - row_ == 1) {
        alt += '\n';
      } else {
        AppendRelative(alt, row - row_, 'B');
      }
    }
    if (!alt.empty() && alt.size() < best.size()) best = std::move(alt);
  }
  out += best;
  row_ = row;
  col_ = col;
}

std::string Display::RenderNotice(int modeRows) {
  std::string notice = SmallTerminalNotice(modeRows, termCols_, termRows_);
  if (notice == noticeShown_) return "";
  std::string out(SyncBegin);
  out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  out += notice;
  // xterm grows the window when it allows window operations; other terminals ignore this.
  out += "\x1b[8;";
  AppendNumber(out, modeRows);
  out += ';';
  AppendNumber(out, std::max(termCols_, Columns));
  out += 't';
  out += SyncEnd;
  ForgetTerminal();
  noticeShown_ = std::move(notice);
  return out;
}

void Display::RenderCursor(std::string& out, const VideoMemory& video) {
  int page = video.ShownPage();
  int row = video.CursorRow(page);
  int col = video.CursorCol(page);
  // The BIOS hides the cursor by bit 5 of its start line or by putting it off the screen.
  bool visible = video.CursorVisible() && row < video.Rows();
  if (!visible) {
    if (cursorVisible_ != false) out += "\x1b[?25l";
    cursorVisible_ = false;
    return;
  }
  auto [start, end] = video.CursorShape();
  int shape = CursorShapeOf(start, end);
  if (shape != cursorShape_) {
    out += "\x1b[";
    AppendNumber(out, shape);
    out += " q";
    cursorShape_ = shape;
  }
  MoveTo(out, row, col);
  if (cursorVisible_ != true) out += "\x1b[?25h";
  cursorVisible_ = true;
}

std::string Display::Render(const VideoMemory& video,
                            std::optional<std::pair<int, int>> mousePointerCell) {
  int rows = video.Rows();
  if (!Fits(rows)) return RenderNotice(rows);
  if (lastValid_ && noticeShown_.empty() && !sizeChanged_ && video.Version() == lastVersion_ &&
      mousePointerCell == lastPointer_ && shadowRows_ == rows)
    return "";

  std::string body;
  // After a resize (the terminal may have reflowed its lines) or the notice, nothing the
  // terminal shows can be trusted.
  bool forget = sizeChanged_ || !noticeShown_.empty();
  if (forget) ForgetTerminal();
  if (forget || shadowRows_ > rows) {
    // Whatever stands right of and below the page (a reflow, the rows of a larger mode, the
    // notice) goes, in the terminal's default colours. Not a whole-screen erase: some
    // terminals push that into their scrollback.
    body += "\x1b[0m";
    style_.reset();
    if (termCols_ > Columns) {
      for (int row = 0; row < rows; ++row) {
        AppendCup(body, row, Columns);
        body += "\x1b[K";
      }
    }
    // Only below a terminal taller than the page: a move past the last row would stop on it
    // and erase the page's own last row.
    if (termRows_ > rows) {
      AppendCup(body, rows, 0);
      body += "\x1b[J";
    }
    row_ = -1;
    col_ = -1;
  }
  if (shadowRows_ != rows) {
    // Rows outside the page were erased or never drawn; when a mode brings them back they are
    // drawn afresh.
    for (int i = std::min(shadowRows_, rows) * Columns; i < static_cast<int>(shadow_.size()); ++i)
      shadow_[i].valid = false;
  }
  sizeChanged_ = false;
  noticeShown_.clear();
  shadowRows_ = rows;

  int page = video.ShownPage();
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < Columns; ++col) {
      Cell cell = video.Read(page, row, col);
      Shown want{cell.ch, static_cast<std::uint8_t>(cell.attr & 0x0F),
                 static_cast<std::uint8_t>((cell.attr >> 4) & 0x07), (cell.attr & 0x80) != 0, true};
      if (mousePointerCell && mousePointerCell->first == row && mousePointerCell->second == col)
        std::swap(want.fg, want.bg);
      Shown& have = shadow_[row * Columns + col];
      if (have == want) continue;
      MoveTo(body, row, col);
      SetStyle(body, Style{want.fg, want.bg, want.blink});
      AppendGlyph(body, want.ch);
      have = want;
    }
  }
  RenderCursor(body, video);

  lastValid_ = true;
  lastVersion_ = video.Version();
  lastPointer_ = mousePointerCell;
  if (body.empty()) return "";
  std::string out;
  out.reserve(body.size() + SyncBegin.size() + SyncEnd.size());
  out += SyncBegin;
  out += body;
  out += SyncEnd;
  return out;
}

}  // namespace machine
