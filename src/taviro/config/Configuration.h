#pragma once
// TAVIRO.CMD in HomeDir: every setting and the working state that must outlive a run, one item
// a line in a fixed order, lines ending in CR LF. Read once at every start, written before
// every end and whenever something lasting changes. The file is replaced only whole.
//
// Two line styles: quoted (numbers bare, strings in double quotes) and plain (a string as it
// is, a number with a blank before it when not negative and one after it). The password line
// and the item-list lines are read whole, so item entries may hold commas, quotes and leading
// blanks.

#include <string>

#include "taviro/Program.h"

namespace taviro {

inline constexpr char ConfigurationFileName[] = "TAVIRO.CMD";

// Restores the settings and the saved working state; selects the saved drive; reads the
// editor text (text mode) and the comment directory; applies the fallbacks. A missing file
// leaves the defaults and reports nothing; a value that cannot be read is reported and keeps
// its previous value.
void LoadConfiguration(Program& program);

// Writes TAVIRO.CMD whole, then the editor buffer (TVREDIT.TMP, or the tree file in tree
// mode). Trims EditorLineCount to the last line that is not blank.
void SaveConfiguration(Program& program);

// The 20 printer settings back to their defaults.
void SetPrinterDefaults(Program& program);

// The early read of line 1 alone: EditorMaxLines, at least 300, when TAVIRO.CMD exists.
void ReadEditorMaxLines(Program& program);

// The fallbacks of the settings that a stored 0 (or "") or an unusable pair turns into their
// defaults.
void ApplySettingFallbacks(Program& program);

// The editor and item tables sized for EditorMaxLines and ListCapacity (never shrunk).
void SizeTables(Program& program);

}  // namespace taviro
