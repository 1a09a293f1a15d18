#pragma once
// How COMMAND.COM takes a command line apart: pipes and redirections first, then the command
// word and its arguments, and, inside a batch file, the replaceable parameters and environment
// variables. All text is code page 437 bytes.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

// One command of a pipeline with its redirections taken out. `text` keeps the blanks that stood
// before a redirection or a "|", as DOS does ("ECHO hi > F" writes "hi " into F).
struct PipelineStage {
  std::string text;
  std::string inputFile;   // "< FILE"; empty when none
  std::string outputFile;  // "> FILE" or ">> FILE"; empty when none
  bool append = false;     // ">>"
};

// Splits a line at the "|" characters outside double quotes and takes the redirections out of
// each stage. A redirection without a file name, or an empty stage of a pipe, is a syntax error
// (nullopt).
std::optional<std::vector<PipelineStage>> ParsePipeline(std::string_view line);

// The command word ends at the first blank or "/" (DIR/W is DIR with the argument "/W"); the
// arguments keep that character. Leading blanks of the line are skipped.
struct CommandWord {
  std::string word;
  std::string args;
};
CommandWord SplitCommandWord(std::string_view line);

// The separators of DOS parameters: blank, tab, comma, semicolon and "=".
bool IsParameterSeparator(char c);

// `s` without the parameter separators it begins with.
std::string_view SkipSeparators(std::string_view s);

// Parameters as a batch file sees them (%1, %2, ...): separated by blanks, tabs, commas,
// semicolons and "="; double quotes group and are kept.
std::vector<std::string> SplitParameters(std::string_view text);

// Arguments of an internal command: like SplitParameters, but a "/" also starts a new argument,
// so "*.TXT/W" gives "*.TXT" and "/W".
std::vector<std::string> SplitArguments(std::string_view text);

// Replaces %0-%9 (parameter `shift` + n), %% (a single %) and %NAME% (the environment variable,
// empty when undefined) in a batch file line. A lone % without a closing one is dropped.
std::string ExpandBatchLine(std::string_view line, const std::vector<std::string>& parameters,
                            std::size_t shift,
                            const std::function<std::optional<std::string>(std::string_view)>& env);

// Text helpers shared by the interpreter.
std::string_view TrimLeft(std::string_view s);
std::string_view TrimRight(std::string_view s);
std::string_view Trim(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool HasWildcards(std::string_view s);

// The name part of a DOS path: after the last "\" or the drive's ":".
std::string_view PathName(std::string_view path);
// Everything before the name part, "\" or ":" included ("C:\A\" for "C:\A\B.TXT").
std::string_view PathDirectory(std::string_view path);

// The name a copy or rename with a wildcard target gives `name`: in each field of the 8.3 name
// "?" takes the source's character at that place and "*" the rest of the source's field.
std::string ApplyWildcardName(std::string_view name, std::string_view pattern);

// Whether both fields of an 8.3 pattern match every name ("*.*", "????????.???"). A lone "*"
// does not: without a dot the extension field is blank, so it matches names without one.
bool MatchesEverything(std::string_view pattern);

// A number with commas between the thousands: 1234567 gives "1,234,567".
std::string WithThousands(unsigned long long value);

}  // namespace machine
