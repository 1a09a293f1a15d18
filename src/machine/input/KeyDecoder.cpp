#include "machine/input/KeyDecoder.h"

#include <algorithm>
#include <array>

#include "machine/Cp437.h"

namespace machine {
namespace {

constexpr char Esc = '\x1b';
// Numbers in sequences are capped here, so that a hostile one cannot overflow.
constexpr long NumberCap = 10'000'000;
// Mouse coordinates are capped here; no terminal is that large.
constexpr int CellCap = 10'000;
// ESC O with parameters is short; anything longer is not one.
constexpr std::size_t MaxSs3 = 16;

// The numeric parameters of a control sequence: up to 8, each with up to 3 colon-separated
// parts (kitty's key:shifted:base and modifiers:event-type). A part left out reads as -1.
struct Params {
  std::array<std::array<long, 3>, 8> values{};
  std::size_t count = 0;

  long Get(std::size_t index, std::size_t part = 0) const {
    return index < count ? values[index][part] : -1;
  }
};

// False when the text holds anything but digits, ';' and ':'.
bool ParseParams(std::string_view text, Params& out) {
  out = Params{};
  for (auto& v : out.values)
    v.fill(-1);
  if (text.empty()) return true;
  std::size_t index = 0;
  std::size_t part = 0;
  out.count = 1;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (index < out.values.size() && part < 3) {
        long& v = out.values[index][part];
        v = std::min((v < 0 ? 0 : v) * 10 + (c - '0'), NumberCap);
      }
    } else if (c == ';') {
      ++index;
      part = 0;
      if (index < out.values.size()) out.count = index + 1;
    } else if (c == ':') {
      ++part;
    } else {
      return false;
    }
  }
  return true;
}

bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::uint8_t Byte(char c) {
  return static_cast<std::uint8_t>(c);
}

// The driver's button bit of a terminal button number (0 left, 1 middle, 2 right).
int ButtonBit(int code) {
  switch (code) {
    case 0:
      return 1;
    case 1:
      return 4;
    case 2:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, TimePoint now) {
  if (bytes.empty()) return;
  bytes_.append(bytes);
  lastArrival_ = now;
  Decode(false);
}

std::optional<InputEvent> KeyDecoder::Next(TimePoint now) {
  if (events_.empty() && !bytes_.empty() && now - lastArrival_ >= EscWait) Decode(true);
  if (events_.empty()) return std::nullopt;
  InputEvent event = events_.front();
  events_.pop_front();
  return event;
}

std::optional<int> KeyDecoder::MillisecondsUntilEscTimeout(TimePoint now) const {
  if (bytes_.empty()) return std::nullopt;
  auto remaining = lastArrival_ + EscWait - now;
  if (remaining <= TimePoint::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(remaining).count());
}

void KeyDecoder::Clear() {
  bytes_.clear();
  events_.clear();
  heldButtons_ = 0;
}

void KeyDecoder::Decode(bool settle) {
  std::size_t pos = 0;
  while (pos < bytes_.size()) {
    std::size_t used = DecodeAt(pos, settle);
    if (used == 0) break;
    pos += used;
  }
  bytes_.erase(0, pos);
}

std::size_t KeyDecoder::DecodeAt(std::size_t pos, bool settle) {
  std::uint8_t b = Byte(bytes_[pos]);
  if (b == Byte(Esc)) return DecodeEscape(pos, settle);
  if (b < 0x80) {
    EmitByte(b, Mods{});
    return 1;
  }
  return DecodeUtf8At(pos, settle, Mods{});
}

std::size_t KeyDecoder::DecodeEscape(std::size_t pos, bool settle) {
  const std::size_t n = bytes_.size();
  if (pos + 1 >= n) {
    if (!settle) return 0;
    Emit(Key::Char(27));
    return 1;
  }
  const char c = bytes_[pos + 1];
  if (c == '[') return DecodeCsi(pos, pos + 2, settle, false);
  if (c == 'O') return DecodeSs3(pos, pos + 2, settle, false);
  if (c == Esc) {
    // ESC ESC [ ... and ESC ESC O ... are a key with Alt; any other ESC ESC is two Esc.
    if (pos + 2 >= n) {
      if (!settle) return 0;
      Emit(Key::Char(27));
      return 1;
    }
    const char c2 = bytes_[pos + 2];
    if (c2 == '[' || c2 == 'O') {
      // Asked not to settle: an unfinished sequence after the first ESC is settled as Esc
      // followed by that sequence on its own.
      std::size_t used =
          c2 == '[' ? DecodeCsi(pos, pos + 3, false, true) : DecodeSs3(pos, pos + 3, false, true);
      if (used != 0) return used;
      if (!settle) return 0;
    }
    Emit(Key::Char(27));
    return 1;
  }
  Mods alt;
  alt.alt = true;
  if (Byte(c) < 0x80) {
    EmitByte(Byte(c), alt);
    return 2;
  }
  std::size_t used = DecodeUtf8At(pos + 1, settle, alt);
  return used == 0 ? 0 : used + 1;
}

std::size_t KeyDecoder::DecodeUtf8At(std::size_t pos, bool settle, Mods mods) {
  const std::size_t n = bytes_.size();
  const std::uint8_t lead = Byte(bytes_[pos]);
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0) return 1;  // a stray continuation byte or an impossible lead: dropped
  for (std::size_t i = 1; i < length; ++i) {
    if (pos + i >= n) return settle ? n - pos : 0;
    std::uint8_t next = Byte(bytes_[pos + i]);
    // A byte that cannot continue the character ends it: the lead is dropped and that byte
    // is read afresh.
    if (next < 0x80 || next > 0xBF) return 1;
  }
  std::size_t at = pos;
  auto c = DecodeUtf8(std::string_view(bytes_).substr(0, pos + length), at);
  if (!c) return 1;  // overlong or a surrogate
  EmitChar(*c, mods);
  return length;
}

