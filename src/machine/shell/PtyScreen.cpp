/*
 * Runs a program's terminal output through libvterm and copies the result into one page of
 * text-mode video memory. Construction replays the page into the emulator, so both start out
 * alike. After that Feed passes bytes in, and the callbacks libvterm makes meanwhile only note a
 * damaged rectangle, a moved cursor and reply bytes. The page changes in Flush, which reads the
 * damaged cells back and reduces each to a code page 437 character and an attribute byte. Bytes
 * therefore show only after a Feed is followed by a Flush, and replies wait until TakeReplies
 * collects them.
 */
#include "machine/shell/PtyScreen.h"

#include <vterm.h>

#include <algorithm>
#include <array>

#include "machine/Cp437.h"
#include "machine/video/Palette.h"
#include "machine/video/VideoMemory.h"

namespace machine {
namespace {

// ANSI colour numbers (1 red, 4 blue) to the PC's (1 blue, 4 red), and back.
constexpr std::array<std::uint8_t, 8> AnsiToPc{0, 4, 2, 6, 1, 5, 3, 7};

// xterm's 256-colour palette above the first 16: a 6x6x6 cube, then 24 greys.
Rgb Xterm256(int index) {
  // Needs an index of 16 or more. Index 196 gives 180, so the levels are 180 / 36 = 5, 30 % 6 = 0
  // and 180 % 6 = 0: pure red, 255, 0, 0. The greys run from 8 (232) to 238 (255).
  if (index >= 232) {
    int grey = 8 + 10 * (index - 232);
    return {grey, grey, grey};
  }
  index -= 16;
  auto level = [](int v) { return v == 0 ? 0 : 55 + 40 * v; };
  return {level(index / 36), level(index / 6 % 6), level(index % 6)};
}

// A colour of a cell as a text colour 0-15; `fallback` for the terminal's default.
std::uint8_t TextColour(const VTermColor& colour, bool background) {
  // Tested first, because libvterm marks a default colour with a flag beside the indexed or RGB
  // type, so a default would also pass as one of those.
  if (background ? VTERM_COLOR_IS_DEFAULT_BG(&colour) : VTERM_COLOR_IS_DEFAULT_FG(&colour))
    return background ? 0 : 7;
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    int index = colour.indexed.idx;
    // Bright red, index 9, becomes AnsiToPc[1] + 8 = 12.
    if (index < 16) return static_cast<std::uint8_t>(AnsiToPc[index % 8] + (index >= 8 ? 8 : 0));
    Rgb rgb = Xterm256(index);
    return NearestTextColour(rgb.red, rgb.green, rgb.blue);
  }
  return NearestTextColour(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
}

Cell ToCell(const VTermScreenCell& cell) {
  std::uint8_t fg = TextColour(cell.fg, false);
  std::uint8_t bg = TextColour(cell.bg, true);
  // Bold brightens the foreground before reverse swaps the pair. Bold reverse default text goes
  // from 7 on 0 to 15 on 0, then 0 on 15, and the mask below leaves 0 on 7, attribute 0x70.
  if (cell.attrs.bold && fg < 8) fg = static_cast<std::uint8_t>(fg + 8);
  if (cell.attrs.reverse) std::swap(fg, bg);
  // The attribute's top bit is blink, so a background has only the 8 dark colours.
  bg &= 7;
  std::uint8_t attr = static_cast<std::uint8_t>(bg << 4 | fg | (cell.attrs.blink ? 0x80 : 0));
  // Only the first code point counts; combining marks after it are dropped.
  std::uint32_t c = cell.chars[0];
  // 0 is an empty cell; 0xFFFFFFFF the right half of a wide character.
  std::uint8_t ch = (c == 0 || c == 0xFFFFFFFFu) ? ' ' : Cp437Substitute(c);
  return Cell{ch, attr};
}

// Box drawing U+2500-U+257F to code page 437's single and double lines, by shape: heavy,
// dashed and rounded lines become single lines, half lines a whole one. U+2550-U+256C are in
// code page 437 itself.
std::uint8_t BoxSubstitute(char32_t c) {
  constexpr std::uint8_t H = 0xC4, V = 0xB3, DR = 0xDA, DL = 0xBF, UR = 0xC0, UL = 0xD9, VR = 0xC3,
                         VL = 0xB4, DH = 0xC2, UH = 0xC1, VH = 0xC5;
  // The caller has checked the range, so i is 0 to 0x7F.
  const int i = static_cast<int>(c - 0x2500);
  if (i < 0x0C) {
    static constexpr std::uint8_t Lines[12] = {H, H, V, V, H, H, V, V, H, H, V, V};
    return Lines[i];
  }
  if (i < 0x10) return DR;
  if (i < 0x14) return DL;
  if (i < 0x18) return UR;
  if (i < 0x1C) return UL;
  if (i < 0x24) return VR;
  if (i < 0x2C) return VL;
  if (i < 0x34) return DH;
  if (i < 0x3C) return UH;
  if (i < 0x4C) return VH;
  if (i < 0x50) return (i == 0x4C || i == 0x4D) ? H : V;
  switch (c) {
    case U'\u256D':
      return DR;
    case U'\u256E':
      return DL;
    case U'\u256F':
      return UL;
    case U'\u2570':
      return UR;
    case U'\u2571':
      return '/';
    case U'\u2572':
      return '\\';
    case U'\u2573':
      return 'X';
    default:
      break;
  }
  // From U+2574 on, horizontal and vertical lines alternate, so an even offset is horizontal.
  if (c >= U'\u2574') return (c - 0x2574) % 2 == 0 ? H : V;
  return '?';
}

// Latin-1 and Latin Extended-A letters to their base letters.
constexpr std::string_view Latin1Letters =
    "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty";
constexpr std::string_view LatinExtendedA =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
// Both tables are indexed by code point minus the start of their block, one character each, so a
// missing letter would shift all those after it. U+0141 is entry 0x41, 'L'.
static_assert(Latin1Letters.size() == 0x40 && LatinExtendedA.size() == 0x80);

}  // namespace

std::uint8_t NearestTextColour(int red, int green, int blue, bool darkOnly) {
  int best = 0;
  // Negative means no candidate yet, so colour 0 is taken first whatever its distance.
  long bestDistance = -1;
  for (int i = 0; i < (darkOnly ? 8 : 16); ++i) {
    long dr = red - VgaPalette[i].red, dg = green - VgaPalette[i].green,
         db = blue - VgaPalette[i].blue;
    long distance = dr * dr + dg * dg + db * db;
    // Squared distance is enough for comparing. The strict test gives a tie to the lower colour
    // number.
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return static_cast<std::uint8_t>(best);
}

std::uint8_t Cp437Substitute(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<std::uint8_t>(c);
  // Exact codes come before the substitutes below, so a letter the code page has keeps its accent.
  // Control characters skip the lookup and end as '?'.
  if (c >= 0x20) {
    if (auto code = UnicodeToCp437(c)) return *code;
  }
  if (c >= 0xC0 && c <= 0xFF) return static_cast<std::uint8_t>(Latin1Letters[c - 0xC0]);
  if (c >= 0x100 && c <= 0x17F) return static_cast<std::uint8_t>(LatinExtendedA[c - 0x100]);
  if (c >= 0x2500 && c <= 0x257F) return BoxSubstitute(c);
  switch (c) {
    case U'\u2010':
    case U'\u2011':
    case U'\u2012':
    case U'\u2013':
    case U'\u2014':
    case U'\u2015':
    case U'\u2212':
      return '-';
    case U'\u2018':
    case U'\u2019':
    case U'\u201A':
    case U'\u201B':
    case U'\u2032':
    case U'\u00B4':
      return '\'';
    case U'\u201C':
    case U'\u201D':
    case U'\u201E':
    case U'\u201F':
    case U'\u2033':
      return '"';
    case U'\u2039':
      return '<';
    case U'\u203A':
      return '>';
    case U'\u2026':
      return '.';
    case U'\u00A9':
      return 'c';
    case U'\u00AE':
      return 'r';
    case U'\u2713':
    case U'\u2714':
      return 0xFB;  // the square root sign, the nearest to a tick
    case U'\u2717':
    case U'\u2718':
      return 'x';
    case U'\u25CF':
      return 0x07;
    case U'\u25AA':
    case U'\u25FC':
      return 0xFE;
    case U'\u21D0':
    case U'\u25C0':
    case U'\u25C2':
      return 0x1B;  // and arrows and pointers to code page 437's arrows and triangles
    case U'\u21D2':
    case U'\u2794':
    case U'\u279C':
    case U'\u27A4':
      return 0x1A;
    case U'\u21D1':
      return 0x18;
    case U'\u21D3':
      return 0x19;
    case U'\u25B6':
    case U'\u25B8':
      return 0x10;
    case U'\u25B4':
      return 0x1E;
    case U'\u25BE':
      return 0x1F;
    // Partial blocks go to a nearby shape: low ones to an underscore or the lower half, left ones
    // to the left half or the full block.
    case U'\u2581':
    case U'\u2582':
    case U'\u2583':
      return '_';
    case U'\u2585':
    case U'\u2586':
    case U'\u2587':
      return 0xDC;
    case U'\u2589':
    case U'\u258A':
    case U'\u258B':
      return 0xDB;
    case U'\u258D':
    case U'\u258E':
    case U'\u258F':
      return 0xDD;
    case U'\u2594':
      return 0xDF;
    default:
      break;
  }
  if (c >= 0x2000 && c <= 0x200A) return ' ';
  return '?';
}

// Static functions with the signatures libvterm wants; `user` is the PtyScreen given at
// registration.
struct PtyScreenCallbacks {
  static int Damage(VTermRect rect, void* user) {
    static_cast<PtyScreen*>(user)->Damage(rect.start_row, rect.end_row, rect.start_col,
                                          rect.end_col);
    return 1;
  }
  // The positions are ignored, since Flush asks the emulator for the final one. Many moves between
  // two flushes cost one update.
  static int MoveCursor(VTermPos, VTermPos, int, void* user) {
    static_cast<PtyScreen*>(user)->cursorMoved_ = true;
    return 1;
  }
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) {
      auto* self = static_cast<PtyScreen*>(user);
      self->cursorVisible_ = value->boolean != 0;
      // Makes the next Flush return true even if only the visibility changed.
      self->cursorMoved_ = true;
    }
    return 1;
  }
  static void Output(const char* bytes, std::size_t len, void* user) {
    static_cast<PtyScreen*>(user)->replies_.append(bytes, len);
  }
  // Static because libvterm keeps the pointer, not a copy. With no handler for moved rectangles,
  // scrolling is reported as damage.
  static constexpr VTermScreenCallbacks Screen{Damage,  nullptr, MoveCursor, SetTermProp,
                                               nullptr, nullptr, nullptr,    nullptr};
};

