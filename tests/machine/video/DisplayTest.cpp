/*
 * Turns video memory into terminal output, feeds that to libvterm's in-memory terminal and
 * compares the cells, colours and cursor it then shows with the video memory. Display remembers
 * what it drew last and sends just the differences, so the output of successive Render calls has
 * to reach the same Screen in order. ExpectShows makes the comparison in both colour modes, with
 * ColorOf translating terminal colours back into PC colour numbers. Some tests also look at the
 * bytes themselves, where their number or a certain mode switch matters.
 */
#include "machine/video/Display.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <array>
#include <random>
#include <string>

#include "machine/Cp437.h"

namespace machine {
namespace {

// Indexed by the PC colour number. Number 6 is brown, with green at 0x55, where the pattern of the
// others would give 0xAA. ColorOf looks for exact matches, so true-colour output has to use these
// very values.
constexpr std::array<std::array<int, 3>, 16> Vga = {{{0x00, 0x00, 0x00},
                                                     {0x00, 0x00, 0xAA},
                                                     {0x00, 0xAA, 0x00},
                                                     {0x00, 0xAA, 0xAA},
                                                     {0xAA, 0x00, 0x00},
                                                     {0xAA, 0x00, 0xAA},
                                                     {0xAA, 0x55, 0x00},
                                                     {0xAA, 0xAA, 0xAA},
                                                     {0x55, 0x55, 0x55},
                                                     {0x55, 0x55, 0xFF},
                                                     {0x55, 0xFF, 0x55},
                                                     {0x55, 0xFF, 0xFF},
                                                     {0xFF, 0x55, 0x55},
                                                     {0xFF, 0x55, 0xFF},
                                                     {0xFF, 0xFF, 0x55},
                                                     {0xFF, 0xFF, 0xFF}}};

// ANSI colour index (red=1, blue=4) back to the PC's (blue=1, red=4).
int PcColorOfAnsi(int index) {
  // The table swaps the red and blue bits, and the brightness bit is carried over: ANSI 12, bright
  // blue, becomes PcOf[4] | 8 = 9.
  static constexpr int PcOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return PcOf[index & 7] | (index & 8);
}

// A terminal to render into: libvterm's screen, with the cursor properties it reports.
class Screen {
 public:
  Screen(int rows, int cols = 80) : vt_(vterm_new(rows, cols)) {
    // The display sends its glyphs as UTF-8; without this the bytes of one glyph would be taken as
    // several characters.
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &Screen::SetProp;
    // Set before the reset so that the cursor properties the reset announces already reach
    // SetProp. libvterm keeps the pointer to callbacks_, which therefore has to live as long as
    // vt_.
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Screen() { vterm_free(vt_); }
  // A copy would free the same terminal twice, and the callbacks would still point at the original
  // object.
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  void Resize(int rows, int cols = 80) { vterm_set_size(vt_, rows, cols); }

  VTermScreenCell CellAt(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    return cell;
  }
  std::u32string Row(int row) const {
    std::u32string text;
    for (int col = 0; col < 80; ++col) {
      char32_t c = CellAt(row, col).chars[0];
      // libvterm reports 0 for an erased cell; it is turned into a blank so that rows compare as
      // text.
      text += c == 0 ? U' ' : c;
    }
    return text;
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

  bool cursorVisible = true;
  int cursorShape = 0;

 private:
  static int SetProp(VTermProp prop, VTermValue* value, void* user) {
    // libvterm hands back the pointer registered in the constructor; the returned 1 tells it that
    // the property was accepted.
    auto* self = static_cast<Screen*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape = value->number;
    return 1;
  }

  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
};

// Gives -1 for a colour of the wrong kind for the mode or outside the palette. No attribute holds
// -1, so such a cell counts as a mismatch.
int ColorOf(const VTermColor& color, bool trueColor) {
  if (trueColor) {
    if (!VTERM_COLOR_IS_RGB(&color)) return -1;
    for (int i = 0; i < 16; ++i)
      if (Vga[i][0] == color.rgb.red && Vga[i][1] == color.rgb.green && Vga[i][2] == color.rgb.blue)
        return i;
    return -1;
  }
  if (!VTERM_COLOR_IS_INDEXED(&color)) return -1;
  return PcColorOfAnsi(color.indexed.idx);
}

// Every cell of the shown page, and the cursor, as the terminal shows them.
void ExpectShows(const Screen& screen, const VideoMemory& video, bool trueColor,
                 std::optional<std::pair<int, int>> pointer = std::nullopt) {
  int page = video.ShownPage();
  // Stops after five bad cells, so that a wholly wrong page does not bury the log under 2000
  // messages.
  int mismatches = 0;
  for (int row = 0; row < video.Rows() && mismatches < 5; ++row) {
    for (int col = 0; col < 80 && mismatches < 5; ++col) {
      Cell want = video.Read(page, row, col);
      int fg = want.attr & 0x0F;
      // The top bit of the attribute is blink and not a bright background, so the background has
      // three bits: 0x9E means colour 14 on 1, blinking.
      int bg = (want.attr >> 4) & 0x07;
      if (pointer && *pointer == std::pair{row, col}) std::swap(fg, bg);
      VTermScreenCell got = screen.CellAt(row, col);
      bool same = got.chars[0] == Cp437ToUnicode(want.ch) && ColorOf(got.fg, trueColor) == fg &&
                  ColorOf(got.bg, trueColor) == bg && got.attrs.blink == ((want.attr & 0x80) != 0);
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << "cell " << row << "," << col << ": want code " << int(want.ch) << " attr "
                      << int(want.attr) << ", got U+" << std::hex << got.chars[0] << " fg "
                      << ColorOf(got.fg, trueColor) << " bg " << ColorOf(got.bg, trueColor)
                      << " blink " << got.attrs.blink;
      }
    }
  }
  // A cursor below the last row counts as hidden. Its position is compared only while it is
  // visible, because a hidden one may rest anywhere.
  bool visible = video.CursorVisible() && video.CursorRow(page) < video.Rows();
  EXPECT_EQ(screen.cursorVisible, visible);
  if (visible) {
    EXPECT_EQ(screen.Cursor().row, video.CursorRow(page));
    EXPECT_EQ(screen.Cursor().col, video.CursorCol(page));
  }
}

class DisplayRoundTrip : public testing::TestWithParam<bool> {};

TEST_P(DisplayRoundTrip, RandomPagesAndIncrementalUpdates) {
  bool trueColor = GetParam();
  // The fixed seed repeats the same pages and steps in each run, so a reported step can be
  // reproduced.
  std::mt19937 random(42);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  VideoMemory video;
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col)
      video.WriteCharAttr(0, row, col, static_cast<std::uint8_t>(below(256)),
                          static_cast<std::uint8_t>(below(256)), 1);
  video.SetCursor(0, 12, 34);
  Display display(trueColor);
  Screen screen(25);
  screen.Feed(display.StartSequence());
  screen.Feed(display.Render(video, std::nullopt));
  ExpectShows(screen, video, trueColor);
  // With nothing changed the result must be quite empty, without even the brackets around an
  // update.
  EXPECT_EQ(display.Render(video, std::nullopt), "");

