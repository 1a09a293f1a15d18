/*
 * Checks that a machine's saved state survives being turned into text and back, and that damaged
 * text is refused as a whole. Sample builds one state with values at the edges of the screen; the
 * tests serialise it, parse it and, for the good case, put it back into a fresh video memory.
 */
#include "machine/MachineState.h"

#include <gtest/gtest.h>

namespace machine {
namespace {

MachineState Sample() {
  // With 43 rows the last cell is row 42, column 79, so a screen cut short or read at 25 rows
  // would show.
  VideoMemory video;
  video.SetRows(43);
  video.WriteCharAttr(0, 0, 0, 'A', 0x1E, 1);
  video.WriteCharAttr(0, 42, 79, '\n', 0x8F, 1);  // any byte, newline included
  video.SetCursor(0, 41, 7);
  video.SetCursorShape(0, 7);
  MachineState state;
  state.TakeScreen(video);
  state.typeAhead = {Key::Char('x'), Key::Extended(59)};
  state.dos = "C\nC:\\WORK\n";
  state.config = "[drives]\nC = /home/me\n";
  return state;
}

TEST(MachineState, RoundTripsThroughItsText) {
  MachineState state = Sample();
  auto parsed = MachineState::Parse(state.Serialise());
  ASSERT_TRUE(parsed);
  // Comparing texts alone would miss a field that Serialise leaves out, hence the single reads
  // below.
  EXPECT_EQ(parsed->Serialise(), state.Serialise());
  VideoMemory video;
  parsed->PutScreen(video);
  EXPECT_EQ(video.Rows(), 43);
  EXPECT_EQ(video.Read(0, 0, 0), (Cell{'A', 0x1E}));
  EXPECT_EQ(video.Read(0, 42, 79), (Cell{'\n', 0x8F}));
  EXPECT_EQ(video.CursorRow(0), 41);
  EXPECT_EQ(video.CursorCol(0), 7);
  EXPECT_EQ(parsed->typeAhead.size(), 2u);
  EXPECT_EQ(parsed->typeAhead[1], Key::Extended(59));
  EXPECT_EQ(parsed->dos, state.dos);
}

TEST(MachineState, ADamagedOrTruncatedFileIsNoState) {
  std::string text = Sample().Serialise();
  // Even a text lacking just its last byte must be refused.
  for (std::size_t cut : {std::size_t{0}, std::size_t{10}, text.size() / 2, text.size() - 1})
    EXPECT_FALSE(MachineState::Parse(text.substr(0, cut))) << cut;
  std::string wrongRows = text;
  // The 2 is the length of the value after it. "25" is as long as "43", so the framing stays valid
  // and only the row count contradicts the stored screen.
  wrongRows.replace(wrongRows.find("rows 2\n43"), 9, "rows 2\n25");
  EXPECT_FALSE(MachineState::Parse(wrongRows));  // the screen no longer fits the mode
  EXPECT_FALSE(MachineState::Parse("TAVIRO-MACHINE 1\nrows 999999999999\n"));
}

}  // namespace
}  // namespace machine