std::size_t KeyDecoder::DecodeCsi(std::size_t start, std::size_t pos, bool settle, bool alt) {
  const std::size_t n = bytes_.size();
  Mods altMods;
  altMods.alt = alt;
  if (pos >= n) {
    if (!settle) return 0;
    EmitByte('[', Mods{false, true, false});  // Alt-[ has no code: the character itself
    return pos - start;
  }
  if (bytes_[pos] == '[') {
    // The Linux console's F1-F5: CSI [ A ... CSI [ E.
    if (pos + 1 >= n) return settle ? n - start : 0;
    const char f = bytes_[pos + 1];
    if (f >= 'A' && f <= 'E') {
      EmitNamed(static_cast<Named>(static_cast<int>(Named::F1) + (f - 'A')), altMods);
      return pos + 2 - start;
    }
    return (f >= 0x40 && f <= 0x7E) ? pos + 2 - start : pos + 1 - start;
  }
  if (bytes_[pos] == 'M') {
    // An X10 mouse report: CSI M and three raw bytes.
    if (pos + 3 >= n) return settle ? n - start : 0;
    DecodeX10Mouse(Byte(bytes_[pos + 1]), Byte(bytes_[pos + 2]), Byte(bytes_[pos + 3]));
    return pos + 4 - start;
  }
  std::size_t i = pos;
  while (i < n && i - start < MaxSequence && Byte(bytes_[i]) >= 0x30 && Byte(bytes_[i]) <= 0x3F)
    ++i;
  const std::size_t paramsEnd = i;
  const std::string_view params = std::string_view(bytes_).substr(pos, paramsEnd - pos);
  // rxvt ends its Shift keys with '$', which is an intermediate byte by the standard.
  if (i < n && bytes_[i] == '$' && IsDigits(params)) {
    DispatchCsi(params, '$', alt);
    return i + 1 - start;
  }
  while (i < n && i - start < MaxSequence && Byte(bytes_[i]) >= 0x20 && Byte(bytes_[i]) <= 0x2F)
    ++i;
  if (i - start >= MaxSequence) return i - start;
  if (i >= n) return settle ? n - start : 0;
  const std::uint8_t final = Byte(bytes_[i]);
  if (final < 0x40 || final > 0x7E) return i - start;  // malformed: the odd byte is read afresh
  if (i == paramsEnd) DispatchCsi(params, static_cast<char>(final), alt);
  return i + 1 - start;
}