  for (int step = 0; step < 60; ++step) {
    switch (below(5)) {
      case 0:
        // A run of 1 to 120 cells can be longer than a row, so it also covers writes that go over
        // the end of one.
        video.WriteCharAttr(0, below(25), below(80), static_cast<std::uint8_t>(below(256)),
                            static_cast<std::uint8_t>(below(256)), 1 + below(120));
        break;
      case 1:
        // The random bytes include control codes such as carriage return, line feed and backspace,
        // so this moves the cursor and can scroll the page.
        for (int i = 0; i < 30; ++i)
          video.Teletype(0, static_cast<std::uint8_t>(below(256)), std::nullopt);
        break;
      case 2:
        // The four edges are drawn independently and may be crossed; whatever VideoMemory makes of
        // such a window, the terminal has to show the same.
        video.ScrollUp(0, below(4), below(25), below(80), below(25), below(80),
                       static_cast<std::uint8_t>(below(256)));
        break;
      case 3:
        video.SetCursor(0, below(25), below(80));
        break;
      default:
        // Two characters from column 79 on touch the last column, where a terminal holds back its
        // wrap and the next output can easily land in the wrong place.
        video.WriteChar(0, below(25), 79, static_cast<std::uint8_t>(below(256)), 2);
        break;
    }
    std::string bytes = display.Render(video, std::nullopt);
    if (!bytes.empty()) {
      // Mode 2026 is synchronized output: the terminal holds its picture between the two
      // sequences, so a half-drawn update is not seen.
      EXPECT_EQ(bytes.rfind("\x1b[?2026h", 0), 0u);
      EXPECT_TRUE(bytes.ends_with("\x1b[?2026l"));
    }
    screen.Feed(bytes);
    ExpectShows(screen, video, trueColor);
    // Once the terminal differs, later steps would mostly repeat the same mismatches, so the first
    // bad step ends the test.
    if (HasFailure()) FAIL() << "after step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(Colors, DisplayRoundTrip, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                           return param.param ? "TrueColor" : "SixteenColors";
                         });

TEST(DisplayTest, EveryCodeAndAttributeHasItsGlyphAndColors) {
  for (bool trueColor : {false, true}) {
    VideoMemory video;
    // The code also serves as the attribute, so 256 cells cover all glyphs and all attributes at
    // once. They end at row 3, column 15, since 255 = 3 * 80 + 15.
    for (int code = 0; code < 256; ++code)
      video.WriteCharAttr(0, code / 80, code % 80, static_cast<std::uint8_t>(code),
                          static_cast<std::uint8_t>(code), 1);
    Display display(trueColor);
    Screen screen(25);
    screen.Feed(display.Render(video, std::nullopt));
    ExpectShows(screen, video, trueColor);
  }
}

TEST(DisplayTest, OneCellChangeWritesOneCell) {
  VideoMemory video;
  video.WriteCharAttr(0, 0, 0, 'a', 0x1E, 80 * 25);
  Display display(false);
  Screen screen(25);
  screen.Feed(display.Render(video, std::nullopt));
  // The new cell keeps attribute 0x1E, which the whole page already uses, so no colour change is
  // due, and the byte limit below leaves no room for one.
  video.WriteCharAttr(0, 10, 40, 'b', 0x1E, 1);
  std::string bytes = display.Render(video, std::nullopt);
  screen.Feed(bytes);
  ExpectShows(screen, video, false);
  // Brackets (16), a move there (8), the glyph, a move back (8).
  EXPECT_LE(bytes.size(), 34u) << bytes;
}

TEST(DisplayTest, MousePointerCellIsInvertedWhileGiven) {
  for (bool trueColor : {false, true}) {
    VideoMemory video;
    video.WriteCharAttr(0, 0, 0, 'x', 0x2F, 80 * 25);  // white on green, as the program's own
    Display display(trueColor);
    Screen screen(25);
    std::pair<int, int> pointer{3, 40};
    screen.Feed(display.Render(video, pointer));
    ExpectShows(screen, video, trueColor, pointer);
    // 0x2F is colour 15 on 2, so the inverted cell has background 15. No attribute can ask for
    // that itself, as its background ends at 7.
    EXPECT_EQ(ColorOf(screen.CellAt(3, 40).bg, trueColor), 15);
    // The old pointer cell has to get its own colours back in the same update, and the new one is
    // the last cell of the screen, where a careless write would scroll it.
    pointer = {24, 79};
    screen.Feed(display.Render(video, pointer));
    ExpectShows(screen, video, trueColor, pointer);
    screen.Feed(display.Render(video, std::nullopt));
    ExpectShows(screen, video, trueColor);
  }
}

TEST(DisplayTest, CursorShapeAndVisibility) {
  struct Case {
    std::uint8_t start, end;
    int shape;
  };
  // The height of the scan-line range decides, not its position: 6-7 and 13-14 are both
  // underlines, while 4-7 is tall enough for a block. A start after the end, as in 7-1, counts as
  // a block.
  const Case cases[] = {
      {6, 7, VTERM_PROP_CURSORSHAPE_UNDERLINE},       {0, 7, VTERM_PROP_CURSORSHAPE_BLOCK},
      {4, 7, VTERM_PROP_CURSORSHAPE_BLOCK},           {13, 14, VTERM_PROP_CURSORSHAPE_UNDERLINE},
      {0x0B, 0x0C, VTERM_PROP_CURSORSHAPE_UNDERLINE}, {7, 1, VTERM_PROP_CURSORSHAPE_BLOCK},
  };
  VideoMemory video;
  Display display(true);
  Screen screen(25);
  for (const auto& c : cases) {
    video.SetCursorShape(c.start, c.end);
    // No cell changes between these rounds, so Render has to notice the new shape by itself.
    screen.Feed(display.Render(video, std::nullopt));
    EXPECT_EQ(screen.cursorShape, c.shape) << int(c.start) << "-" << int(c.end);
    EXPECT_TRUE(screen.cursorVisible);
  }
  video.SetCursorVisible(false);
  screen.Feed(display.Render(video, std::nullopt));
  EXPECT_FALSE(screen.cursorVisible);
  // Switched on again first, so that the next check shows hiding by position alone.
  video.SetCursorVisible(true);
  video.SetCursor(0, 30, 0);  // off the 25-row screen: the BIOS way of hiding it
  screen.Feed(display.Render(video, std::nullopt));
  EXPECT_FALSE(screen.cursorVisible);
  video.SetCursor(0, 24, 79);
  screen.Feed(display.Render(video, std::nullopt));
  ExpectShows(screen, video, true);
}

TEST(DisplayTest, SmallTerminalShowsANoticeUntilItFits) {
  VideoMemory video;
  video.WriteCharAttr(0, 0, 0, '#', 0x1F, 80 * 25);
  Display display(false);
  Screen screen(24);
  // Display is told the terminal's size by this call, so it has to agree with the size of the
  // Screen that gets the output.
  display.SetTerminalSize(80, 24);
  std::string bytes = display.Render(video, std::nullopt);
  // This sequence asks the terminal to resize itself to 25 rows of 80 columns; the notice is for
  // terminals that do not comply.
  EXPECT_NE(bytes.find("\x1b[8;25;80t"), std::string::npos);
  screen.Feed(bytes);
  std::u32string notice =
      U"TAVIRO needs a terminal of 80 x 25; this one is 80 x 24. Please enlarge it.";
  EXPECT_EQ(screen.Row(0).substr(0, notice.size()), notice);
  EXPECT_EQ(screen.Row(1), std::u32string(80, U' '));
  // Drawing waits while the terminal is too small.
  video.WriteCharAttr(0, 5, 5, 'x', 0x1F, 1);
  EXPECT_EQ(display.Render(video, std::nullopt), "");

  screen.Resize(25);
  display.SetTerminalSize(80, 25);
  // The x written while drawing was held back has to appear now as well, because the whole page is
  // compared.
  screen.Feed(display.Render(video, std::nullopt));
  ExpectShows(screen, video, false);

  // The 50-row mode in a 25-row terminal, then back to 25 rows.
  video.SetRows(50);
  screen.Feed(display.Render(video, std::nullopt));
  EXPECT_EQ(screen.Row(0).substr(0, 34), U"TAVIRO needs a terminal of 80 x 50");
  video.SetRows(25);
  screen.Feed(display.Render(video, std::nullopt));
  ExpectShows(screen, video, false);
}

TEST(DisplayTest, SmallerModeErasesTheRowsBelow) {
  VideoMemory video;
  video.SetRows(50);
  video.WriteCharAttr(0, 0, 0, '#', 0x1F, 80 * 50);
  Display display(false);
  display.SetTerminalSize(100, 50);
  Screen screen(50, 100);
  screen.Feed(display.Render(video, std::nullopt));
  video.SetRows(25);
  video.WriteCharAttr(0, 0, 0, '#', 0x1F, 80 * 25);
  screen.Feed(display.Render(video, std::nullopt));
  ExpectShows(screen, video, false);
  // Code 0 means that the cell was erased rather than drawn as a blank, and its background must be
  // the terminal's default, not the blue of attribute 0x1F.
  EXPECT_EQ(screen.CellAt(25, 0).chars[0], 0u);
  VTermScreenCell below = screen.CellAt(25, 0);
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&below.bg));
  // Back at 50 rows, the rows below 25 are drawn again.
  video.SetRows(50);
  video.WriteCharAttr(0, 0, 0, '#', 0x1F, 80 * 50);
  screen.Feed(display.Render(video, std::nullopt));
  ExpectShows(screen, video, false);
}

