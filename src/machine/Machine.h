#pragma once
// The PC the program runs on: video memory and its BIOS, the keyboard with its type-ahead
// buffer, the mouse driver, the speaker, the clock and the few bytes of memory a DOS program
// peeks at. Everything reaches the outside world through a Host.
//
// The idle rule: an idle call is an empty key poll, a clock read or a mouse read. When idle
// calls follow each other with no other machine work in between, the machine sleeps about
// 10 ms before answering, so a program polling in a loop costs almost nothing, while a poll
// made between two pieces of work answers at once.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "machine/Host.h"
#include "machine/devices/Clock.h"
#include "machine/devices/Speaker.h"
#include "machine/input/Key.h"
#include "machine/input/MouseDriver.h"
#include "machine/input/TypeAhead.h"
#include "machine/video/VideoMemory.h"

namespace machine {

struct MouseState {
  int buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
  int x = 0;        // pixels, 8 per cell
  int y = 0;
};

class Machine {
 public:
  static constexpr std::chrono::milliseconds IdleSleep{10};
  // After this long without work the host's deeper idle sleep applies.
  static constexpr std::chrono::milliseconds DeepIdleAfter{1000};

  explicit Machine(Host& host, SoundMode sound = SoundMode::Bell);

  Host& GetHost() { return host_; }

  // Video memory. Taking it counts as machine work: whoever asks is about to draw or read.
  VideoMemory& Video() {
    MarkWork();
    return video_;
  }
  const VideoMemory& PeekVideo() const { return video_; }
  // Sets the text mode to 80 x rows. 25 always succeeds; 43 and 50 need as many terminal rows.
  bool SetMode(int rows);

  // Keyboard (INT 16h).
  std::optional<Key> ReadKeyNoWait();  // takes a key when there is one; an idle call if not
  std::optional<Key> PeekKey();        // looks without taking; an idle call if empty
  Key ReadKey();                       // waits for a key
  void DiscardKeys();
  // The keys waiting in the type-ahead buffer, oldest first; and the buffer set to them.
  std::vector<Key> TypeAheadKeys() const;
  void SetTypeAheadKeys(const std::vector<Key>& keys);
  // Puts a key back in front, as a program's own look-ahead does; false when full.
  bool PushKey(Key key) { return typeAhead_.PushFront(key); }

  // Mouse driver (INT 33h). Reads are idle calls.
  int MouseReset();
  void MouseShow();
  void MouseHide();
  MouseState MouseRead();
  void MouseSetPosition(int x, int y);
  void MouseSetHorizontalRange(int min, int max);
  void MouseSetVerticalRange(int min, int max);
  const MouseDriver& Mouse() const { return mouse_; }

  // Clock. Reads are idle calls.
  LocalDateTime Now();
  Clock::TimePoint Monotonic() { return host_.TimeSource().Monotonic(); }

  // A tone of `frequency` Hz lasting `ticks` BIOS ticks; frequency 0 is a silent pause.
  void Tone(int frequency, double ticks);
  // Pauses for `duration`. With endOnKey, a key ends the pause early and stays in the buffer;
  // returns true then.
  bool Pause(std::chrono::milliseconds duration, bool endOnKey);

  // A byte of the PC's memory: the interrupt vector of 33h (204-207) and what it points at.
  std::uint8_t ReadMemory(std::uint32_t address);

  // Brings the display up to date now.
  void Present();
  // Counts as machine work for the idle rule (disk, file and screen services call it).
  void MarkWork() { idleStreak_ = false; }

 private:
  void IdleCall();
  void Sleep(std::chrono::milliseconds duration);
  void PumpInput();

  Host& host_;
  VideoMemory video_;
  TypeAhead typeAhead_;
  MouseDriver mouse_;
  Speaker speaker_;
  bool idleStreak_ = false;
  Clock::TimePoint idleSince_{};
  Clock::TimePoint lastPresent_{};
};

}  // namespace machine
