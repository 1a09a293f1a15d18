/*
 * Checks the layer between the program and the machine: how DOS error codes become program error
 * numbers, how text and colours reach video memory, and how disk and command calls fail when no
 * DOS is attached. The error table calls ProgramErrorFromDos directly. The ScreenTest cases drive
 * `services` and read the result back, either through its own getters or from the video memory of
 * `pc`.
 */
#include <gtest/gtest.h>

#include "ScreenFixture.h"
#include "machine/dos/DosError.h"
#include "taviro/screen/Services.h"

namespace taviro {
namespace {

// The action is part of the key, because one DOS code can mean different program errors: code 5
// gives 70 for Open, 75 for MakeDirectory and 58 for Rename.
struct ErrorCase {
  int dosCode;
  DosAction action;
  int programError;
};

class ProgramErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ProgramErrorTest, MapsTheDosCodeAsTheActionMeansIt) {
  EXPECT_EQ(ProgramErrorFromDos(GetParam().dosCode, GetParam().action), GetParam().programError);
}

// Codes 21 and 29 appear twice to pin the Print rows apart: 21 gives 71 on Open but 24 on Print,
// and 29 gives 25 on Print but 57 on Write.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramErrorTest,
    ::testing::Values(ErrorCase{0, DosAction::Open, 0}, ErrorCase{2, DosAction::Open, 53},
                      ErrorCase{18, DosAction::Other, 53}, ErrorCase{3, DosAction::Open, 76},
                      ErrorCase{4, DosAction::Open, 67}, ErrorCase{5, DosAction::Open, 70},
                      ErrorCase{5, DosAction::Write, 70}, ErrorCase{5, DosAction::Delete, 70},
                      ErrorCase{5, DosAction::MakeDirectory, 75},
                      ErrorCase{5, DosAction::RemoveDirectory, 75},
                      ErrorCase{5, DosAction::Rename, 58}, ErrorCase{15, DosAction::Open, 68},
                      ErrorCase{16, DosAction::RemoveDirectory, 75},
                      ErrorCase{17, DosAction::Rename, 74}, ErrorCase{21, DosAction::Open, 71},
                      ErrorCase{39, DosAction::Write, 61}, ErrorCase{80, DosAction::Open, 58},
                      ErrorCase{82, DosAction::MakeDirectory, 75},
                      ErrorCase{29, DosAction::Print, 25}, ErrorCase{28, DosAction::Print, 27},
                      ErrorCase{21, DosAction::Print, 24}, ErrorCase{6, DosAction::Other, 57},
                      ErrorCase{29, DosAction::Write, 57}));

TEST_F(ScreenTest, RowsAndColumnsCountFromOneAtTheGateway) {
  services.Locate(3, 5);
  services.SetColour(14, 1);
  services.Print("ab");
  // Video memory counts from zero, so row 3, column 5 is read at 2, 4. The attribute 0x1E holds
  // background 1 in the high half and foreground 14 in the low half.
  EXPECT_EQ(pc.PeekVideo().Read(0, 2, 4).ch, 'a');
  EXPECT_EQ(pc.PeekVideo().Read(0, 2, 4).attr, 0x1E);
  EXPECT_EQ(services.CursorRow(), 3);
  EXPECT_EQ(services.CursorColumn(), 7);
}

TEST_F(ScreenTest, ColourAttributesCarryBlinkAndFoldBackgrounds) {
  EXPECT_EQ(TextAttribute(7, 1), 0x17);
  // 20 is 16 + 4: the 16 moves to the top bit as blink, giving 0x80 + 0x10 + 4.
  EXPECT_EQ(TextAttribute(20, 1), 0x94);  // blinking 4
  EXPECT_EQ(TextAttribute(15, 9), 0x1F);  // background 9 folds onto 1
}

TEST_F(ScreenTest, PrintWrapsToTheNextRowButNeverScrolls) {
  services.Locate(25, 79);
  // x and y fill columns 79 and 80, and z finds no row below. A scroll would have carried x up to
  // row 24.
  services.Print("xyz");
  EXPECT_EQ(services.CharAt(25, 79), 'x');
  EXPECT_EQ(services.CharAt(25, 80), 'y');
  EXPECT_EQ(services.CharAt(24, 1), ' ');
  services.Locate(3, 80);
  services.Print("pq");
  EXPECT_EQ(services.CharAt(4, 1), 'q');
}

TEST_F(ScreenTest, ScrollWindowMovesTheRectangleByOneRow) {
  FillScreen();
  const std::string row5 = Cells(5, 1, 80);
  const std::string row6 = Cells(6, 1, 80);
  services.ScrollWindow(4, 1, 25, 39, true);
  EXPECT_EQ(Cells(4, 1, 39), row5.substr(0, 39));
  EXPECT_EQ(Cells(5, 40, 41), row5.substr(39));  // outside the window nothing moved
  // The first scroll moved the old row 6 up to row 5, so scrolling down must bring it back to row
  // 6.
  services.ScrollWindow(4, 1, 25, 39, false);
  EXPECT_EQ(Cells(6, 1, 39), row6.substr(0, 39));
}

TEST_F(ScreenTest, TheCommandInterpreterIsNotThereYetAndSaysSo) {
  // Cleared first, so that the 73 can come from RunCommandLine alone.
  program.session.ErrorFlag = 0;
  services.RunCommandLine("DIR");
  EXPECT_EQ(program.session.ErrorFlag, 73);
}

TEST_F(ScreenTest, DiskServicesWithoutADosFailThroughTheReporter) {
  std::vector<int> reported;
  program.hooks.ReportError = [&](int code) { reported.push_back(code); };
  std::string content;
  EXPECT_FALSE(services.ReadFile("C:\\TAVIRO.CMD", content));
  TransferArea area;
  EXPECT_EQ(services.FindFirst(area, "*.*", 0x10), machine::DosError::InvalidDrive);
  EXPECT_EQ(reported, std::vector<int>{68});  // only the statement-level call reports
}

}  // namespace
}  // namespace taviro
