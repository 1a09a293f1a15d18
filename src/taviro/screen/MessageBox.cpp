/*
 * Wraps a text into a framed box, shows it over the current screen and waits in the way its kind
 * asks for. MessageBox looks up title, colours and behaviour in a table, saves the screen on page
 * 2, draws through DrawMessageBox, waits or reads an answer, and copies page 2 back. PopupSaved
 * carries over between calls: it tells whether page 2 already holds the screen beneath a box.
 * DrawMessageBox also leaves the line ends and the cursor position for whoever prints or edits in
 * the box next.
 */
#include "taviro/screen/MessageBox.h"

#include <cmath>

#include "machine/Cp437.h"
#include "taviro/screen/Mouse.h"
#include "taviro/screen/TextScreen.h"

namespace taviro {
namespace {

// The title and colours belong to the kind asked for, the behaviour to the one in becomes. Kind 8,
// for example, has its own title in warning colours but waits for an answer as kind 4 does.
struct KindInfo {
  const char* title;
  bool warning;  // drawn in the warning colours
  int becomes;   // the kind it acts as
  bool cursor;   // shows the text cursor while it waits
};

// Indexed by kind.
constexpr std::array<KindInfo, 17> Kinds{{
    {"Message", false, 0, false},
    {"WARNING", true, 1, false},
    {"ALARM RINGING", false, 2, false},
    {"Message", false, 3, false},
    {"Information needed", false, 4, true},
    {"Information needed", false, 5, true},
    {"Message", false, 6, false},
    {"Message", false, 7, false},
    {"ABOUT TO DELETE A FILE OR DIRECTORY", true, 4, true},
    {"Message", false, 1, false},
    {"ABOUT TO OVERWRITE A FILE", true, 4, true},
    {"OPERATION CANCELLED", false, 0, false},
    {"ABOUT TO CLEAR EDITOR", true, 4, true},
    {"Status", false, 7, false},
    {"Information", false, 5, false},
    {"READY TO START", false, 5, true},
    {"Message", false, 3, false},
}};

constexpr char Esc[] = "\x1b";

std::string LowerKey(std::string key) {
  // A longer string is an extended key whose second character is a scan code; changing its case
  // would turn it into another key.
  if (key.size() == 1)
    key[0] = static_cast<char>(machine::Cp437Lower(static_cast<std::uint8_t>(key[0])));
  return key;
}

// A key from the keyboard or, failing that, a mouse click; waits for one.
std::string WaitKeyOrClick(Program& program) {
  for (;;) {
    std::string key = program.services.InKey();
    // A click replaces a key read in the same pass.
    MouseKey(program, key);
    if (!key.empty()) return key;
  }
}

int BoxRow(const Program& program) {
  return program.settings.ScreenRows / 2 - 3;
}

}  // namespace

std::array<int, 4> MessageLineEnds(std::string_view text) {
  std::array<int, 4> ends{};
  std::size_t start = 0;
  const std::size_t width = MessageLineWidth;
  for (int& end : ends) {
    if (start >= text.size()) break;
    std::size_t stop;
    if (text.size() - start <= width) {
      stop = text.size();
    } else {
      // The search may run back into an earlier line, hence the test against start. For 40
      // characters with the last usable blank at index 29, the first line ends at 30 and the
      // second at 40, giving 30, 40, 0, 0. Every line takes at least one character, so the ends
      // rise until the text is used up.
      const std::size_t blank = text.rfind(' ', start + width - 1);
      stop = blank != std::string_view::npos && blank >= start ? blank + 1 : start + width;
    }
    end = static_cast<int>(stop);
    start = stop;
  }
  return ends;
}

void DrawMessageBox(Program& program, const std::string& text, const std::string& title, int row,
                    int column, int foreground, int background) {
  Services& services = program.services;
  const int attribute = TextAttribute(foreground, background);
  services.SetColourAttribute(attribute);
  const std::string rule(MessageLineWidth, Box::Horizontal);
  auto padded = [](std::string_view s) {
    std::string line(s.substr(0, MessageLineWidth));
    line.resize(MessageLineWidth, ' ');
    return line;
  };

  // A corner with the right character and colour is taken as proof that the frame stands, so
  // repeated calls while editing rewrite only the text rows.
  if (services.CharAt(row, column) != static_cast<std::uint8_t>(Box::TopLeft) ||
      services.AttributeAt(row, column) != attribute) {
    services.Locate(row, column);
    services.Print(Box::TopLeft + rule + Box::TopRight);
    services.Locate(row + 1, column);
    services.Print(Box::Vertical + padded(title) + Box::Vertical);
    services.Locate(row + 2, column);
    services.Print(Box::TeeLeft + rule + Box::TeeRight);
    for (int offset = 3; offset <= 5; ++offset) {
      services.Locate(row + offset, column);
      services.Print(Box::Vertical + std::string(MessageLineWidth, ' ') + Box::Vertical);
    }
    services.Locate(row + 6, column);
    services.Print(Box::BottomLeft + rule + Box::BottomRight);
  } else {
    services.Locate(row + 1, column + 1);
    services.Print(padded(title));
  }

  const std::array<int, 4> ends = MessageLineEnds(text);
  ScreenState& screen = program.screen;
  screen.LineEnd1 = ends[0];
  screen.LineEnd2 = ends[1];
  screen.LineEnd3 = ends[2];
  screen.LineEnd4 = ends[3];

  int lastLine = 1;
  int lastLength = 0;
  int lineStart = 0;
  for (int line = 1; line <= 3; ++line) {
    const int end = ends[static_cast<std::size_t>(line - 1)];
    const bool drawn = line == 1 || end > ends[static_cast<std::size_t>(line - 2)];
    std::string_view part;
    if (drawn)
      part = std::string_view(text).substr(static_cast<std::size_t>(lineStart),
                                           static_cast<std::size_t>(end - lineStart));
    services.Locate(row + 2 + line, column + 1);
    services.Print(padded(part));
    if (drawn && (line == 1 || !part.empty())) {
      lastLine = line;
      lastLength = static_cast<int>(std::min(part.size(), std::size_t{MessageLineWidth}));
    }
    if (drawn) lineStart = end;
  }
  services.Locate(row + 2 + lastLine, column + lastLength + 1);
}

void MessageBox(Program& program, std::string& text, int& kind) {
  Services& services = program.services;
  Settings& settings = program.settings;
  ScreenState& screen = program.screen;
  SessionState& session = program.session;

  if (settings.MessageColors.foreground == 0 && settings.MessageColors.background == 0)
    settings.MessageColors.foreground = 15;
  if (screen.OutputShown) services.CopyPage(2, 0);
  services.HideCursor();

  const int original = kind >= 0 && kind <= 16 ? kind : 0;
  const KindInfo& info = Kinds[static_cast<std::size_t>(original)];
  ColourPair colours = info.warning ? settings.WarningColors : settings.MessageColors;
  // Equal colours would make the text invisible.
  if (colours.foreground == colours.background) colours = ColourPair{7, 0};
  const int column = original == 16 ? 41 : 22;
  kind = info.becomes;

  // Kind 3 leaves its box standing with PopupSaved set. A following box must not save that picture
  // over page 2, or the restore would bring the old box back instead of the screen beneath it.
  if (!screen.PopupSaved) services.CopyPage(0, 2);
  screen.PopupSaved = true;
  const int row = BoxRow(program);
  DrawMessageBox(program, text, info.title, row, column, colours.foreground, colours.background);
  if (info.cursor) services.ShowCursor();
  services.DiscardKeys();

  switch (kind) {
    case 0:
      Delay(program, 1.0);
      break;
    case 1:
      services.Sound(1000, 0.5);
      session.PendingKey = WaitKeyOrClick(program);
      if (session.PendingKey == Esc) session.ErrorFlag = 2;
      break;
    case 2: {
      // A duration of 0.5 gives 300 rounds; zero or less gives none. A key or click ends the
      // ringing early.
      const long rounds = std::lround(static_cast<double>(settings.AlarmDuration) * 600.0);
      for (long i = 0; i < rounds; ++i) {
        services.Sound(1024, 1);
        services.Sound(768, 1);
        services.HideCursor();
        services.SetColour(colours.foreground, colours.background);
        // This is the title row of the box, to the right of the title.
        services.Locate(settings.ScreenRows / 2 - 2, 42);
        services.Print(FormatCurrentTime(program));
        std::string key = services.InKey();
        MouseKey(program, key);
        if (!key.empty()) break;
      }
      services.DiscardKeys();
      // Cleared before the common ending below, so that page 1 is not copied over the restored
      // screen.
      screen.OutputShown = false;
      if (program.hooks.RecomputeNextEvent) program.hooks.RecomputeNextEvent();
      break;
    }
    case 3:
      break;
    case 4: {
      text.clear();
      std::string key;
      // Esc does not end this loop. An asterisk is returned as typed but echoed as Yes.
      while (key != "y" && key != "n" && key != "*")
        key = LowerKey(services.WaitKey());
      text = key;
      services.SetColour(colours.foreground, colours.background);
      services.Print(key == "n" ? " No" : " Yes");
      Delay(program, 0.01);
      break;
    }
    case 5: {
      text = LowerKey(WaitKeyOrClick(program));
      if (text == Esc) session.ExitFlag = 1;
      services.SetColour(colours.foreground, colours.background);
      // Only a character can be echoed; an extended key or a control key shows nothing.
      if (text.size() == 1 && static_cast<std::uint8_t>(text[0]) >= 32) services.Print(text);
      break;
    }
    case 6:
      Delay(program, 0.3);
      break;
    case 7:
      services.PauseSeconds(2.0);
      break;
  }

  if (kind != 3) {
    services.CopyPage(2, 0);
    screen.PopupSaved = false;
    services.ShowCursor();
  }
  SelectColours(program, settings.MainColors);
  if (screen.OutputShown) services.CopyPage(1, 0);
  // A key pressed while a timed box stood is consumed here.
  if (services.InKey() == Esc) session.ExitFlag = 1;
}

std::string MessageBox(Program& program, std::string_view text, int kind) {
  std::string answer(text);
  // A std::string and an int variable select the overload with reference parameters, so this does
  // not call itself.
  MessageBox(program, answer, kind);
  return answer;
}

void Delay(Program& program, double seconds) {
  double start = program.services.Timer();
  if (start > 86399) start = 0;
  // The clock starts again at 0 at midnight. A wait of 5 seconds begun at 86398 would need 86403,
  // which is not reached, so a time below start also ends it.
  for (;;) {
    const double now = program.services.Timer();
    if (now > start + seconds || now < start) return;  // past midnight: stop there
  }
}

}  // namespace taviro
