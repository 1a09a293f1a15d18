/*
 * Feeds configuration text through the loader and checks the resulting machine or the exact start
 * of the error. Home, current directory and XDG directories come from a ConfigEnvironment that
 * points into a temporary directory, so the settings of the user running the tests play no part.
 * Most cases use Load, which passes the text directly; the last one goes through real files. A
 * result holds either a config or an error, so each test checks config before it reads on.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "DosFixture.h"
#include "machine/dos/MachineConfig.h"

namespace machine {
namespace {

class MachineConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = temp.Path() + "/home";
    // Drive directories must exist when a configuration is loaded, so the one mounted as E later
    // is made here.
    std::filesystem::create_directories(home + "/work");
    env.home = home;
    env.currentDirectory = home;
  }
  ConfigResult Load(const std::string& text, const ConfigOverrides& overrides = {}) {
    // No such file is read; the name only labels the error messages.
    return LoadMachineConfigText(text, "machine.conf", overrides, env);
  }

  TempDir temp;
  std::string home;
  ConfigEnvironment env;
};

TEST_F(MachineConfigTest, EverythingHasADefault) {
  auto result = Load("");
  ASSERT_TRUE(result.config) << result.error;
  const MachineConfig& config = *result.config;
  EXPECT_EQ(config.Drive('C').hostRoot, home);
  EXPECT_EQ(config.Drive('D').hostRoot, "/");
  // The count runs from A to the last mounted letter, so D gives 4, although A and B have no
  // directory.
  EXPECT_EQ(config.DriveCount(), 4);
  // Nothing has created this directory, so a missing program directory is no error at this stage.
  EXPECT_EQ(config.programDir, home + "/.local/share/taviro");
  EXPECT_EQ(config.environment,
            (std::vector<std::pair<std::string, std::string>>{{"PATH", "C:\\TAVIRO"}}));
  EXPECT_EQ(config.printer.kind, PrinterOutput::Kind::File);
  EXPECT_EQ(config.printer.target, config.programDir + "/LPT1.PRN");
  EXPECT_EQ(config.sound, SoundMode::Bell);
  EXPECT_TRUE(config.mouseEnabled);

  // With a data directory set, it replaces the .local/share part under home.
  env.xdgDataHome = temp.Path() + "/data";
  EXPECT_EQ(Load("").config->programDir, temp.Path() + "/data/taviro");
}

TEST_F(MachineConfigTest, ReadsEveryKeyAndKeepsSemicolonsInValues) {
  // The odd spellings are deliberate: [Drives], e.label and Path show that names ignore case. An
  // empty value for D takes away its default mount. A semicolon starts a comment only at the start
  // of a line; inside a value it stays, with the blanks around it.
  auto result = Load(
      "; machine of the tests\n"
      "[Drives]\n"
      "D =\n"
      "E = ~/work\n"
      "e.label = Backup\n"
      "E.type = removable\n"
      "M = /mnt\n"
      "# the program\n"
      "[program]\n"
      "dir = ~/prog\n"
      "[environment]\n"
      "Path = C:\\A ;C:\\B;C:\\TAVIRO\n"
      "temp = C:\\TMP\n"
      "[printer]\n"
      "output = command:lp -o raw ; -d office\n"
      "[sound]\n"
      "mode = off\n"
      "[mouse]\n"
      "enabled = no\n");
  ASSERT_TRUE(result.config) << result.error;
  const MachineConfig& config = *result.config;
  EXPECT_FALSE(config.Drive('D').Mounted());
  EXPECT_EQ(config.Drive('E').hostRoot, home + "/work");
  EXPECT_EQ(config.Drive('E').label, "BACKUP");
  EXPECT_EQ(config.Drive('E').kind, DriveKind::Removable);
  // No type is given for M, so it is derived from the directory.
  EXPECT_EQ(config.Drive('M').kind, DriveKind::Removable);  // under /mnt
  EXPECT_EQ(config.Drive('C').kind, DriveKind::Fixed);
  // M is the thirteenth letter; the unmounted ones before it count too.
  EXPECT_EQ(config.DriveCount(), 13);
  EXPECT_EQ(config.programDir, home + "/prog");
  // The given PATH replaces the default one instead of being added to it, and the order of the
  // file is kept.
  EXPECT_EQ(config.environment, (std::vector<std::pair<std::string, std::string>>{
                                    {"PATH", "C:\\A ;C:\\B;C:\\TAVIRO"}, {"TEMP", "C:\\TMP"}}));
  EXPECT_EQ(config.printer.kind, PrinterOutput::Kind::Command);
  EXPECT_EQ(config.printer.target, "lp -o raw ; -d office");
  EXPECT_EQ(config.sound, SoundMode::Off);
  EXPECT_FALSE(config.mouseEnabled);

  // The effective configuration loads back to itself.
  auto again = Load(config.ToIni());
  ASSERT_TRUE(again.config) << again.error;
  EXPECT_EQ(again.config->ToIni(), config.ToIni());
  EXPECT_EQ(again.config->environment, config.environment);
}

TEST_F(MachineConfigTest, ErrorsNameTheFileTheLineAndTheFault) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"[drives]\nC = /\n[screen]\n", "machine.conf:3: unknown section [screen]"},
      {"[drives]\n\nC.colour = red\n", "machine.conf:3: unknown key C.colour in [drives]"},
      {"[drives]\nCD = /\n", "machine.conf:2: CD is not a drive letter A-Z"},
      {"[drives]\nE = relative/dir\n", "machine.conf:2: drive E: the directory must be"},
      {"[drives]\nE = /etc/passwd\n", "machine.conf:2: drive E: /etc/passwd is not a directory"},
      {"[drives]\nE = /\nE.type = floppy\n", "machine.conf:3: type must be fixed or removable"},
      {"[drives]\nE = /\nE.label = MUCH TOO LONG\n", "machine.conf:3: a label has at most 11"},
      {"[drives]\nF.label = X\n", "machine.conf:2: drive F has a label or type but no directory"},
      {"[drives]\nC =\n", "machine.conf: drive C must be mounted"},
      {"[sound]\nmode = loud\n", "machine.conf:2: mode must be bell or off"},
      {"[mouse]\nenabled = maybe\n", "machine.conf:2: enabled must be yes or no"},
      {"[printer]\noutput = lpt1\n", "machine.conf:2: output must be file:PATH or command:"},
      {"[program]\ndir = /a\nDIR = /b\n", "machine.conf:3: DIR is given twice"},
      {"[program]\ndir = /a\nno value here\n", "machine.conf:3: not a [section] or a NAME"},
      {"key = 1\n", "machine.conf:1: key comes before any [section]"},
  };
  for (const Case& c : cases) {
    auto result = Load(c.text);
    EXPECT_FALSE(result.config) << c.text;
    EXPECT_TRUE(result.error.starts_with(c.error)) << c.text << " gave: " << result.error;
  }
  // The line has 407 characters, "PATH = " and 400 letters; it is refused, not cut.
  auto result = Load("[environment]\nPATH = " + std::string(400, 'A') + "\n");
  EXPECT_TRUE(result.error.starts_with("machine.conf:2: the line is longer than")) << result.error;
}

TEST_F(MachineConfigTest, OptionsOverrideTheFile) {
  ConfigOverrides overrides;
  // Relative paths are allowed here, unlike in the file, and count from the current directory:
  // "work" becomes home + "/work". The letter may be in lower case, and an empty directory
  // unmounts the drive.
  overrides.driveOverrides = {{'e', "work"}, {'D', ""}};
  overrides.programDir = "prog";
  auto result = Load("[drives]\nE = /\n", overrides);
  ASSERT_TRUE(result.config) << result.error;
  EXPECT_EQ(result.config->Drive('E').hostRoot, home + "/work");
  EXPECT_FALSE(result.config->Drive('D').Mounted());
  EXPECT_EQ(result.config->programDir, home + "/prog");

  overrides.driveOverrides = {{'1', "/"}};
  // The message names the option and its value, since no line of the file is to blame.
  EXPECT_EQ(Load("", overrides).error, "--drive 1=/: not a drive letter A-Z");
}

TEST_F(MachineConfigTest, AMissingFileIsAnErrorOnlyWhenAskedFor) {
  env.xdgConfigHome = temp.Path() + "/config";
  // The default file does not exist yet, so the defaults apply.
  EXPECT_TRUE(LoadMachineConfig({}, env).config);
  std::filesystem::create_directories(temp.Path() + "/config/taviro");
  WriteHostFile(temp.Path() + "/config/taviro/machine.conf", "[sound]\nmode = off\n");
  auto result = LoadMachineConfig({}, env);
  ASSERT_TRUE(result.config) << result.error;
  EXPECT_EQ(result.config->sound, SoundMode::Off);
  ConfigOverrides overrides;
  // The default file from above still exists, yet a missing file that was named must fail and not
  // fall back to it.
  overrides.configPath = temp.Path() + "/none.conf";
  result = LoadMachineConfig(overrides, env);
  EXPECT_FALSE(result.config);
  EXPECT_TRUE(result.error.starts_with(temp.Path() + "/none.conf: cannot be read")) << result.error;
}

}  // namespace
}  // namespace machine
