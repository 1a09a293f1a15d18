/*
 * Keeps a text-mode mouse's state: terminal reports and program calls both write the position,
 * which passes through the range clip before it is stored, and the read calls take it from there.
 * Button presses are also latched until the next ReadButtons. Without an installed driver, resets,
 * moves and reports change nothing.
 */
#include "machine/input/MouseDriver.h"

#include <algorithm>

namespace machine {
namespace {

// Down to the corner of the cell the pixel lies in (floor, also below 0).
int CellCorner(int pixel) {
  // Plain division rounds toward zero, so -1 would land in cell 0; this gives -((1 + 7) / 8) = -1,
  // corner -8.
  int cell = pixel >= 0 ? pixel / MouseDriver::PixelsPerCell
                        : -((-pixel + MouseDriver::PixelsPerCell - 1) / MouseDriver::PixelsPerCell);
  return cell * MouseDriver::PixelsPerCell;
}

// Clipped into [min, max] and onto a cell corner; a corner below min (a range that does not
// start on one) gives min itself.
int Clip(int value, int min, int max) {
  int v = CellCorner(std::clamp(value, min, max));
  return std::max(v, min);
}

}  // namespace

MouseDriver::MouseDriver(bool available) : available_(available) {
  // The ranges come first because ClipX and ClipY read them.
  maxX_ = cols_ * PixelsPerCell - 1;
  maxY_ = rows_ * PixelsPerCell - 1;
  x_ = ClipX(cols_ / 2 * PixelsPerCell);
  y_ = ClipY(rows_ / 2 * PixelsPerCell);
}

void MouseDriver::SetScreenSize(int cols, int rows) {
  // At least 1, so the clamp to cols_ - 1 in PointerCell keeps a valid upper bound. The ranges
  // stay as they are until Reset.
  cols_ = std::max(cols, 1);
  rows_ = std::max(rows, 1);
}

int MouseDriver::Reset() {
  if (!available_) return 0;
  reportingWanted_ = true;
  showCounter_ = -1;
  clicked_ = 0;
  minX_ = 0;
  maxX_ = cols_ * PixelsPerCell - 1;
  minY_ = 0;
  maxY_ = rows_ * PixelsPerCell - 1;
  x_ = ClipX(cols_ / 2 * PixelsPerCell);
  y_ = ClipY(rows_ / 2 * PixelsPerCell);
  return ResetPresent;
}

void MouseDriver::Show() {
  if (showCounter_ < 0) ++showCounter_;
}

void MouseDriver::Hide() {
  // Bounded only so that a runaway program cannot overflow it.
  if (showCounter_ > -32768) --showCounter_;
}

void MouseDriver::OnReport(const MouseReport& report) {
  if (!available_) return;
  int held = report.buttons & 7;
  // Must run before buttons_ is overwritten: held 3 after 1 latches only 2, the new press.
  clicked_ |= held & ~buttons_;
  buttons_ = held;
  x_ = ClipX(report.col * PixelsPerCell);
  y_ = ClipY(report.row * PixelsPerCell);
}

int MouseDriver::ReadButtons() {
  int answer = buttons_ | clicked_;
  clicked_ = 0;
  return answer;
}

void MouseDriver::SetPosition(int x, int y) {
  if (!available_) return;
  x_ = ClipX(x);
  y_ = ClipY(y);
}

void MouseDriver::SetHorizontalRange(int min, int max) {
  if (!available_) return;
  // std::clamp in Clip requires min <= max.
  if (min > max) std::swap(min, max);
  minX_ = min;
  maxX_ = max;
  x_ = ClipX(x_);
}

void MouseDriver::SetVerticalRange(int min, int max) {
  if (!available_) return;
  if (min > max) std::swap(min, max);
  minY_ = min;
  maxY_ = max;
  y_ = ClipY(y_);
}

std::optional<std::pair<int, int>> MouseDriver::PointerCell() const {
  if (!PointerShown()) return std::nullopt;
  // The ranges may reach beyond the screen, so the cell is bounded separately.
  int row = std::clamp(y_ / PixelsPerCell, 0, rows_ - 1);
  int col = std::clamp(x_ / PixelsPerCell, 0, cols_ - 1);
  return std::pair{row, col};
}

std::array<std::uint8_t, 4> MouseDriver::InterruptVector33() const {
  if (!available_) return {0, 0, 0, 0};
  // Low byte first: 00 01 00 C8.
  return {static_cast<std::uint8_t>(VectorOffset & 0xFF),
          static_cast<std::uint8_t>(VectorOffset >> 8),
          static_cast<std::uint8_t>(VectorSegment & 0xFF),
          static_cast<std::uint8_t>(VectorSegment >> 8)};
}

int MouseDriver::ClipX(int x) const {
  return Clip(x, minX_, maxX_);
}
int MouseDriver::ClipY(int y) const {
  return Clip(y, minY_, maxY_);
}

}  // namespace machine