std::size_t KeyDecoder::DecodeSs3(std::size_t start, std::size_t pos, bool settle, bool alt) {
  const std::size_t n = bytes_.size();
  if (pos >= n) {
    if (!settle) return 0;
    EmitByte('O', Mods{false, true, false});  // Alt-O (Alt-Shift-O)
    return pos - start;
  }
  std::size_t i = pos;
  while (i < n && i - start < MaxSs3 &&
         ((bytes_[i] >= '0' && bytes_[i] <= '9') || bytes_[i] == ';'))
    ++i;
  if (i - start >= MaxSs3) return i - start;
  if (i >= n) return settle ? n - start : 0;
  // Some terminals put the modifier in: ESC O 5 P. The last number counts.
  Params params;
  ParseParams(std::string_view(bytes_).substr(pos, i - pos), params);
  long mod = params.count == 0 ? -1 : params.Get(params.count - 1);
  Mods mods;
  if (mod > 1) {
    mods.shift = (mod - 1) & 1;
    mods.alt = (mod - 1) & 2;
    mods.ctrl = (mod - 1) & 4;
  }
  mods.alt = mods.alt || alt;
  const char f = bytes_[i];
  const std::size_t used = i + 1 - start;
  switch (f) {
    case 'A':
      EmitNamed(Named::Up, mods);
      return used;
    case 'B':
      EmitNamed(Named::Down, mods);
      return used;
    case 'C':
      EmitNamed(Named::Right, mods);
      return used;
    case 'D':
      EmitNamed(Named::Left, mods);
      return used;
    case 'H':
      EmitNamed(Named::Home, mods);
      return used;
    case 'F':
      EmitNamed(Named::End, mods);
      return used;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      EmitNamed(static_cast<Named>(static_cast<int>(Named::F1) + (f - 'P')), mods);
      return used;
    case 'M':
      EmitNamed(Named::Enter, mods);
      return used;
    case 'a':
    case 'b':
    case 'c':
    case 'd': {
      // rxvt's Ctrl-arrows.
      static constexpr Named Arrows[] = {Named::Up, Named::Down, Named::Right, Named::Left};
      mods.ctrl = true;
      EmitNamed(Arrows[f - 'a'], mods);
      return used;
    }
    default:
      break;
  }
  // The application keypad: ESC O j ... ESC O y and ESC O X.
  static constexpr std::string_view KeypadFinals = "jklmnopqrstuvwxyX";
  static constexpr std::string_view KeypadChars = "*+,-./0123456789=";
  if (auto at = KeypadFinals.find(f); at != std::string_view::npos) {
    EmitChar(static_cast<unsigned char>(KeypadChars[at]), mods);
    return used;
  }
  if (i == pos) {
    // Not a sequence after all: Alt-O, and the byte after it is read afresh.
    if (alt) {
      Emit(Key::Char(27));
      return 1;
    }
    EmitByte('O', Mods{false, true, false});
    return 2;
  }
  return (Byte(f) >= 0x40 && Byte(f) <= 0x7E) ? used : i - start;
}

