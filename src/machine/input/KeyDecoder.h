#pragma once
// Terminal input to BIOS keys and mouse reports. A pure state machine: bytes go in with the
// time they arrived, events come out; it does no I/O and reads no clock.
//
// Accepted: typed UTF-8 (to code page 437), control characters, ESC-prefixed Alt, the CSI and
// SS3 keys of xterm, VT220, VTE, tmux and rxvt with their modifier parameters, the Linux
// console's function keys, xterm's modifyOtherKeys (CSI 27;mod;code~) and the CSI u form
// (kitty's included), SGR mouse reports (and the old X10 ones). Terminal replies that are no
// keys are swallowed; unknown or malformed sequences are dropped, and the input after them
// still counts.
//
// A modified key the PC keyboard has no code for gives the key it modifies. When several
// modifiers are held, the first of Alt, Ctrl, Shift for which the key has a code wins:
// Ctrl-Alt-X is Alt-X, Ctrl-Alt-Left is Ctrl-Left, Alt-Shift-Tab is Shift-Tab, Alt-Up is Up.
// Typed characters code page 437 lacks are dropped, and so are characters whose code would
// read as a control key (the PC's symbol glyphs at 1-31 and 127).
//
// Ambiguities, decided once: ESC ESC is two Esc (so Esc pressed twice in a hurry stays two
// Esc; Alt-Esc gives the same), except when a CSI or SS3 sequence follows, which is that key
// with Alt. ESC [ and ESC O left alone for the Esc wait are Alt-[ (the character [) and Alt-O.
// CSI 1;m R with m > 1 is F3 with modifiers, any other CSI ... R a cursor position report.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "machine/input/InputEvent.h"

namespace machine {

class KeyDecoder {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // How long an ESC (or any unfinished sequence) may wait for the rest of its sequence
  // before it counts as typed on its own.
  static constexpr std::chrono::milliseconds EscWait{50};
  // An unfinished sequence longer than this is dropped as malformed.
  static constexpr std::size_t MaxSequence = 256;

  // Takes bytes read from the terminal at `now`.
  void Feed(std::string_view bytes, TimePoint now);
  // The next decoded event, if any. An unfinished sequence (a lone ESC) is settled here once
  // `now` is EscWait past the last bytes that arrived.
  std::optional<InputEvent> Next(TimePoint now);
  // How long the caller may sleep before Next could settle an unfinished sequence: nullopt
  // when there is none, 0 when it is due.
  std::optional<int> MillisecondsUntilEscTimeout(TimePoint now) const;
  // Bytes or decoded events not yet taken by Next.
  bool HasPending() const { return !events_.empty() || !bytes_.empty(); }
  // Forgets everything not yet taken (and the held mouse buttons).
  void Clear();

 private:
  struct Mods {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
  };
  enum class Named {
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PgUp,
    PgDn,
    Ins,
    Del,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Enter,
    Tab,
    Backspace,
    Esc
  };

  void Decode(bool settle);
  // Decodes the input starting at `pos`: the number of bytes used, 0 when they are the
  // unfinished start of a sequence (never 0 when `settle`).
  std::size_t DecodeAt(std::size_t pos, bool settle);
  std::size_t DecodeEscape(std::size_t pos, bool settle);
  std::size_t DecodeUtf8At(std::size_t pos, bool settle, Mods mods);
  // The sequences introduced by ESC [ and ESC O: `start` at the (first) ESC, `pos` at the
  // first byte after the introducer, `alt` when an ESC came before the introducer. The
  // number of bytes used from `start`, 0 when unfinished.
  std::size_t DecodeCsi(std::size_t start, std::size_t pos, bool settle, bool alt);
  std::size_t DecodeSs3(std::size_t start, std::size_t pos, bool settle, bool alt);
  void DispatchCsi(std::string_view params, char final, bool alt);
  void DispatchCodePoint(long code, long shiftedCode, Mods mods);
  void DecodeSgrMouse(std::string_view params, bool release);
  void DecodeX10Mouse(std::uint8_t b, std::uint8_t x, std::uint8_t y);

  void EmitNamed(Named key, Mods mods);
  void EmitByte(std::uint8_t b, Mods mods);
  void EmitChar(char32_t c, Mods mods);
  void Emit(Key key) { events_.emplace_back(key); }

  std::string bytes_;  // input not yet decoded: the unfinished start of a sequence
  std::deque<InputEvent> events_;
  TimePoint lastArrival_{};
  int heldButtons_ = 0;
};

}  // namespace machine
