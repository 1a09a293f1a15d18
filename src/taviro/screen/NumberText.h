#pragma once
// Numbers as the program reads and writes them in its texts: BASIC's VAL and STR$. Every
// place that turns a number into text or back uses these.

#include <string>
#include <string_view>

namespace taviro {

// The number at the start of a text as BASIC's VAL reads it: leading blanks, an optional sign,
// digits with an optional point and exponent (E or D). 0 when there is none.
double NumberValue(std::string_view text);

// A single-precision number as BASIC writes it, without the leading blank: at most 7
// significant digits, no zero before the point (".5", "-2.25", "15", "1E+08").
std::string NumberText(double value);

// STR$: the same with a leading blank for a number that is not negative (" 6", "-1").
std::string StrText(double value);

}  // namespace taviro
