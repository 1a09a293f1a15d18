/*
 * Reads numbers out of BASIC texts and writes them back in BASIC's form. NumberValue copies just
 * the part it accepts into a string of its own and lets strtod convert that. NumberText lets
 * snprintf do the rounding and then reshapes the result, and StrText builds on NumberText.
 */
#include "taviro/screen/NumberText.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace taviro {

double NumberValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ')
    ++i;
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  bool digits = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    number += text[i++];
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      number += text[i++];
      digits = true;
    }
  }
  // Texts such as "", "-" or "." have no digit on either side of the point and give 0 here.
  if (!digits) return 0;
  // The exponent is built apart and joined only when a digit follows, so "2E+" still gives 2. D is
  // rewritten as e for strtod: "1D3" becomes "1e3".
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::string exponent = "e";
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    const std::size_t firstDigit = j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
      exponent += text[j++];
    if (j > firstDigit) number += exponent;
  }
  const double value = std::strtod(number.c_str(), nullptr);
  // An overflowing text such as "1E999" converts to infinity and is answered as 0.
  return std::isfinite(value) ? value : 0;
}

std::string NumberText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.7G", static_cast<double>(static_cast<float>(value)));
  std::string text = buffer;
  // BASIC writes exponents with at least two digits and no zero before the point.
  if (auto e = text.find('E'); e != std::string::npos) {
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    const char sign = exponent[0];
    exponent.erase(0, 1);
    // Stops at two digits: "008" becomes "08".
    while (exponent.size() > 2 && exponent[0] == '0')
      exponent.erase(0, 1);
    text = mantissa + "E" + sign + exponent;
  }
  if (text.rfind("0.", 0) == 0)
    text.erase(0, 1);
  else if (text.rfind("-0.", 0) == 0)
    text.erase(1, 1);
  return text;
}

std::string StrText(double value) {
  const std::string text = NumberText(value);
  return text[0] == '-' ? text : " " + text;
}

}  // namespace taviro
