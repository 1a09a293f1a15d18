#pragma once

#include "machine/Machine.h"

namespace tvr {

// The screen a user runs when keys, mouse or colours look wrong: every glyph, every colour,
// and what the machine made of the last key and the last mouse report. Two Esc in a row end it.
void RunDiagnose(machine::Machine& pc);

}  // namespace tvr