void KeyDecoder::DispatchCsi(std::string_view paramText, char final, bool alt) {
  const char prefix = paramText.empty() ? '\0' : paramText[0];
  if (prefix == '<') {
    if (final == 'M' || final == 'm') DecodeSgrMouse(paramText.substr(1), final == 'm');
    return;
  }
  // Replies to queries (device attributes, kitty's flags, mode reports) start with one of
  // these; they are no keys.
  if (prefix == '=' || prefix == '>' || prefix == '?') return;
  Params params;
  if (!ParseParams(paramText, params)) return;
  if (params.Get(1, 1) == 3) return;  // kitty's key release

  Mods mods;
  if (long m = params.Get(1); m > 1) {
    mods.shift = (m - 1) & 1;
    mods.alt = (m - 1) & 2;
    mods.ctrl = (m - 1) & 4;
  }
  mods.alt = mods.alt || alt;

  auto tilde = [&](Mods keyMods) {
    const long number = params.Get(0);
    if (number == 27 && params.count >= 3) {  // modifyOtherKeys: CSI 27;mod;code~
      DispatchCodePoint(params.Get(2), -1, keyMods);
      return;
    }
    // VT220 and xterm numbers; 7 and 8 are rxvt's Home and End; 25-34 are Shift-F3 to
    // Shift-F10 on the Linux console and rxvt (which send Shift-F1 and Shift-F2 as F11, F12).
    struct Entry {
      long number;
      Named key;
      bool shift;
    };
    static constexpr Entry Table[] = {
        {1, Named::Home, false}, {2, Named::Ins, false},  {3, Named::Del, false},
        {4, Named::End, false},  {5, Named::PgUp, false}, {6, Named::PgDn, false},
        {7, Named::Home, false}, {8, Named::End, false},  {11, Named::F1, false},
        {12, Named::F2, false},  {13, Named::F3, false},  {14, Named::F4, false},
        {15, Named::F5, false},  {17, Named::F6, false},  {18, Named::F7, false},
        {19, Named::F8, false},  {20, Named::F9, false},  {21, Named::F10, false},
        {23, Named::F11, false}, {24, Named::F12, false}, {25, Named::F3, true},
        {26, Named::F4, true},   {28, Named::F5, true},   {29, Named::F6, true},
        {31, Named::F7, true},   {32, Named::F8, true},   {33, Named::F9, true},
        {34, Named::F10, true},
    };
    for (const Entry& e : Table) {
      if (e.number == number) {
        keyMods.shift = keyMods.shift || e.shift;
        EmitNamed(e.key, keyMods);
        return;
      }
    }
    // Anything else (bracketed paste's 200 and 201 among them) is no key.
  };

  switch (final) {
    case 'A':
      EmitNamed(Named::Up, mods);
      return;
    case 'B':
      EmitNamed(Named::Down, mods);
      return;
    case 'C':
      EmitNamed(Named::Right, mods);
      return;
    case 'D':
      EmitNamed(Named::Left, mods);
      return;
    case 'H':
      EmitNamed(Named::Home, mods);
      return;
    case 'F':
      EmitNamed(Named::End, mods);
      return;
    case 'P':
      EmitNamed(Named::F1, mods);
      return;
    case 'Q':
      EmitNamed(Named::F2, mods);
      return;
    case 'R':
      // F3 with modifiers looks like a cursor position report of row 1.
      if (params.count == 0 || (params.count == 2 && params.Get(0) == 1 && params.Get(1) > 1))
        EmitNamed(Named::F3, mods);
      return;
    case 'S':
      EmitNamed(Named::F4, mods);
      return;
    case 'Z':
      mods.shift = true;
      EmitNamed(Named::Tab, mods);
      return;
    case '~':
      tilde(mods);
      return;
    case '^':  // rxvt: Ctrl
      mods.ctrl = true;
      tilde(mods);
      return;
    case '@':  // rxvt: Ctrl-Shift
      mods.ctrl = true;
      mods.shift = true;
      tilde(mods);
      return;
    case '$':  // rxvt: Shift
      mods.shift = true;
      tilde(mods);
      return;
    case 'u':
      if (params.Get(0) >= 0) DispatchCodePoint(params.Get(0), params.Get(0, 1), mods);
      return;
    case 'a':
    case 'b':
    case 'c':
    case 'd':
      // rxvt's Shift-arrows; only bare, since CSI c with parameters is something else.
      if (params.count == 0) {
        static constexpr Named Arrows[] = {Named::Up, Named::Down, Named::Right, Named::Left};
        mods.shift = true;
        EmitNamed(Arrows[final - 'a'], mods);
      }
      return;
    default:
      // Focus reports (CSI I, CSI O), the rest of the replies and keys nobody knows.
      return;
  }
}

