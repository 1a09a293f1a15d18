// Host programs in a pseudo-terminal: what they print lands in the page, their arguments reach
// host names, their working directory, exit code and redirected streams.

#include "machine/shell/HostProgram.h"

#include <sys/stat.h>

#include "ShellFixture.h"
#include "machine/HeadlessHost.h"

namespace machine {
namespace {

class HostProgramTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    runner_ = std::make_unique<HostProgramRunner>(*dos_, video_, host_);
    // The interpreter reaches the host runner through this callback. TearDown drops shell_ before
    // the members of this class are destroyed, so the captured pointer outlives its user.
    shell_->SetProgramRunner([this](const ProgramRequest& r) { return runner_->Run(r); });
  }
  // An executable shell script under the fixture's root.
  void Script(const std::string& relative, const std::string& body) {
    Put(relative, "#!/bin/sh\n" + body + "\n");
    // The system refuses to run a script without execute permission, which Put does not give.
    chmod((root_ / relative).c_str(), 0755);
  }
  // Calls the runner directly, past the interpreter's own parsing. A null output leaves the
  // program's text for the page.
  int Host(const std::string& word, const std::string& arguments, std::string* output = nullptr,
           std::optional<std::string> input = std::nullopt) {
    ProgramRequest request;
    request.commandWord = word;
    request.arguments = arguments;
    request.hostCommand = true;
    request.output = output;
    request.input = std::move(input);
    return runner_->Run(request);
  }
  // PageAttributes holds two hex digits a cell and a line break after each row, so a row takes 80
  // * 2 + 1 = 161 characters and row 2 starts at 322.
  std::string Attrs(int row, int col, int count) const {
    return video_.PageAttributes(0).substr(static_cast<std::size_t>(row * 161 + col * 2),
                                           static_cast<std::size_t>(count * 2));
  }

  HeadlessHost host_;
  std::unique_ptr<HostProgramRunner> runner_;
};

TEST_F(HostProgramTest, ColouredOutputAndCursorMovesLandBelowThePage) {
  for (char c : std::string("C:\\>COLORS\r\nold\r\n"))
    video_.Teletype(0, static_cast<std::uint8_t>(c), 0x1E);
  Script(
      "c/bin/colors.com",
      R"(printf '\033[31mred\033[0m \033[1;34mblue\033[0m\n\033[44;33mX\033[0m)"
      R"(\033[3;6HY\033[38;5;227mG\033[38;2;250;250;250mW\033[7mR\033[0m\342\200\224\342\224\217')");
  EXPECT_EQ(shell_->RunLine("COLORS"), 0);
  EXPECT_EQ(Row(0), "C:\\>COLORS");
  EXPECT_EQ(Row(1), "old");
  EXPECT_EQ(Attrs(0, 0, 3), "1E1E1E");
  // The move to 3;6 counts from 1 over the whole page, so Y lands on row 2, column 5, over the l
  // of blue. Code page 437 has neither the em dash nor the heavy corner U+250F, so a hyphen and
  // the light corner take their places.
  EXPECT_EQ(Row(2), "red bYGWR-\u250C");
  // ANSI red 1 is PC colour 4, and bold blue is 1 + 8 = 9. Colour 227 becomes 0E, the near-white
  // RGB value 0F, and reverse video turns 07 into 70.
  EXPECT_EQ(Attrs(2, 0, 11), "0404040709070E0F700707");
  EXPECT_EQ(Row(3), "X");
  EXPECT_EQ(Attrs(3, 0, 1), "16");
  EXPECT_EQ(video_.CursorRow(0), 2);
  EXPECT_EQ(video_.CursorCol(0), 11);
}

