/*
 * Answers a program's keyboard, mouse, clock and sound calls, and paces them. Input goes from the
 * host through PumpInput into the type-ahead buffer or the mouse driver, where the calls pick it
 * up. IdleCall sleeps when idle calls follow one another, and MarkWork breaks that streak. The
 * screen reaches the host through Present, which Sleep runs before it waits.
 */
#include "machine/Machine.h"

#include <algorithm>
#include <variant>

namespace machine {
namespace {

// While the program works without idle calls in between, the screen still follows it at
// this rate.
constexpr std::chrono::milliseconds PresentInterval{40};

// Where the fake driver's entry point lives when the vector points at it.
constexpr std::uint32_t VectorLinear(const std::array<std::uint8_t, 4>& v) {
  // Both words are stored low byte first: the hex bytes 34 12 00 F0 mean F000:1234, which is
  // linear F1234.
  std::uint32_t offset = v[0] | (v[1] << 8);
  std::uint32_t segment = v[2] | (v[3] << 8);
  return segment * 16 + offset;
}

}  // namespace

Machine::Machine(Host& host, SoundMode sound)
    : host_(host), mouse_(host.MouseAvailable()), speaker_(sound) {}

bool Machine::SetMode(int rows) {
  MarkWork();
  // A terminal of unknown size (0 rows) is taken at its word.
  int terminalRows = host_.TerminalRows();
  if (rows != 25 && terminalRows > 0 && terminalRows < rows) return false;
  if (!video_.SetRows(rows)) return false;
  mouse_.SetScreenSize(VideoMemory::Columns, rows);
  return true;
}

void Machine::PumpInput() {
  while (!typeAhead_.Full()) {
    // A full buffer holds back mouse reports too, so events keep their order.
    auto event = host_.NextEvent();
    if (!event) return;
    if (const Key* key = std::get_if<Key>(&*event))
      typeAhead_.Push(*key);
    else
      mouse_.OnReport(std::get<MouseReport>(*event));
  }
}

void Machine::Present() {
  lastPresent_ = host_.TimeSource().Monotonic();
  host_.Present(video_, mouse_.PointerCell());
}

void Machine::Sleep(std::chrono::milliseconds duration) {
  Present();
  host_.Wait(duration);
}

void Machine::IdleCall() {
  auto now = host_.TimeSource().Monotonic();
  if (idleStreak_) {
    // The second idle call in a row is the first to sleep. idleSince_ stays at the start of the
    // streak, so from 1000 ms on the host's deeper sleep applies.
    Sleep(now - idleSince_ >= DeepIdleAfter ? host_.DeepIdleSleep() : IdleSleep);
  } else {
    idleSince_ = now;
    if (now - lastPresent_ >= PresentInterval) Present();
  }
  idleStreak_ = true;
  // Pumping after the sleep lets the caller's second look find a key that came meanwhile.
  PumpInput();
}

std::optional<Key> Machine::ReadKeyNoWait() {
  PumpInput();
  if (auto key = typeAhead_.Pop()) {
    MarkWork();
    return key;
  }
  IdleCall();
  return typeAhead_.Pop();
}

std::optional<Key> Machine::PeekKey() {
  PumpInput();
  if (auto key = typeAhead_.Peek()) return key;
  IdleCall();
  return typeAhead_.Peek();
}

Key Machine::ReadKey() {
  for (;;) {
    PumpInput();
    if (auto key = typeAhead_.Pop()) {
      MarkWork();
      return *key;
    }
    // With the input at its end, a waiting read gets Ctrl-C, which ends what asked for it.
    if (host_.InputEnded()) return Key::Char(3);
    IdleCall();
  }
}

std::vector<Key> Machine::TypeAheadKeys() const {
  std::vector<Key> keys;
  // Popping from a copy lists the keys and leaves the real buffer as it was.
  TypeAhead copy = typeAhead_;
  while (auto key = copy.Pop())
    keys.push_back(*key);
  return keys;
}

void Machine::SetTypeAheadKeys(const std::vector<Key>& keys) {
  typeAhead_.Clear();
  for (Key key : keys)
    typeAhead_.Push(key);
}

void Machine::DiscardKeys() {
  // Keys still at the host are fetched first, as far as the buffer has room, or they would turn up
  // after the clearing.
  PumpInput();
  typeAhead_.Clear();
}

int Machine::MouseReset() {
  MarkWork();
  int answer = mouse_.Reset();
  if (mouse_.ReportingWanted()) host_.SetMouseReporting(true);
  return answer;
}

void Machine::MouseShow() {
  MarkWork();
  mouse_.Show();
}

void Machine::MouseHide() {
  MarkWork();
  mouse_.Hide();
}

MouseState Machine::MouseRead() {
  // The idle call fetches new reports, so it must come before the driver is read.
  IdleCall();
  // A press and its release may arrive in one read: the driver still reports the click once.
  return MouseState{mouse_.ReadButtons(), mouse_.X(), mouse_.Y()};
}

void Machine::MouseSetPosition(int x, int y) {
  MarkWork();
  mouse_.SetPosition(x, y);
}

void Machine::MouseSetHorizontalRange(int min, int max) {
  mouse_.SetHorizontalRange(min, max);
}
void Machine::MouseSetVerticalRange(int min, int max) {
  mouse_.SetVerticalRange(min, max);
}

LocalDateTime Machine::Now() {
  IdleCall();
  return host_.TimeSource().Now();
}

void Machine::Tone(int frequency, double ticks) {
  auto result = speaker_.Tone(frequency, ticks, host_.TimeSource().Monotonic());
  if (result.ring) host_.Bell();
  Pause(result.duration, false);
}

bool Machine::Pause(std::chrono::milliseconds duration, bool endOnKey) {
  Clock& clock = host_.TimeSource();
  const auto end = clock.Monotonic() + duration;
  for (;;) {
    PumpInput();
    if (endOnKey && !typeAhead_.Empty()) return true;
    auto now = clock.Monotonic();
    if (now >= end) break;
    // The cast drops fractions, so 0.4 ms left would become a wait of 0 and the loop would spin;
    // the added millisecond makes it 1. With 25 ms left and exact waits, the sleeps are 10, 10 and
    // 6 ms.
    Sleep(std::min<std::chrono::milliseconds>(
        IdleSleep, std::chrono::duration_cast<std::chrono::milliseconds>(end - now) +
                       std::chrono::milliseconds(1)));
  }
  MarkWork();
  return false;
}

std::uint8_t Machine::ReadMemory(std::uint32_t address) {
  auto vector = mouse_.InterruptVector33();
  // 204 is 33h times 4, the vector's place in the interrupt table; address 205 gives its second
  // byte.
  if (address >= 204 && address < 208) return vector[address - 204];
  if (address == VectorLinear(vector)) return mouse_.ByteAtVector();
  return 0;
}

}  // namespace machine