PtyScreen::PtyScreen(VideoMemory& video, int page)
    : video_(video), page_(page), rows_(video.Rows()) {
  vt_ = vterm_new(rows_, VideoMemory::Columns);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, PtyScreenCallbacks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  state_ = vterm_obtain_state(vt_);
  // libvterm now holds `this`, so the object must stay at its address; the deleted copy operations
  // ensure that.
  vterm_screen_set_callbacks(screen_, &PtyScreenCallbacks::Screen, this);
  vterm_screen_enable_altscreen(screen_, 1);
  // The screen must be reset before its first use, and Replay must follow, or the reset would wipe
  // the replayed cells.
  vterm_screen_reset(screen_, 1);
  Replay();
}

PtyScreen::~PtyScreen() {
  // Frees the screen and state objects too, as they belong to the VTerm.
  vterm_free(vt_);
}

void PtyScreen::Replay() {
  // Each cell in its colours as SGR 38;5 / 48;5 (which keeps them indexed, so they come back
  // unchanged), then the cursor where the page has it and the pen back to the default.
  std::string bytes;
  // No attribute equals -1, so the first cell always sends its colours.
  int lastAttr = -1;
  for (int row = 0; row < rows_; ++row) {
    // Each row is addressed explicitly, because a character in the last column leaves the cursor
    // waiting to wrap.
    bytes += "\x1b[" + std::to_string(row + 1) + ";1H";
    for (int col = 0; col < VideoMemory::Columns; ++col) {
      Cell cell = video_.Read(page_, row, col);
      if (cell.attr != lastAttr) {
        lastAttr = cell.attr;
        auto ansi = [](int pc) {
          return std::to_string(AnsiToPc[pc % 8] +
                                (pc >= 8 ? 8 : 0));  // the map is its own inverse
        };
        // The leading 0 clears a blink left by the previous attribute. Attribute 0x1F sends
        // 38;5;15 and 48;5;4, which TextColour turns back into 15 and 1.
        bytes += "\x1b[0;38;5;" + ansi(cell.attr & 15) + ";48;5;" + ansi(cell.attr >> 4 & 7);
        if (cell.attr & 0x80) bytes += ";5";
        bytes += 'm';
      }
      // A terminal ignores NUL and would not advance, shifting the rest of the row, so a space
      // stands in.
      AppendUtf8(bytes, cell.ch == 0 ? U' ' : Cp437ToUnicode(cell.ch));
    }
  }
  // The page's cursor may lie off the screen, which is one way to hide it.
  int row = std::clamp(video_.CursorRow(page_), 0, rows_ - 1);
  int col = std::clamp(video_.CursorCol(page_), 0, VideoMemory::Columns - 1);
  bytes += "\x1b[0m\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
  // The callbacks run inside this call and report the replay as damage, so the marks are cleared
  // after it.
  vterm_input_write(vt_, bytes.data(), bytes.size());
  // What the page already shows needs no writing back.
  damageTop_ = damageBottom_ = 0;
  cursorMoved_ = false;
}

