#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "MachineFixture.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// tvr in a pseudo-terminal with the real program as TAVIRO.EXE: the first start writes the
// start batch, the batch starts the program with /B, and the chain ends with Alt-X.
class Taviro : public MachineFixture {
 protected:
  // The file screen shows its cursor bar on the first entry slot, in the main colours reversed.
  static bool CursorBarShown(const PtySession& tvr) { return tvr.Background(3, 40).index == 7; }
};

TEST_F(Taviro, StartsSwitchesQuitsAndResumesOnTheScreenLeft) {
  {
    PtySession tvr(TvrCommand(), 25, 80, Environment());
    ASSERT_TRUE(tvr.WaitFor("Taviro", 10s)) << tvr.Screen();
    tvr.Settle(200ms);
    EXPECT_EQ(tvr.Row(1).substr(27, 12), "Text Command") << tvr.Screen();
    for (int row = 1; row < 25; ++row)  // the divider in column 40
      EXPECT_EQ(tvr.Row(row).find("\u2502"), 39u) << row << "\n" << tvr.Screen();
    EXPECT_FALSE(CursorBarShown(tvr)) << tvr.Screen();  // a first start: the command screen

    tvr.Type("\x1b[15~");  // F5
    tvr.Settle(300ms);
    EXPECT_TRUE(CursorBarShown(tvr)) << tvr.Screen();
    tvr.Type("\x1bx");  // Alt-X
    EXPECT_EQ(tvr.WaitExit(10s), 0) << tvr.Screen();
    EXPECT_NE(tvr.Screen().find("Loading TAVIRO..."), std::string::npos) << tvr.Screen();
  }
  const std::string saved = Read(root_ / "program" / "taviro.cmd");
  EXPECT_NE(saved.find("\r\n\"r\"\r\n"), std::string::npos) << saved;
  EXPECT_TRUE(fs::exists(root_ / "program" / "tvr.bat"));
  EXPECT_FALSE(fs::exists(root_ / "program" / "$taviro$.bat"));

  PtySession again(TvrCommand(), 25, 80, Environment());
  ASSERT_TRUE(again.WaitFor("Taviro", 10s)) << again.Screen();
  again.Settle(200ms);
  EXPECT_TRUE(CursorBarShown(again)) << again.Screen();
  again.Type("\t");  // Tab on the file screen: to the command screen
  again.Settle(300ms);
  EXPECT_FALSE(CursorBarShown(again)) << again.Screen();
  again.Type("\x1bx");
  EXPECT_EQ(again.WaitExit(10s), 0) << again.Screen();
  EXPECT_NE(Read(root_ / "program" / "taviro.cmd").find("\r\n\"l\"\r\n"), std::string::npos);
}

}  // namespace
}  // namespace e2e