void KeyDecoder::DispatchCodePoint(long code, long shiftedCode, Mods mods) {
  switch (code) {
    case 13:
      EmitNamed(Named::Enter, mods);
      return;
    case 9:
      EmitNamed(Named::Tab, mods);
      return;
    case 27:
      EmitNamed(Named::Esc, mods);
      return;
    case 8:
    case 127:
      EmitNamed(Named::Backspace, mods);
      return;
    default:
      break;
  }
  // kitty's numbers for the keypad, in its private use area; other keys there (F13 up,
  // media keys, the modifier keys themselves) have no PC code.
  if (code >= 57399 && code <= 57426) {
    static constexpr std::string_view KeypadChars = "0123456789./*-+";
    const long k = code - 57399;
    if (k < static_cast<long>(KeypadChars.size())) {
      EmitChar(static_cast<unsigned char>(KeypadChars[k]), mods);
      return;
    }
    static constexpr Named KeypadKeys[] = {Named::Left, Named::Right, Named::Up,   Named::Down,
                                           Named::PgUp, Named::PgDn,  Named::Home, Named::End,
                                           Named::Ins,  Named::Del};
    switch (code) {
      case 57414:
        EmitNamed(Named::Enter, mods);
        return;
      case 57415:
        EmitChar('=', mods);
        return;
      case 57416:
        EmitChar(',', mods);
        return;
      default:
        EmitNamed(KeypadKeys[code - 57417], mods);
        return;
    }
  }
  if (code < 32 || code == 127 || code > 0x10FFFF) return;
  if (code >= 0xE000 && code <= 0xF8FF) return;
  if (mods.shift && shiftedCode >= 32 && shiftedCode <= 0x10FFFF) code = shiftedCode;
  EmitChar(static_cast<char32_t>(code), mods);
}

void KeyDecoder::DecodeSgrMouse(std::string_view paramText, bool release) {
  Params params;
  if (!ParseParams(paramText, params) || params.count < 3) return;
  const long b = params.Get(0);
  const long x = params.Get(1);
  const long y = params.Get(2);
  if (b < 0 || x < 0 || y < 0 || (b & 128)) return;  // buttons 8-11 have no driver bit
  MouseReport report;
  report.col = static_cast<int>(std::clamp(x - 1, 0L, static_cast<long>(CellCap)));
  report.row = static_cast<int>(std::clamp(y - 1, 0L, static_cast<long>(CellCap)));
  const int code = static_cast<int>(b & 3);
  if (b & 64) {
    if (code > 1) return;  // sideways wheel
    report.wheel = code == 0 ? -1 : 1;
  } else if (release) {
    heldButtons_ = code == 3 ? 0 : heldButtons_ & ~ButtonBit(code);
  } else if (b & 32) {
    report.motion = true;
    // A movement names a held button, or 3 for none: the held set follows it, which also
    // mends a press or release that never arrived.
    heldButtons_ = code == 3 ? 0 : heldButtons_ | ButtonBit(code);
  } else {
    if (code == 3) return;
    heldButtons_ |= ButtonBit(code);
  }
  report.buttons = heldButtons_;
  events_.emplace_back(report);
}

void KeyDecoder::DecodeX10Mouse(std::uint8_t b, std::uint8_t x, std::uint8_t y) {
  const int button = b - 32;
  if (button < 0 || (button & 128)) return;
  MouseReport report;
  report.col = std::max(x - 33, 0);
  report.row = std::max(y - 33, 0);
  const int code = button & 3;
  if (button & 64) {
    if (code > 1) return;
    report.wheel = code == 0 ? -1 : 1;
  } else if (button & 32) {
    report.motion = true;
    heldButtons_ = code == 3 ? 0 : heldButtons_ | ButtonBit(code);
  } else if (code == 3) {
    heldButtons_ = 0;  // X10 does not say which button came up
  } else {
    heldButtons_ |= ButtonBit(code);
  }
  report.buttons = heldButtons_;
  events_.emplace_back(report);
}

