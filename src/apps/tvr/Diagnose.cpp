/*
 * Paints a fixed test chart into video memory once, then polls the keyboard and the mouse in turn
 * and rewrites two status fields as input arrives. DrawStatic clears the screen and so has to come
 * first; after it only the fields beside the labels at KeyRow and KeyRow + 1 change. Those fields
 * have a fixed width, so a new value covers the old one whole.
 */
#include "Diagnose.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace tvr {
namespace {

using machine::Key;
using machine::Machine;
using machine::VideoMemory;

// Attribute bytes carry the background in the high half and the foreground in the low half: 0x1F
// is bright white on blue.
constexpr std::uint8_t TextAttr = 0x07;
constexpr std::uint8_t TitleAttr = 0x1F;
constexpr std::uint8_t LabelAttr = 0x0E;
constexpr int GlyphColumn = 2;
// The glyph chart ends at column 20 and the colour grid runs from column 43 to 77, so the two can
// share rows.
constexpr int GridColumn = 44;
constexpr int KeyRow = 20;

// Each byte is taken as a code page 437 code. Text that reaches the right edge is cut there and
// does not wrap into the next row.
void Write(VideoMemory& video, int row, int col, std::string_view text, std::uint8_t attr) {
  for (char c : text) {
    if (col >= VideoMemory::Columns) break;
    video.WriteCharAttr(0, row, col++, static_cast<std::uint8_t>(c), attr, 1);
  }
}

void WriteField(VideoMemory& video, int row, int col, std::string_view text, int width) {
  std::string padded(text);
  padded.resize(static_cast<std::size_t>(width), ' ');
  Write(video, row, col, padded, TextAttr);
}

char HexDigit(int n) {
  return "0123456789ABCDEF"[n & 15];
}

void DrawStatic(VideoMemory& video) {
  video.ScrollUp(0, 0, 0, 0, video.Rows() - 1, VideoMemory::Columns - 1, TextAttr);
  std::string title = " TAVIRO diagnose: glyphs, colours, keys and mouse. Esc twice ends.";
  title.resize(VideoMemory::Columns, ' ');
  Write(video, 0, 0, title, TitleAttr);

  // Code page 437: row r, column c shows code 16r + c.
  Write(video, 2, GlyphColumn, "   0123456789ABCDEF", LabelAttr);
  // Example: r = 4, c = 1 puts code 65, the letter A, at screen row 7, column 6.
  for (int r = 0; r < 16; ++r) {
    std::string label = {HexDigit(r), 'x'};
    Write(video, 3 + r, GlyphColumn, label, LabelAttr);
    for (int c = 0; c < 16; ++c)
      video.WriteCharAttr(0, 3 + r, GlyphColumn + 3 + c, static_cast<std::uint8_t>(r * 16 + c),
                          TextAttr, 1);
  }

  // Foreground 0-15 across, background 0-7 down; each cell shows its foreground's digit.
  Write(video, 2, GridColumn, "fg 0 1 2 3 4 5 6 7 8 9 A B C D E F", LabelAttr);
  // Backgrounds stop at 7 because the top attribute bit means blinking. Example: bg 1 and fg 14
  // give attribute 30 (0x1E), yellow on blue, in columns 74 and 75. Where both colours are equal
  // the digit cannot be seen.
  for (int bg = 0; bg < 8; ++bg) {
    std::string label = {'b', 'g', HexDigit(bg)};
    Write(video, 3 + bg, GridColumn - 1, label, LabelAttr);
    for (int fg = 0; fg < 16; ++fg) {
      std::uint8_t attr = static_cast<std::uint8_t>(bg * 16 + fg);
      video.WriteCharAttr(0, 3 + bg, GridColumn + 2 + fg * 2, ' ', attr, 1);
      video.WriteCharAttr(0, 3 + bg, GridColumn + 3 + fg * 2,
                          static_cast<std::uint8_t>(HexDigit(fg)), attr, 1);
    }
  }
  Write(video, 12, GridColumn, "blink:", LabelAttr);
  // 0x8E is the blink bit over yellow on black.
  Write(video, 12, GridColumn + 7, "blinking text", 0x8E);

  Write(video, KeyRow, GlyphColumn, "Last key:", LabelAttr);
  Write(video, KeyRow + 1, GlyphColumn, "Last mouse report:", LabelAttr);
  Write(video, KeyRow + 3, GlyphColumn,
        "Keys are shown as DOS key strings: F1 is 0;59, Alt-X 0;45, the letter a 97.", TextAttr);
}

}  // namespace

void RunDiagnose(Machine& pc) {
  VideoMemory& video = pc.Video();
  DrawStatic(video);
  video.SetCursor(0, KeyRow, GlyphColumn + 20);
  bool mouse = pc.MouseReset() != 0;
  if (mouse) pc.MouseShow();
  WriteField(video, KeyRow + 1, GlyphColumn + 20, mouse ? "none yet" : "no mouse", 40);

  bool lastWasEsc = false;
  // Starting at -1 makes the first real position count as a change, so it replaces "none yet".
  machine::MouseState lastMouse{-1, -1, -1};
  for (;;) {
    // The read must not wait, or the mouse field would stand still until the next key.
    if (auto key = pc.ReadKeyNoWait()) {
      WriteField(pc.Video(), KeyRow, GlyphColumn + 20, key->DecimalForm(), 40);
      bool esc = key->ch == 27;
      if (esc && lastWasEsc) break;
      // Any other key clears the flag: Esc, a, Esc goes on, and only a further Esc directly after
      // ends the loop.
      lastWasEsc = esc;
    }
    if (mouse) {
      machine::MouseState state = pc.MouseRead();
      if (state.buttons != lastMouse.buttons || state.x != lastMouse.x || state.y != lastMouse.y) {
        lastMouse = state;
        char text[64];
        std::snprintf(text, sizeof text, "buttons %d, x %d, y %d", state.buttons, state.x, state.y);
        WriteField(pc.Video(), KeyRow + 1, GlyphColumn + 20, text, 40);
      }
    }
  }
  if (mouse) pc.MouseHide();
}

}  // namespace tvr