TEST(DisplayTest, InvalidateRepaintsEverything) {
  VideoMemory video;
  video.WriteCharAttr(0, 0, 0, 'k', 0x4E, 80 * 25);
  Display display(true);
  Screen screen(25);
  screen.Feed(display.Render(video, std::nullopt));
  // A fresh terminal acts as one whose picture was lost. Video memory has not changed, so without
  // Invalidate the next Render would be empty and this screen would stay blank.
  Screen other(25);
  display.Invalidate();
  other.Feed(display.Render(video, std::nullopt));
  ExpectShows(other, video, true);
}

TEST(DisplayTest, RestoreLeavesTheCursorBelowTheDosScreen) {
  struct Case {
    int lastTextRow;  // -1: an empty screen
    int cursorRow;
    int terminalRows;
    int expectedRow;
  };
  // The expected row is one below the lower of last text row and cursor, held to the last terminal
  // row: text 5 and cursor 2 give 6, text 3 and cursor 9 give 10, while 24 and 24 on 25 rows stay
  // at 24.
  const Case cases[] = {
      {5, 2, 25, 6}, {3, 9, 25, 10}, {-1, 0, 25, 1}, {24, 24, 25, 24}, {24, 3, 40, 25}};
  for (const auto& c : cases) {
    VideoMemory video;
    if (c.lastTextRow >= 0) video.WriteCharAttr(0, c.lastTextRow, 10, 'q', 0x07, 1);
    video.SetCursor(0, c.cursorRow, 7);
    Display display(false);
    display.SetTerminalSize(80, c.terminalRows);
    Screen screen(c.terminalRows);
    screen.Feed(display.Render(video, std::nullopt));
    std::string restore = display.RestoreSequence(video);
    // These undo the keyboard, mouse, colour and cursor settings and end a pending synchronized
    // update. One left on would disturb whatever uses the terminal next, for instance with mouse
    // reports in its input.
    for (const char* mode : {"\x1b[<u", "\x1b[>4m", "\x1b[?1003l", "\x1b[?1006l", "\x1b[?1000l",
                             "\x1b[0m", "\x1b[0 q", "\x1b[?25h", "\x1b[?2026l"})
      EXPECT_NE(restore.find(mode), std::string::npos) << mode;
    screen.Feed(restore);
    EXPECT_EQ(screen.Cursor().row, c.expectedRow) << c.lastTextRow << " " << c.cursorRow;
    // What the terminal prints next, such as a shell prompt, has to start at the left edge.
    EXPECT_EQ(screen.Cursor().col, 0);
    if (c.lastTextRow == 24 && c.terminalRows == 25) {
      // The line feed at the bottom moved the DOS screen up by one to make room.
      EXPECT_EQ(screen.CellAt(23, 10).chars[0], U'q');
    }
  }
}

TEST(DisplayTest, StartSequenceAsksForTheKeyboardModes) {
  Display display(false);
  std::string start = display.StartSequence();
  EXPECT_NE(start.find("\x1b[>4;2m"), std::string::npos);
  EXPECT_NE(start.find("\x1b[>1u"), std::string::npos);
  // 1049 would switch to the alternate screen, whose contents disappear on leaving it; the DOS
  // screen is meant to stay visible above the prompt.
  EXPECT_EQ(start.find("\x1b[?1049h"), std::string::npos);
  // 1003 reports mouse movement even with no button held, and 1006 sends positions as decimal
  // numbers, which do not run out in wide terminals.
  EXPECT_EQ(Display::MouseReportingOn(), "\x1b[?1003h\x1b[?1006h");
}

}  // namespace
}  // namespace machine