void KeyDecoder::EmitNamed(Named key, Mods mods) {
  const int k = static_cast<int>(key);
  const int f = k - static_cast<int>(Named::F1);
  if (f >= 0 && f < 10) {
    std::uint8_t base = mods.alt     ? scan::AltF1
                        : mods.ctrl  ? scan::CtrlF1
                        : mods.shift ? scan::ShiftF1
                                     : scan::F1;
    Emit(Key::Extended(static_cast<std::uint8_t>(base + f)));
    return;
  }
  switch (key) {
    case Named::F11:
      Emit(Key::Extended(scan::F11));
      return;
    case Named::F12:
      Emit(Key::Extended(scan::F12));
      return;
    case Named::Up:
      Emit(Key::Extended(scan::Up));
      return;
    case Named::Down:
      Emit(Key::Extended(scan::Down));
      return;
    case Named::Ins:
      Emit(Key::Extended(scan::Ins));
      return;
    case Named::Del:
      Emit(Key::Extended(scan::Del));
      return;
    case Named::Left:
      Emit(Key::Extended(mods.ctrl ? scan::CtrlLeft : scan::Left));
      return;
    case Named::Right:
      Emit(Key::Extended(mods.ctrl ? scan::CtrlRight : scan::Right));
      return;
    case Named::Home:
      Emit(Key::Extended(mods.ctrl ? scan::CtrlHome : scan::Home));
      return;
    case Named::End:
      Emit(Key::Extended(mods.ctrl ? scan::CtrlEnd : scan::End));
      return;
    case Named::PgUp:
      Emit(Key::Extended(mods.ctrl ? scan::CtrlPgUp : scan::PgUp));
      return;
    case Named::PgDn:
      Emit(Key::Extended(mods.ctrl ? scan::CtrlPgDn : scan::PgDn));
      return;
    case Named::Enter:
      Emit(mods.alt ? Key::Extended(scan::AltEnter) : mods.ctrl ? Key::Char(10) : Key::Char(13));
      return;
    case Named::Tab:
      Emit(mods.shift ? Key::Extended(scan::ShiftTab) : Key::Char(9));
      return;
    case Named::Backspace:
      Emit(Key::Char(8));
      return;
    case Named::Esc:
      Emit(Key::Char(27));
      return;
    default:
      return;
  }
}

void KeyDecoder::EmitByte(std::uint8_t b, Mods mods) {
  switch (b) {
    case 0:
      return;  // Ctrl-Space and Ctrl-@ have no PC key
    case 8:
    case 127:
      EmitNamed(Named::Backspace, mods);
      return;
    case 9:
      EmitNamed(Named::Tab, mods);
      return;
    case 13:
      EmitNamed(Named::Enter, mods);
      return;
    default:
      break;
  }
  if (b >= 1 && b <= 26) {
    // Ctrl and a letter; with Alt as well, Alt and the letter.
    if (mods.alt) {
      Emit(Key::Extended(*AltLetterScan(static_cast<char>('a' + b - 1))));
    } else {
      Emit(Key::Char(b));
    }
    return;
  }
  if (b < 32) {
    Emit(Key::Char(b));  // Ctrl-\ ] ^ _ give the codes the PC gives them
    return;
  }
  EmitChar(b, mods);
}

void KeyDecoder::EmitChar(char32_t c, Mods mods) {
  if (c < 0x80) {
    char a = static_cast<char>(c);
    const bool lower = a >= 'a' && a <= 'z';
    const bool letter = lower || (a >= 'A' && a <= 'Z');
    if (mods.alt) {
      if (auto s = letter ? AltLetterScan(a) : AltDigitScan(a)) {
        Emit(Key::Extended(*s));
        return;
      }
    }
    if (mods.ctrl && letter) {
      Emit(Key::Char(static_cast<std::uint8_t>((lower ? a - 'a' : a - 'A') + 1)));
      return;
    }
    if (mods.shift && lower) a = static_cast<char>(a - 'a' + 'A');
    if (Byte(a) < 32 || Byte(a) == 127) return;
    Emit(Key::Char(Byte(a)));
    return;
  }
  auto code = UnicodeToCp437(c);
  if (!code || *code < 32 || *code == 127) return;
  Emit(Key::Char(mods.shift ? Cp437Upper(*code) : *code));
}

}  // namespace machine