TEST_F(HostProgramTest, ArgumentsReachHostNames) {
  Put("c/Long Report.txt", "");
  Put("c/a1.txt", "");
  Put("c/a2.txt", "");
  Put("d/x.dat", "");
  FindState state;
  FindResult alias;
  // Asks DOS for the short alias of the long name, so that the test need not know how it is
  // formed.
  ASSERT_EQ(dos_->FindFirst("LONG*.TXT", 0, state, alias), 0);
  const std::string d = (root_ / "d").string();
  const std::string cwd = (root_ / "c").string();
  struct Case {
    std::string typed;
    std::vector<std::string> passed;
  };
  // Aliases and wildcards become host names, relative on the current drive and absolute on
  // another. Quoted text and words that match no file pass as typed.
  for (const Case& c : std::vector<Case>{
           {alias.name, {"Long Report.txt"}},
           {"A?.TXT", {"a1.txt", "a2.txt"}},
           {"D:\\*.*", {d + "/x.dat"}},
           {"\"two  words\" \"\"", {"two  words", ""}},
           {"Z*.Q -l /tmp NEW.TXT", {"Z*.Q", "-l", "/tmp", "NEW.TXT"}},
       })
    EXPECT_EQ(HostArguments(*dos_, c.typed, cwd), c.passed) << c.typed;
}

TEST_F(HostProgramTest, RunsInTheCurrentDirectoryWithItsStreamsRedirected) {
  std::filesystem::create_directories(root_ / "c/Some Dir");
  FindState state;
  FindResult dir;
  // 0x10 is the directory attribute; the search needs it to return directories as well as files.
  ASSERT_EQ(dos_->FindFirst("SOME*", 0x10, state, dir), 0);
  ASSERT_EQ(dos_->ChangeDirectory(dir.name), 0);
  std::string output;
  EXPECT_EQ(Host("PWD", "", &output), 0);
  EXPECT_EQ(output, (root_ / "c/Some Dir").string() + "\n");
  output.clear();
  // 100000 bytes are more than a Linux pipe usually holds (64 KiB), so output has to be read while
  // input is still being written, or both sides would wait forever.
  EXPECT_EQ(Host("tr", "a-z A-Z", &output, std::string(100000, 'a')), 0);
  EXPECT_EQ(output, std::string(100000, 'A'));
}

TEST_F(HostProgramTest, ExitCodesBecomeErrorLevel) {
  // A program ended by a signal reports 128 plus the signal's number, as shells do: 143 for
  // SIGTERM.
  for (auto [line, level] : std::vector<std::pair<std::string, int>>{
           {"sh -c \"exit 7\"", 7}, {"sh -c \"kill -TERM $$\"", 128 + 15}, {"true", 0}})
    EXPECT_EQ(shell_->RunLine(line), level) << line;
}

TEST_F(HostProgramTest, UnknownCommandsAndPlainFilesAreNotFound) {
  EXPECT_EQ(Host("no-such-command-here", ""), ProgramResult::NotFound);
  // The file is on the path under a program's extension, but it has no execute permission and must
  // end like an unknown name.
  Put("c/bin/plain.com", "not a program");
  shell_->RunLine("PLAIN");
  EXPECT_EQ(Screen().back(), "Bad command or file name");
}

TEST(PlainTerminalInput, ExtendedKeyReportsBecomePlainBytes) {
  // The modifier is sent as 1 plus its bits: 5 is Ctrl, so c gives 03 and x gives 18, and 3 is
  // Alt, so a gives Esc and a. The arrow key passes unchanged. The expected literal is split
  // because \x1ba would read as one hex escape.
  EXPECT_EQ(PlainTerminalInput("a\x1b[99;5u\x1b[27u\x1b[27;5;120~\x1b[97;3u\x1b[A"),
            "a\x03\x1b\x18\x1b"
            "a\x1b[A");
  // Mouse reports vanish whole: the first form runs up to its M, the older one has exactly three
  // bytes after its M, here a blank and two exclamation marks.
  EXPECT_EQ(PlainTerminalInput("\x1b[<0;10;5M\x1b[M !!x"), "x");
}

}  // namespace
}  // namespace machine
