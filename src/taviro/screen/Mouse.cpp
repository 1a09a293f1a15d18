/*
 * Passes calls to the mouse driver and turns button states into clicks, drags or keys. InitMouse
 * comes first, since its reset call settles whether a driver is there; MouseCall remembers that in
 * MouseState and returns at once later if none was found. The last pointer position, kept there
 * too, is what tells a click from a drag.
 */
#include "taviro/screen/Mouse.h"

#include <cstdint>

namespace taviro {
namespace {

// The interrupt vector of 33h lives at absolute 204-207 (offset, then segment).
constexpr std::uint32_t MouseVectorAddress = 0x33 * 4;
// An empty handler is a lone IRET.
constexpr std::uint8_t Iret = 0xCF;

bool DriverBehindVector(Services& services) {
  auto byte = [&](std::uint32_t address) -> std::uint32_t { return services.PeekByte(address); };
  const std::uint32_t offset = byte(MouseVectorAddress) + 256 * byte(MouseVectorAddress + 1);
  const std::uint32_t segment = byte(MouseVectorAddress + 2) + 256 * byte(MouseVectorAddress + 3);
  // A zero vector has no handler at all; otherwise the handler's first byte, at segment * 16 +
  // offset, decides.
  if (offset == 0 && segment == 0) return false;
  return services.PeekByte(segment * 16 + offset) != Iret;
}

}  // namespace

void MouseCall(Program& program, int& function, int& buttons, int& x, int& y) {
  MouseState& mouse = program.mouse;
  if (program.settings.UseMouse != "y") return;
  if (mouse.MouseChecked == 0 && !DriverBehindVector(program.services)) {
    mouse.MousePresent = 0;
    mouse.MouseChecked = -1;
  }
  if (mouse.MouseChecked == -1 && mouse.MousePresent == 0) return;

  mouse.HeldButtons = 0;
  for (;;) {
    program.services.MouseDriver(function, buttons, x, y);
    // Vertical movement is tested first, so a diagonal drag counts as vertical. The last position
    // stays as it was, so later reads still measure from where the drag began.
    if (buttons > 0 && y != mouse.LastMouseY) {
      buttons = MouseButtons::DragVertical;
      return;
    }
    if (buttons > 0 && x != mouse.LastMouseX) {
      buttons = MouseButtons::DragSideways;
      return;
    }
    mouse.LastMouseY = y;
    mouse.LastMouseX = x;
    if (function == 3 && buttons > 0) {
      // Held without moving: wait for the release, which makes it a click.
      mouse.HeldButtons = buttons;
      continue;
    }
    break;
  }
  // The driver reports 0 after the release, so the click comes from the state stored while the
  // button was down.
  buttons = mouse.HeldButtons;
  if (mouse.MouseChecked == 0) {
    if (function != 0) mouse.MousePresent = -1;
    mouse.MouseChecked = -1;
  }
}

void InitMouse(Program& program) {
  MouseState& mouse = program.mouse;
  auto call = [&](int function, int buttons, int x, int y) {
    MouseCall(program, function, buttons, x, y);
  };
  // With no driver found, UseMouse becomes "n" and the range calls below do nothing.
  call(0, 0, 0, 0);
  if (mouse.MousePresent != -1) program.settings.UseMouse = "n";
  call(7, 0, 0, 640);
  call(8, 0, 0, 480);
  program.settings.UseMouse = mouse.MousePresent == -1 ? "y" : "n";
  call(2, 0, 0, 0);
  SetMousePosition(program, 0, 0);
}

void SetMousePosition(Program& program, int x, int y) {
  if (program.mouse.MousePresent != -1) return;
  int function = 4;
  int buttons = 0;
  // Calling the driver directly leaves the stored last position unchanged.
  program.services.MouseDriver(function, buttons, x, y);
}

void MouseKey(Program& program, std::string& key) {
  if (program.mouse.MousePresent == 0) return;
  int function = 3;
  int buttons = 0;
  int x = program.mouse.LastMouseX;
  int y = program.mouse.LastMouseY;
  MouseCall(program, function, buttons, x, y);
  if (buttons == MouseButtons::LeftClick)
    key = "\r";
  else if (buttons == MouseButtons::RightClick)
    key = "\x1b";
}

}  // namespace taviro
