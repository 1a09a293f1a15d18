/*
 * Checks the text functions behind the shell's command line: splitting off the command word,
 * parsing pipes and redirections, expanding batch parameters and variables, and handling file
 * names. They take strings and return values, so no shell, screen or disk is set up. Malformed
 * pipelines are reported through an empty result.
 */
#include "machine/shell/CommandLine.h"

#include <gtest/gtest.h>

#include <map>

namespace machine {
namespace {

TEST(CommandLineTest, CommandWordEndsAtBlankOrSlash) {
  struct Case {
    const char* line;
    const char* word;
    const char* args;
  };
  // The arguments keep the slash or blanks that ended the word; only blanks before the word are
  // lost. A backslash does not end it, so CD\TEMP stays whole.
  const Case cases[] = {
      {"DIR/W", "DIR", "/W"},
      {"  DIR /W", "DIR", " /W"},
      {"COPY A  B", "COPY", " A  B"},
      {"CD\\TEMP", "CD\\TEMP", ""},
      {"C:\\TOOLS\\ZIP.EXE A", "C:\\TOOLS\\ZIP.EXE", " A"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const CommandWord split = SplitCommandWord(c.line);
    EXPECT_EQ(split.word, c.word) << c.line;
    EXPECT_EQ(split.args, c.args) << c.line;
  }
}

TEST(CommandLineTest, PipesAndRedirections) {
  auto stages = ParsePipeline("TYPE A.TXT | SORT < IN.TXT >> OUT.TXT");
  ASSERT_TRUE(stages);
  ASSERT_EQ(stages->size(), 2u);
  EXPECT_EQ((*stages)[0].text, "TYPE A.TXT ");
  // The sign and the file name are cut out but the blanks around them stay: one before the < and
  // one after IN.TXT make two.
  EXPECT_EQ((*stages)[1].text, "SORT  ");
  EXPECT_EQ((*stages)[1].inputFile, "IN.TXT");
  EXPECT_EQ((*stages)[1].outputFile, "OUT.TXT");
  EXPECT_TRUE((*stages)[1].append);

  // No blank needed around the sign; the blank before it stays in the text, as DOS wrote it.
  stages = ParsePipeline("ECHO hi>F.TXT");
  ASSERT_TRUE(stages);
  EXPECT_EQ((*stages)[0].text, "ECHO hi");
  EXPECT_EQ((*stages)[0].outputFile, "F.TXT");
  EXPECT_FALSE((*stages)[0].append);

  // Quotes protect the special characters.
  stages = ParsePipeline("ECHO \"a|b>c\"");
  ASSERT_TRUE(stages);
  ASSERT_EQ(stages->size(), 1u);
  EXPECT_EQ((*stages)[0].text, "ECHO \"a|b>c\"");

  // A sign without a file name and a stage without a command each make the whole line invalid.
  EXPECT_FALSE(ParsePipeline("ECHO hi >"));
  EXPECT_FALSE(ParsePipeline("DIR | | SORT"));
  EXPECT_FALSE(ParsePipeline("| SORT"));
}

TEST(CommandLineTest, ParametersAndArguments) {
  // A run of separators counts as one, so no empty parameters arise. Quotes protect the blank
  // inside them and stay in the result.
  EXPECT_EQ(SplitParameters("a,b;c=d  \"e f\""),
            (std::vector<std::string>{"a", "b", "c", "d", "\"e f\""}));
  // Here a slash also starts a new argument, even with no blank before it.
  EXPECT_EQ(SplitArguments("*.TXT/W /P d:"), (std::vector<std::string>{"*.TXT", "/W", "/P", "d:"}));
  EXPECT_TRUE(SplitParameters("  ").empty());
}

TEST(CommandLineTest, BatchExpansion) {
  const std::vector<std::string> params{"TEST", "one", "two"};
  // Names are stored in upper case and the lookup compares exactly, so %path% is found only if the
  // expansion raises its case first.
  const std::map<std::string, std::string, std::less<>> env{{"PATH", "C:\\BIN"}, {"X", "1"}};
  auto lookup = [&env](std::string_view name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  struct Case {
    const char* line;
    // Added to the parameter number: with a shift of 1, %1 reads params[2], "two". Numbers past
    // the end, like %3 above, expand to nothing.
    std::size_t shift;
    const char* expected;
  };
  const Case cases[] = {
      {"ECHO %0 %1 %2 %3", 0, "ECHO TEST one two "},
      {"ECHO %1", 1, "ECHO two"},
      {"ECHO 100%%", 0, "ECHO 100%"},
      {"ECHO %path%;%X%", 0, "ECHO C:\\BIN;1"},
      {"ECHO [%NOPE%]", 0, "ECHO []"},
      {"FOR %%F IN (*.*) DO ECHO %%F", 0, "FOR %F IN (*.*) DO ECHO %F"},
      {"ECHO 50% done", 0, "ECHO 50 done"},
      {"ECHO end%", 0, "ECHO end"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExpandBatchLine(c.line, params, c.shift, lookup), c.expected);
}

TEST(CommandLineTest, WildcardNames) {
  EXPECT_EQ(ApplyWildcardName("REPORT.TXT", "*.BAK"), "REPORT.BAK");
  // Each ? keeps a letter, X replaces the P, and * takes the rest: RE, X, ORT.
  EXPECT_EQ(ApplyWildcardName("REPORT.TXT", "??X*.*"), "REXORT.TXT");
  EXPECT_EQ(ApplyWildcardName("A.TXT", "*."), "A");
  EXPECT_TRUE(MatchesEverything("*.*"));
  EXPECT_TRUE(MatchesEverything("????????.???"));
  EXPECT_FALSE(MatchesEverything("*.TXT"));
  // The extension needs its own wildcard; a lone * does not count as everything.
  EXPECT_FALSE(MatchesEverything("*"));
  EXPECT_EQ(WithThousands(1234567), "1,234,567");
  EXPECT_EQ(WithThousands(999), "999");
  EXPECT_EQ(PathName("C:\\A\\B.TXT"), "B.TXT");
  EXPECT_EQ(PathDirectory("C:B.TXT"), "C:");
}

}  // namespace
}  // namespace machine