void PtyScreen::Damage(int top, int bottom, int left, int right) {
  // When the rectangle is empty its columns are stale, so all four edges are replaced instead of
  // merged.
  if (damageTop_ >= damageBottom_) {
    damageTop_ = top;
    damageBottom_ = bottom;
    damageLeft_ = left;
    damageRight_ = right;
    return;
  }
  // Grows one bounding rectangle: row 0, columns 0-5 and row 10, columns 70-80 become rows 0-11,
  // columns 0-80, ends exclusive. Flush then visits 880 cells.
  damageTop_ = std::min(damageTop_, top);
  damageBottom_ = std::max(damageBottom_, bottom);
  damageLeft_ = std::min(damageLeft_, left);
  damageRight_ = std::max(damageRight_, right);
}

void PtyScreen::Feed(std::string_view bytes) {
  // A sequence or UTF-8 character cut off at the end is kept by libvterm until the next call.
  if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

bool PtyScreen::Flush() {
  bool changed = false;
  if (damageTop_ < damageBottom_) {
    VTermScreenCell cell;
    for (int row = damageTop_; row < std::min(damageBottom_, rows_); ++row)
      for (int col = damageLeft_; col < std::min(damageRight_, int{VideoMemory::Columns}); ++col) {
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
        Cell out = ToCell(cell);
        // The rectangle also covers untouched cells, so equal ones are not written again.
        if (video_.Read(page_, row, col) != out)
          video_.WriteCharAttr(page_, row, col, out.ch, out.attr, 1);
      }
    damageTop_ = damageBottom_ = 0;
    changed = true;
  }
  if (cursorMoved_) {
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    video_.SetCursor(page_, pos.row, std::min(pos.col, VideoMemory::Columns - 1));
    cursorMoved_ = false;
    changed = true;
  }
  return changed;
}

std::string PtyScreen::TakeReplies() {
  std::string out;
  // The swap leaves replies_ empty, so no reply is handed out twice.
  out.swap(replies_);
  return out;
}

}  // namespace machine
