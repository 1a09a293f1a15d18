/*
 * Runs DOS command lines through the interpreter and compares the text page, and often the host
 * files below the fixture's root, with what should come out. Run clears page 0 and homes the
 * cursor before it passes the line on, so its result starts at row 0 and holds nothing from
 * earlier commands. Disk contents, environment, current directory and queued keys do carry over
 * from one line to the next within a test, so the order of lines and table rows matters. Answers
 * to questions have to be queued before the line that asks them.
 */
#include <gtest/gtest.h>

#include "ShellFixture.h"

namespace machine {
namespace {

using Lines = std::vector<std::string>;

class CommandsTest : public ShellFixture {
 protected:
  // Screen cuts off the empty rows at the end, so a command that prints nothing gives an empty
  // list. An empty first string in an expected list means that the command moved down a row before
  // it wrote.
  Lines Run(std::string_view line) {
    video_.FillPage(0, Cell{});
    video_.SetCursor(0, 0, 0);
    shell_->RunLine(line);
    return Screen();
  }
};

TEST_F(CommandsTest, DirClassicLayout) {
  Put("c/a.txt", "12345");
  Put("c/big.dat", std::string(1234, 'x'));
  std::filesystem::create_directory(root_ / "c/sub");
  // C:\ also holds BIN and the joined program directory TAVIRO.
  const Lines screen = Run("DIR");
  // Ends the test when the listing is too short, because the fixed indices below would read past
  // the end of the vector.
  ASSERT_GE(screen.size(), 8u);
  EXPECT_EQ(screen[0], "");
  EXPECT_EQ(screen[1], " Volume in drive C has no label");
  EXPECT_EQ(screen[2], " Directory of C:\\");
  EXPECT_EQ(screen[3], "");
  // Names in the two 8.3 fields, sizes right-aligned with commas, then date and time.
  EXPECT_EQ(screen[4].substr(0, 26), "A        TXT             5");
  EXPECT_EQ(screen[5].substr(0, 26), "BIG      DAT         1,234");
  EXPECT_EQ(screen[6].substr(0, 26), "BIN             <DIR>     ");
  EXPECT_EQ(screen[7].substr(0, 26), "SUB             <DIR>     ");
  // Date and time differ from run to run, so just the width of the row and the places of one dash
  // and the colon are checked.
  EXPECT_EQ(screen[4].size(), 43u);
  EXPECT_EQ(screen[4][29], '-');
  EXPECT_EQ(screen[4][39], ':');
  const std::size_t n = screen.size();
  // Directories are counted as files but add no bytes: A.TXT, BIG.DAT, BIN, SUB and TAVIRO make 5,
  // and 5 + 1234 gives 1,239.
  EXPECT_EQ(screen[n - 2], "        5 file(s)          1,239 bytes");
  EXPECT_TRUE(screen[n - 1].ends_with(" bytes free")) << screen[n - 1];
  // The free-space figure is aligned with the total above it: in both rows 32 characters come
  // before " bytes".
  EXPECT_EQ(screen[n - 1].find(" bytes free"), 32u);

  // DIR/W is DIR with /W; a pattern and "File not found".
  EXPECT_EQ(Run("DIR/W *.TXT")[4], "A.TXT");
  // Five names a row, and no empty line after a full row.
  for (const char* name : {"c/b.txt", "c/c.txt", "c/d.txt", "c/e.txt", "c/f.txt"})
    Put(name, "");
  // Six names match now. Five fields of 16 columns fill the 80-column row exactly and the cursor
  // wraps by itself, so one more line feed there would leave row 5 empty and push F.TXT to row 6.
  const Lines wide = Run("DIR /W *.TXT");
  EXPECT_EQ(wide[4], "A.TXT           B.TXT           C.TXT           D.TXT           E.TXT");
  EXPECT_EQ(wide[5], "F.TXT");
  EXPECT_EQ(Run("DIR *.NONE").back(), "File not found");
  EXPECT_EQ(Run("DIR Q:").back(), "Invalid drive specification");
}

TEST_F(CommandsTest, Copy) {
  Put("c/a.txt", "alpha");
  Put("c/b.txt", "beta");
  std::filesystem::create_directory(root_ / "c/sub");
  struct Case {
    const char* line;
    Lines screen;
    const char* created;  // below the root, or nullptr
    const char* content;
  };
  // The cases share one disk and run in order. The first one creates C.TXT, which is why the
  // wildcard case lists three files and why the join after the loop has three parts.
  const Case cases[] = {
      {"COPY A.TXT C.TXT", {"        1 file(s) copied"}, "c/c.txt", "alpha"},
      {"COPY A.TXT SUB", {"        1 file(s) copied"}, "c/sub/a.txt", "alpha"},
      {"copy b.txt d:\\", {"        1 file(s) copied"}, "d/b.txt", "beta"},
      {"COPY *.TXT D:\\*.BAK",
       {"A.TXT", "B.TXT", "C.TXT", "        3 file(s) copied"},
       "d/b.bak",
       "beta"},
      {"COPY A.TXT A.TXT",
       {"File cannot be copied onto itself", "        0 file(s) copied"},
       nullptr,
       nullptr},
      {"COPY A.TXT A.TXTX",  // DOS reads the name as A.TXT
       {"File cannot be copied onto itself", "        0 file(s) copied"},
       nullptr,
       nullptr},
      {"COPY A.TXT",
       {"File cannot be copied onto itself", "        0 file(s) copied"},
       nullptr,
       nullptr},
      {"COPY NONE.TXT X.TXT",
       {"File not found - NONE.TXT", "        0 file(s) copied"},
       nullptr,
       nullptr},
      {"COPY A.TXT PRN", {"        1 file(s) copied"}, "lpt1.prn", "alpha"},
      {"COPY", {"Required parameter missing"}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Run(c.line), c.screen);
    // Cases that should create nothing carry two null pointers, and for them the screen is the
    // whole check.
    if (c.created) {
      EXPECT_EQ(Get(c.created), c.content);
    }
  }
  // A copy that fails for want of its source must leave neither an empty target nor an empty
  // source behind.
  EXPECT_FALSE(Has("c/none.txt"));
  EXPECT_FALSE(Has("c/x.txt"));
  // Several files onto one name are joined into it.
  EXPECT_EQ(Run("COPY *.TXT ALL.DAT"),
            (Lines{"A.TXT", "B.TXT", "C.TXT", "        1 file(s) copied"}));
  // C.TXT is a copy of A.TXT from the first case, so the parts in name order are alpha, beta,
  // alpha. ALL.DAT does not match *.TXT and takes no part.
  EXPECT_EQ(Get("c/all.dat"), "alphabetaalpha");
}

TEST_F(CommandsTest, CopyJoinsSources) {
  // 0x1A is the DOS end-of-file mark for text. The joins below must drop it, or it would end up in
  // the middle of the result.
  Put("c/a.txt", "alpha\x1a");
  Put("c/b.txt", "beta");
  EXPECT_EQ(Run("COPY A.TXT + B.TXT AB.TXT"),
            (Lines{"A.TXT", "B.TXT", "        1 file(s) copied"}));
  EXPECT_EQ(Get("c/ab.txt"), "alphabeta");
  // Without a target name the join goes into the first source, so B.TXT becomes beta + alpha.
  EXPECT_EQ(Run("COPY B.TXT+A.TXT"), (Lines{"B.TXT", "A.TXT", "        1 file(s) copied"}));
  EXPECT_EQ(Get("c/b.txt"), "betaalpha");
  // A copy of one named file does not echo the name, quoted or not. Q.TXT then becomes the last
  // part of the wildcard join below.
  EXPECT_EQ(Run("COPY \"A.TXT\" \"Q.TXT\""), (Lines{"        1 file(s) copied"}));
  // A wildcard join cuts each part at its end-of-file mark too; a part that is the target
  // itself, met after the first, was overwritten before its turn, as DOS says.
  EXPECT_EQ(Run("COPY *.TXT B.TXT"),
            (Lines{"A.TXT", "AB.TXT", "B.TXT", "Content of destination lost before copy", "Q.TXT",
                   "        1 file(s) copied"}));
  // A.TXT gives alpha, AB.TXT alphabeta, B.TXT nothing because it is the target, and Q.TXT alpha
  // without its mark.
  EXPECT_EQ(Get("c/b.txt"), "alphaalphabetaalpha");
}

TEST_F(CommandsTest, DriveNotReadyAsksAbortRetryFail) {
  // The x is no valid answer: it is taken from the queue without being echoed, and the question
  // goes on waiting until the f.
  console_.Type("xf");
  EXPECT_EQ(Run("E:"), (Lines{"", "Not ready reading drive E", "Abort, Retry, Fail?f"}));
  // A drive change that ends in Fail leaves the old drive current.
  EXPECT_EQ(shell_->Prompt(), "C:\\>");
  // Retry succeeds once the medium is there.
  console_.keys.clear();
  shell_->SetProgramRunner([](const ProgramRequest&) { return 0; });
  // Creates the drive's host directory at the moment the key is read, like a disk put in while the
  // question is on the screen. The drive is missing at the first try and present at the retry.
  struct InsertOnRetry : ScriptedConsole {
    std::filesystem::path dir;
    Key ReadKey() override {
      std::filesystem::create_directories(dir);
      return Key::Char('r');
    }
  } insert;
  insert.dir = root_ / "missing";
  // This second interpreter shares the fixture's DOS and video memory but reads its keys from
  // insert. Run always goes through shell_, so the page has to be cleared by hand here.
  CommandInterpreter shell(*dos_, video_, insert);
  video_.FillPage(0, Cell{});
  video_.SetCursor(0, 0, 0);
  shell.RunLine("DIR E:");
  const Lines screen = Screen();
  ASSERT_GE(screen.size(), 4u);
  EXPECT_EQ(screen[2], "Abort, Retry, Fail?r");
  // The new drive is ready but empty, so the retried DIR gets as far as its ordinary answer for no
  // match.
  EXPECT_EQ(screen.back(), "File not found");
}

TEST_F(CommandsTest, VolNamesTheDrive) {
  EXPECT_EQ(Run("VOL"), (Lines{"", " Volume in drive C has no label"}));
  EXPECT_EQ(Run("VOL Q:"), (Lines{"Invalid drive specification"}));
  // One f has to be enough: a second question would find the queue empty, which ScriptedConsole
  // reports as a failure.
  console_.Type("f");
  EXPECT_EQ(Run("VOL E:"), (Lines{"", "Not ready reading drive E", "Abort, Retry, Fail?f"}));
  EXPECT_TRUE(console_.keys.empty());
}

TEST_F(CommandsTest, DirPausesAfterAScreenful) {
  // Thirty files plus BIN and TAVIRO make 32 entries; with four rows above them and two below that
  // is 38 rows, more than one 25-row screen and less than two, so a single key is needed.
  for (int i = 0; i < 30; ++i)
    Put("c/f" + std::to_string(i) + ".txt", "");
  console_.Type(" ");
  const Lines screen = Run("DIR /P");
  EXPECT_TRUE(console_.keys.empty()) << "DIR /P waits for one key";
  EXPECT_TRUE(screen.back().ends_with(" bytes free"));
}

TEST_F(CommandsTest, CopyKeepsTheDate) {
  Put("c/a.txt", "alpha");
  // A date 400 days back cannot be mistaken for the moment of the copy.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  std::filesystem::last_write_time(root_ / "c/a.txt", old);
  Run("COPY A.TXT D:");
  // The times must be exactly equal; one rounded to the two-second steps of a DOS directory entry
  // could fail here.
  EXPECT_EQ(std::filesystem::last_write_time(root_ / "d/a.txt"),
            std::filesystem::last_write_time(root_ / "c/a.txt"));
}

TEST_F(CommandsTest, DelMdRdRen) {
  Put("c/a.txt", "alpha");
  Put("c/b.txt", "beta");
  Put("c/c.log", "");
  struct Case {
    const char* line;
    const char* keys;
    Lines screen;
  };
  // The rows build on each other. The N keeps the files, REN turns A and B into .BAK files, COPY
  // puts one into NEW so that RD refuses it, and DEL NEW with Y empties it so that the second RD
  // succeeds.
  const Case cases[] = {
      {"DEL NONE.TXT", "", {"File not found"}},
      {"DEL", "", {"Required parameter missing"}},
      {"DEL *.*", "N", {"All files in directory will be deleted!", "Are you sure (Y/N)?N"}},
      {"REN A.TXT B.TXT", "", {"Duplicate file name or file not found"}},
      {"REN NONE.TXT X.TXT", "", {"Duplicate file name or file not found"}},
      {"REN *.TXT *.BAK", "", {}},
      {"DEL C.LOG", "", {}},
      {"MD NEW", "", {}},
      {"MD NEW", "", {"Unable to create directory"}},
      {"RD NONE", "", {"Invalid path, not directory,", "or directory not empty"}},
      {"COPY A.BAK NEW", "", {"        1 file(s) copied"}},
      {"RD NEW", "", {"Invalid path, not directory,", "or directory not empty"}},
      {"DEL NEW", "Y", {"All files in directory will be deleted!", "Are you sure (Y/N)?Y"}},
      {"RD NEW", "", {}},
      {"MD", "", {"Required parameter missing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    console_.Type(c.keys);
    EXPECT_EQ(Run(c.line), c.screen);
    // A key left over means that an expected question was not asked; a question too many already
    // fails in ReadKey.
    EXPECT_TRUE(console_.keys.empty());
  }
  EXPECT_EQ(Get("c/a.bak"), "alpha");
  EXPECT_EQ(Get("c/b.bak"), "beta");
  EXPECT_FALSE(Has("c/c.log"));
  EXPECT_FALSE(Has("c/new"));
  // The answer to DEL's question can come through a pipe.
  EXPECT_EQ(Run("ECHO Y| DEL *.*"),
            (Lines{"All files in directory will be deleted!", "Are you sure (Y/N)?Y"}));
  // No key was queued for that line, so the deletion can only have been confirmed by ECHO's
  // output.
  EXPECT_FALSE(Has("c/a.bak"));
}

TEST_F(CommandsTest, AnEmptyQuotedNameIsNoParameter) {
  Put("c/a.txt", "alpha");
  std::filesystem::create_directory(root_ / "c/sub");
  // A.TXT lies in the root while SUB is current, so an empty name taken for the root directory
  // would show itself by a question or a lost file.
  Run("CD SUB");
  // Not the root's files, and no question about them.
  EXPECT_EQ(Run("DEL \"\""), (Lines{"Required parameter missing"}));
  EXPECT_EQ(Run("TYPE \"\""), (Lines{"Required parameter missing"}));
  // The empty name is dropped, which makes X.TXT the first parameter and so the source that the
  // message names.
  EXPECT_EQ(Run("COPY \"\" X.TXT"), (Lines{"File not found - X.TXT", "        0 file(s) copied"}));
  EXPECT_TRUE(Has("c/a.txt"));
  EXPECT_TRUE(console_.keys.empty());
}

TEST_F(CommandsTest, DrivesAndDirectories) {
  std::filesystem::create_directory(root_ / "d/sub");
  EXPECT_EQ(Run("D:"), Lines{});
  EXPECT_EQ(Run("CD SUB"), Lines{});
  EXPECT_EQ(Run("CD"), (Lines{"D:\\SUB"}));
  EXPECT_EQ(Run("CD\\"), Lines{});
  EXPECT_EQ(Run("CD"), (Lines{"D:\\"}));
  EXPECT_EQ(Run("CD NONE"), (Lines{"Invalid directory"}));
  EXPECT_EQ(Run("Q:"), (Lines{"Invalid drive specification"}));
  // A drive letter that is no letter at all.
  EXPECT_EQ(Run("1:"), (Lines{"Invalid drive specification"}));
  EXPECT_EQ(Run("CD 1:"), (Lines{"Invalid drive specification"}));
  // The failed changes to NONE, Q: and 1: have left the root of D: current.
  EXPECT_EQ(shell_->Prompt(), "D:\\>");
  // $N stands for the current drive letter and $G for the greater-than sign, so the prompt on D:
  // becomes D>.
  EXPECT_EQ(Run("PROMPT $N$G"), Lines{});
  EXPECT_EQ(shell_->Prompt(), "D>");
}

TEST_F(CommandsTest, RedirectionAndPipes) {
  Put("c/a.txt", "one\r\ntwo\r\n");
  EXPECT_EQ(Run("ECHO hello> OUT.TXT"), Lines{});
  EXPECT_EQ(Run("ECHO again >>OUT.TXT"), Lines{});
  // The blank before >> belongs to the echoed text, hence "again " with a space, while hello runs
  // straight into its > and gets none.
  EXPECT_EQ(Get("c/out.txt"), "hello\r\nagain \r\n");
  EXPECT_EQ(Run("DIR > LIST.TXT"), Lines{});
  EXPECT_NE(Get("c/list.txt").find(" Directory of C:\\"), std::string::npos);
  EXPECT_EQ(Run("TYPE A.TXT > NUL"), Lines{});

  // A pipe hands the first command's output to the second one's standard input.
  Put("c/bin/upper.exe", "");
  // UPPER.EXE is empty and only gives the interpreter a name to find on the path. This runner
  // plays the program, so the test sees exactly which streams a request carries.
  shell_->SetProgramRunner([](const ProgramRequest& request) {
    EXPECT_TRUE(request.input.has_value());
    // The expectation above does not leave the lambda when it fails, so value_or keeps a request
    // without input from reading an empty optional.
    std::string text = request.input.value_or("");
    // toupper is undefined for negative values other than EOF, so the character goes through
    // unsigned char first.
    for (char& c : text)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (request.output) {
      *request.output += text;
    } else {
      ADD_FAILURE() << "the last command of this pipe writes into a file";
    }
    return 0;
  });
  EXPECT_EQ(Run("TYPE A.TXT | UPPER > UP.TXT"), Lines{});
  EXPECT_EQ(Get("c/up.txt"), "ONE\r\nTWO\r\n");
  // Input from a file with < reaches the program in the same request field as input from a pipe.
  EXPECT_EQ(Run("UPPER < A.TXT > UP2.TXT"), Lines{});
  EXPECT_EQ(Get("c/up2.txt"), "ONE\r\nTWO\r\n");
}

TEST_F(CommandsTest, APrinterThatFailsSaysSo) {
  std::filesystem::create_directory(root_ / "lpt1.prn");  // the printer's file cannot be opened
  EXPECT_EQ(Run("ECHO hi > PRN"), (Lines{"Write fault error writing device PRN"}));
  // LPT1 is the same device, and the message calls it PRN under either name.
  EXPECT_EQ(Run("ECHO hi > LPT1"), (Lines{"Write fault error writing device PRN"}));
}

TEST_F(CommandsTest, EnvironmentAndMessages) {
  EXPECT_EQ(Run("SET X=1"), Lines{});
  EXPECT_EQ(Run("SET"), (Lines{"PATH=C:\\BIN", "X=1"}));
  EXPECT_EQ(Run("PATH=C:\\TOOLS;C:\\BIN"), Lines{});
  EXPECT_EQ(Run("PATH"), (Lines{"PATH=C:\\TOOLS;C:\\BIN"}));
  // A lone semicolon clears the search path, and PATH then says so instead of printing an empty
  // value.
  EXPECT_EQ(Run("PATH ;"), Lines{});
  EXPECT_EQ(Run("PATH"), (Lines{"No Path"}));
  EXPECT_EQ(Run("TYPE NONE.TXT"), (Lines{"File not found - NONE.TXT"}));
  EXPECT_EQ(Run("VER"), (Lines{"", "DOS Version 6.22"}));
  EXPECT_EQ(Run("VERIFY"), (Lines{"VERIFY is off"}));
  EXPECT_EQ(Run("ECHO"), (Lines{"ECHO is on"}));
  // The empty stage between the two bars spoils the whole line, so ECHO a must not print anything
  // either.
  EXPECT_EQ(Run("ECHO a | | b"), (Lines{"Syntax error"}));
}

// A caller that wrote its 80-column echo line on the second-to-last row (the cursor then
// wrapped onto the last row) reads the last line of output two rows above the bottom and the
// line above it on the row before; a command without output leaves the echo line there.
TEST_F(CommandsTest, RowsACallerReadsBack) {
  Put("c/a.txt", "alpha");
  const int rows = video_.Rows();
  // Unlike Run, this keeps the page, so the rows of one call are still there, scrolled up, after
  // the next.
  auto runForCaller = [&](const std::string& line) {
    std::string echo = line;
    // Padding to the full width makes the 80th character wrap the cursor onto the last row without
    // scrolling yet.
    echo.resize(VideoMemory::Columns, ' ');
    video_.SetCursor(0, rows - 2, 0);
    for (char c : echo)
      video_.Teletype(0, static_cast<std::uint8_t>(c), 0x07);
    // ASSERT_EQ returns from the function it stands in, so the lambda has to return void, and a
    // failure here skips the command but not the rest of the test.
    ASSERT_EQ(video_.CursorRow(0), rows - 1);
    shell_->RunLineForCaller(line);
  };
  runForCaller("COPY A.TXT B.TXT");
  // The finish reads 1-based rows ScreenRows - 3 and ScreenRows - 2.
  EXPECT_EQ(Row(rows - 3), "        1 file(s) copied");
  // On 25 rows the echo was written to row 23 and the message to row 24; two scrolled rows bring
  // them to 21 and 22 and leave the cursor on an empty last row.
  EXPECT_EQ(Row(rows - 4), "COPY A.TXT B.TXT");
  EXPECT_EQ(video_.CursorRow(0), rows - 1);
  EXPECT_EQ(video_.CursorCol(0), 0);

  runForCaller("MD NEW");
  // Without output the page scrolls by one row instead of two: the echo goes from 23 to 22 and the
  // copy message from 22 to 21.
  EXPECT_EQ(Row(rows - 3), "MD NEW");
  EXPECT_EQ(Row(rows - 4), "        1 file(s) copied");

  runForCaller("DIR");
  EXPECT_TRUE(Row(rows - 3).ends_with(" bytes free"));
  EXPECT_TRUE(Row(rows - 4).ends_with(" bytes"));
}

}  // namespace
}  // namespace machine
