#include "taviro/screen/Menu.h"

#include <algorithm>
#include <string_view>

#include "machine/Cp437.h"
#include "taviro/screen/Mouse.h"
#include "taviro/screen/TextScreen.h"

namespace taviro {
namespace {

constexpr int KeyEnter = 13;
constexpr int KeyEsc = 27;
constexpr int KeySpace = 32;
constexpr int ScanUp = 72;
constexpr int ScanDown = 80;
// Taken as the key when the mouse moved the highlight: it only causes a redraw.
constexpr char MouseMoved = '\xFE';
constexpr int HighlightForeground = 14;
constexpr int HighlightBackground = 0;

struct Menu {
  Program& program;
  std::vector<std::string>& items;
  int row;
  int column;
  int attribute;
  int count;  // N
  int width;  // W

  void DrawItem(int item) const {
    Services& services = program.services;
    services.Locate(row + item - 1, column);
    services.SetColourAttribute(attribute);
    services.Print(std::string(1, Box::Vertical) + items[static_cast<std::size_t>(item)] +
                   Box::Vertical);
  }

  void DrawHighlighted(int item) const {
    Services& services = program.services;
    services.Locate(row + item - 1, column + 1);
    services.SetColour(HighlightForeground, HighlightBackground);
    services.Print(items[static_cast<std::size_t>(item)]);
  }

  void PointAt(int item) const {
    SetMousePosition(program, program.mouse.LastMouseX, (row + item - 2) * 8);
  }

  // The first item after `selection`, wrapping round, whose text begins with `code`.
  int FirstLetterJump(int selection, int code) const {
    for (int k = selection + 1; k <= 2 * count; ++k) {
      int j = k % (count + 1);
      if (j == 0) j = 1;
      std::string_view text = items[static_cast<std::size_t>(j)];
      const auto first = text.find_first_not_of(' ');
      if (first != std::string_view::npos && static_cast<std::uint8_t>(text[first]) == code)
        return j;
    }
    return selection;
  }
};

void Draw(Menu& menu) {
  Services& services = menu.program.services;
  const std::string& title = menu.items[0];
  const std::string border(static_cast<std::size_t>(menu.width), Box::MenuHorizontal);
  services.SetColourAttribute(menu.attribute);
  if (!title.empty() && menu.row != 1) {
    services.Locate(menu.row - 2, menu.column);
    services.Print(Box::MenuTopLeft + border + Box::MenuTopRight);
    services.Locate(menu.row - 1, menu.column + (menu.width - static_cast<int>(title.size())) / 2);
    services.Print(Box::Vertical + title + Box::Vertical);
  }
  const int shadowColumn = menu.column + menu.width + 2;
  for (int i = 1; i <= menu.count; ++i) {
    menu.DrawItem(i);
    DrawShadow(menu.program, menu.row + i - 1, shadowColumn, 2);
  }
  services.SetColourAttribute(menu.attribute);
  services.Locate(menu.row + menu.count, menu.column);
  services.Print(Box::MenuBottomLeft + border + Box::MenuBottomRight);
  DrawShadow(menu.program, menu.row + menu.count, shadowColumn, 2);
  DrawShadow(menu.program, menu.row + menu.count + 1, menu.column + 1, menu.width + 3);
}

}  // namespace

void ShowMenu(Program& program, std::vector<std::string>& items, int row, int column,
              int foreground, int background, int& selection) {
  Services& services = program.services;
  SessionState& session = program.session;
  const int count = static_cast<int>(items.size()) - 1;
  if (count < 1 || column > 79 || count + row > program.settings.ScreenRows - 1 || foreground < 0 ||
      foreground > 31 || background < 0 || background > 15) {
    // A programming error: say so and let the caller go on with its selection unchanged.
    // Nothing was saved on page 2, so nothing is restored either.
    session.ErrorFlag = 1;
    services.Print("Menu screw-up, call programmer!");
    services.NewLine();
    session.PendingKey = services.WaitKey();
    program.screen.PopupSaved = false;
    session.ErrorFlag = 0;
    return;
  }

  services.CopyPage(0, 2);
  int width = 0;
  for (const std::string& item : items)
    width = std::max(width, static_cast<int>(item.size()));
  for (int i = 1; i <= count; ++i)
    items[static_cast<std::size_t>(i)].resize(width, ' ');
  Menu menu{program, items, row, column, TextAttribute(foreground, background), count, width};
  Draw(menu);

  int current = selection < 1 || selection > count ? 1 : selection;
  int previous = current;
  // The pointer starts on the highlighted item, so that the item under it agrees with the
  // keyboard's choice; from then on keyboard moves take the pointer along.
  menu.PointAt(current);
  int pointerY = -1;  // the pixel row of the last mouse read; -1 before the first
  std::string shownTime;
  int code = 0;
  for (;;) {
    menu.DrawItem(previous);
    menu.DrawHighlighted(current);
    previous = current;
    for (int show = 0; show < 2; ++show) {
      int function = 1, buttons = 0, x = 0, y = 0;
      MouseCall(program, function, buttons, x, y);
    }

    std::string key;
    while (key.empty()) {
      key = services.InKey();
      // The clock is written only when its text changes: an unchanged screen keeps the
      // machine idle between polls.
      std::string time = FormatCurrentTime(program);
      if (time != shownTime) {
        services.HideCursor();
        SelectColours(program, program.settings.MainColors);
        services.Locate(1, 69);
        services.Print(time);
        shownTime = time;
      }
      if (program.settings.UseMouse == "y") {
        int function = 3, buttons = 0;
        int x = program.mouse.LastMouseX;
        int y = program.mouse.LastMouseY;
        MouseCall(program, function, buttons, x, y);
        // The pointer chooses only when it has moved; a pointer that stays where the
        // keyboard put it (or no mouse at all) leaves the keyboard's choice alone.
        if (pointerY >= 0 && y != pointerY) current = std::clamp(y / 8 + 1 - row + 1, 1, count);
        pointerY = y;
        if (buttons == MouseButtons::LeftClick) key = "\r";
        if (buttons == MouseButtons::RightClick) key = "\x1b";
        if (key.empty() && current != previous) key = std::string(1, MouseMoved);
      }
    }
    {
      int function = 2, buttons = 0, x = 0, y = 0;
      MouseCall(program, function, buttons, x, y);
    }

    code = key.size() >= 2 ? static_cast<std::uint8_t>(key[1])
                           : machine::Cp437Upper(static_cast<std::uint8_t>(key[0]));
    if (key.size() == 1 && (code == KeyEnter || code == KeyEsc || code == KeySpace)) {
      if (code == KeyEsc) session.ExitFlag = 1;
      if (code == KeyEnter) session.ExitFlag = 2;
      break;
    }
    if (key.size() == 1) {
      const int jump = menu.FirstLetterJump(current, code);
      if (jump != current) {
        current = jump;
        menu.DrawItem(previous);
        menu.DrawHighlighted(current);
        previous = current;
        menu.PointAt(current);
      }
    } else if (code == ScanUp || code == 56) {
      --current;
    } else if (code == ScanDown || code == 50) {
      ++current;
    }
    if (current > count) current = 1;
    if (current < 1) current = count;
    if (key.size() >= 2 && current != previous) menu.PointAt(current);
  }

  selection = current;
  if (code == KeyEsc) {
    session.ExitFlag = 1;
    selection = 0;
  }
  services.SetColourAttribute(menu.attribute);
  services.CopyPage(2, 0);
  program.screen.PopupSaved = false;
  session.ErrorFlag = 0;
}

}  // namespace taviro
