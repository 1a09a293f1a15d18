#pragma once
// The mouse driver (INT 33h) as a DOS program sees it, fed by the terminal's mouse reports.
// Coordinates are the driver's text-mode pixels: 8 to a cell both ways, always a multiple of
// 8, as text-mode drivers reported them.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "machine/input/InputEvent.h"

namespace machine {

class MouseDriver {
 public:
  static constexpr int PixelsPerCell = 8;
  // What function 0 answers when a driver is installed.
  static constexpr int ResetPresent = 0xFFFF;
  // Where the vector of interrupt 33h points when a driver is there, and the first byte of
  // its entry (a short jump, as a real driver's entry begins; anything but 0xCF, the return
  // of an empty handler). Without a driver the vector is 0000:0000 and the byte there is 0.
  static constexpr std::uint16_t VectorSegment = 0xC800;
  static constexpr std::uint16_t VectorOffset = 0x0100;
  static constexpr std::uint8_t EntryByte = 0xEB;

  explicit MouseDriver(bool available);

  bool Available() const { return available_; }

  // The screen in cells; the whole-screen ranges of a reset and the pointer's cell follow it.
  // 80 x 25 until told otherwise.
  void SetScreenSize(int cols, int rows);

  // Function 0: 0xFFFF when a driver is installed, else 0. Hides the pointer (the show
  // counter becomes -1), sets the ranges to the whole screen and puts the pointer in its
  // centre; the held buttons stay as the terminal last reported them.
  int Reset();
  // True once an installed driver has been reset: the terminal's mouse reporting should be on.
  bool ReportingWanted() const { return reportingWanted_; }

  // Functions 1 and 2: the show counter. The pointer is shown while it is 0; a show never
  // raises it above 0, every hide lowers it.
  void Show();
  void Hide();
  bool PointerShown() const { return available_ && showCounter_ == 0; }
  int ShowCounter() const { return showCounter_; }

  // A terminal report: the held buttons and the pointer's cell (clipped to the ranges).
  void OnReport(const MouseReport& report);

  // Function 3. Buttons() is the state now (bit 0 left, bit 1 right, bit 2 middle).
  // ReadButtons() is what a read should answer: the state now, plus any button pressed and
  // released again since the previous ReadButtons(), so that a click whose press and release
  // arrive together is still seen held once; it clears that memory.
  int Buttons() const { return buttons_; }
  int ReadButtons();
  int X() const { return x_; }
  int Y() const { return y_; }

  // Function 4: moves the pointer, clipped to the ranges and down to a cell's corner.
  void SetPosition(int x, int y);
  // Functions 7 and 8. A reversed pair is swapped, as drivers did. The pointer is moved into
  // the new range.
  void SetHorizontalRange(int min, int max);
  void SetVerticalRange(int min, int max);
  std::pair<int, int> HorizontalRange() const { return {minX_, maxX_}; }
  std::pair<int, int> VerticalRange() const { return {minY_, maxY_}; }

  // The pointer's cell (row, col; 0-based, within the screen) while the pointer is shown.
  std::optional<std::pair<int, int>> PointerCell() const;

  // The presence test: the four bytes of the vector at absolute address 204-207 (offset low,
  // offset high, segment low, segment high) and the byte the vector points at.
  std::array<std::uint8_t, 4> InterruptVector33() const;
  std::uint8_t ByteAtVector() const { return available_ ? EntryByte : 0; }

 private:
  int ClipX(int x) const;
  int ClipY(int y) const;

  bool available_;
  bool reportingWanted_ = false;
  int cols_ = 80;
  int rows_ = 25;
  int showCounter_ = -1;
  int buttons_ = 0;
  int clicked_ = 0;  // buttons pressed since the last read
  int x_ = 0;
  int y_ = 0;
  int minX_ = 0;
  int maxX_ = 0;
  int minY_ = 0;
  int maxY_ = 0;
};

}  // namespace machine
