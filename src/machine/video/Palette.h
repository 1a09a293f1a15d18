/*
 * Maps a 4-bit text colour number to its red, green and blue levels by plain indexing, so the
 * order of the entries carries the meaning.
 */
#pragma once
// The VGA text palette, as the BIOS loads the adapter's DAC (brown is 0xAA5500), in the PC's
// colour order (1 blue, 4 red).

#include <array>
#include <cstdint>

namespace machine {

struct Rgb {
  int red;
  int green;
  int blue;
};

// Bits 0, 1 and 2 of the index add 0xAA to blue, green and red, and bit 3 adds 0x55 to all three,
// so 12 gives 0xFF, 0x55, 0x55. Entry 6 departs from the rule: its green is 0x55, not 0xAA.
inline constexpr std::array<Rgb, 16> VgaPalette{{{0x00, 0x00, 0x00},
                                                 {0x00, 0x00, 0xAA},
                                                 {0x00, 0xAA, 0x00},
                                                 {0x00, 0xAA, 0xAA},
                                                 {0xAA, 0x00, 0x00},
                                                 {0xAA, 0x00, 0xAA},
                                                 {0xAA, 0x55, 0x00},
                                                 {0xAA, 0xAA, 0xAA},
                                                 {0x55, 0x55, 0x55},
                                                 {0x55, 0x55, 0xFF},
                                                 {0x55, 0xFF, 0x55},
                                                 {0x55, 0xFF, 0xFF},
                                                 {0xFF, 0x55, 0x55},
                                                 {0xFF, 0x55, 0xFF},
                                                 {0xFF, 0xFF, 0x55},
                                                 {0xFF, 0xFF, 0xFF}}};

}  // namespace machine
