/*
 * Builds coloured text, shadows and day and time texts on top of the program's services. The
 * colour selectors change the current colour, which BlankStrip and later printing then use, while
 * DrawShadow works with an attribute of its own and leaves that colour alone. The time functions
 * format a given text or, when it is empty, the clock's.
 */
#include "taviro/screen/TextScreen.h"

#include <algorithm>

#include "taviro/screen/NumberText.h"

namespace taviro {

void SelectColours(Program& program, const ColourPair& pair) {
  program.services.SetColour(pair.foreground, pair.background);
}

// Backgrounds count modulo 8, so a bright foreground loses its brightness when swapped: 14 on 1
// becomes 1 on 6.
void SelectInverse(Program& program, const ColourPair& pair) {
  program.services.SetColour(pair.background, pair.foreground);
}

void BlankStrip(Program& program, int row, int column, int width) {
  // A negative width would turn into a huge size in the cast below.
  if (width <= 0) return;
  program.services.Locate(row, column);
  program.services.Print(std::string(static_cast<std::size_t>(width), ' '));
}

void DrawShadow(Program& program, int row, int column, int count) {
  const int attribute = TextAttribute(ShadowForeground, ShadowBackground);
  for (int i = 0; i < count; ++i)
    program.services.RecolourCell(row, column + i, attribute);
}

std::string DayName(Program& program) {
  // Four characters a day, padded on the left: weekday 3 starts at 12 and gives " Wed", trimmed to
  // "Wed".
  static constexpr std::string_view Names = " Sun MonTues WedThur Fri Sat";
  const int weekday = std::clamp(program.services.GetDate().weekday, 0, 6);
  program.screen.TodayWeekday = weekday;
  std::string_view name = Names.substr(static_cast<std::size_t>(4 * weekday), 4);
  name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
  return std::string(name);
}

// An empty time is filled in for the caller as well.
std::string FormatTime(Program& program, std::string& time) {
  if (time.empty()) time = program.services.TimeText();
  std::string result;
  if (program.settings.HourMode == 24) {
    result = time;
  } else {
    // The seconds stand after the second colon (a tail after the blank may hold anything).
    std::string seconds;
    if (std::count(time.begin(), time.end(), ':') == 2 && time.size() >= 8)
      seconds = time.substr(6, 2);
    std::string tail;
    if (auto blank = time.find(' '); blank != std::string::npos) tail = time.substr(blank + 1);
    const int hourValue = static_cast<int>(NumberValue(time.substr(0, 2)));
    // Hour 0 becomes 12 am and 13 becomes 1 pm: "13:05:09" gives "1:05:09 pm ".
    int hour = hourValue % 12;
    if (hour == 0) hour = 12;
    result = std::to_string(hour) + ":" + (time.size() > 3 ? time.substr(3, 2) : "");
    if (!seconds.empty()) result += ":" + seconds;
    result += (hourValue >= 12 && hourValue <= 23) ? " pm " : " am ";
    result += tail;
  }
  // Pads shorter results to 11 characters; longer ones stay whole.
  if (result.size() < 11) result.resize(11, ' ');
  return result;
}

std::string FormatCurrentTime(Program& program) {
  std::string now;
  return FormatTime(program, now);
}

}  // namespace taviro
