/*
 * Takes command and batch lines apart with left-to-right scans that hold no state between calls.
 * ParsePipeline cuts a line at its pipes and hands the pieces to ParseStage, which lifts out the
 * redirections; the text left over suits SplitCommandWord and then one of the two parameter
 * splitters. ExpandBatchLine works on the raw batch line, and the remaining helpers trim text, cut
 * DOS paths and handle 8.3 wildcards. Results of type string_view point into the caller's text,
 * which must outlive them.
 */
#include "machine/shell/CommandLine.h"

#include <cctype>

#include "machine/Cp437.h"

namespace machine {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// A file name after a redirection sign ends at a blank or at the next special character.
bool EndsRedirectionName(char c) {
  return IsBlank(c) || c == '<' || c == '>' || c == '|';
}

// Starting with `quoted` false is right because ParsePipeline cuts only outside quotes. "SORT <A
// >>B" leaves "SORT  " as text, with inputFile "A", outputFile "B" and append set.
std::optional<PipelineStage> ParseStage(std::string_view text) {
  PipelineStage stage;
  bool quoted = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') quoted = !quoted;
    if (quoted || (c != '<' && c != '>')) {
      stage.text += c;
      ++i;
      continue;
    }
    bool append = false;
    ++i;
    if (c == '>' && i < text.size() && text[i] == '>') {
      append = true;
      ++i;
    }
    while (i < text.size() && IsBlank(text[i]))
      ++i;
    std::string name;
    while (i < text.size() && !EndsRedirectionName(text[i]))
      name += text[i++];
    if (name.empty()) return std::nullopt;
    if (c == '<') {
      // A later redirection of the same kind replaces the earlier one: "DIR >A >B" ends with
      // outputFile "B".
      stage.inputFile = name;
    } else {
      stage.outputFile = name;
      stage.append = append;
    }
  }
  // TrimLeft gives a view into stage.text itself, so a separate string is built before the
  // assignment overwrites it.
  stage.text = std::string(TrimLeft(stage.text));
  return stage;
}

}  // namespace

// "DIR | SORT" is cut into the views "DIR " and " SORT"; the stages then own copies of their text.
std::optional<std::vector<PipelineStage>> ParsePipeline(std::string_view line) {
  std::vector<std::string_view> pieces;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == '|' && !quoted) {
      pieces.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(line.substr(start));
  std::vector<PipelineStage> stages;
  for (std::string_view piece : pieces) {
    auto stage = ParseStage(piece);
    if (!stage) return std::nullopt;
    // A blank line without a pipe is still one valid, empty stage; "DIR |" has two pieces and
    // fails here.
    if (pieces.size() > 1 && Trim(stage->text).empty()) return std::nullopt;
    stages.push_back(std::move(*stage));
  }
  return stages;
}

CommandWord SplitCommandWord(std::string_view line) {
  line = TrimLeft(line);
  std::size_t end = 0;
  // A backslash does not end the word, so "CD\DOS" comes back whole with empty arguments.
  while (end < line.size() && !IsBlank(line[end]) && line[end] != '/')
    ++end;
  return {std::string(line.substr(0, end)), std::string(line.substr(end))};
}

bool IsParameterSeparator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '=';
}

std::string_view SkipSeparators(std::string_view s) {
  while (!s.empty() && IsParameterSeparator(s.front()))
    s.remove_prefix(1);
  return s;
}

namespace {

// Runs of separators yield no empty entries: "A,,B" gives "A" and "B". An unclosed quote holds the
// rest of the text together as one entry.
std::vector<std::string> Split(std::string_view text, bool slashSplits) {
  std::vector<std::string> out;
  std::string current;
  bool quoted = false;
  bool have = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      current += c;
      have = true;
      continue;
    }
    if (!quoted && IsParameterSeparator(c)) {
      if (have) out.push_back(current);
      current.clear();
      have = false;
      continue;
    }
    // Without the test of `have`, a leading "/" would push an empty entry first. "/W/P" gives "/W"
    // and "/P".
    if (!quoted && slashSplits && c == '/' && have) {
      out.push_back(current);
      current.clear();
    }
    current += c;
    have = true;
  }
  if (have) out.push_back(current);
  return out;
}

}  // namespace

std::vector<std::string> SplitParameters(std::string_view text) {
  return Split(text, false);
}

std::vector<std::string> SplitArguments(std::string_view text) {
  return Split(text, true);
}

std::string ExpandBatchLine(
    std::string_view line, const std::vector<std::string>& parameters, std::size_t shift,
    const std::function<std::optional<std::string>(std::string_view)>& env) {
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= line.size()) break;  // a lone % at the end is dropped
    const char next = line[i + 1];
    if (next == '%') {
      out += '%';
      i += 2;
      continue;
    }
    if (next >= '0' && next <= '9') {
      // With shift 2, %1 reads parameters[3]. An index past the end expands to nothing.
      const std::size_t index = shift + static_cast<std::size_t>(next - '0');
      if (index < parameters.size()) out += parameters[index];
      i += 2;
      continue;
    }
    // Digits were tested first, so "%1ABC%" is parameter 1 followed by "ABC", not a variable. A
    // name found here has at least one character, since "%%" was handled above.
    const std::size_t close = line.find('%', i + 1);
    if (close == std::string_view::npos) {
      ++i;  // no closing %: drop this one and keep the rest as it stands
      continue;
    }
    const std::string name = Cp437UpperString(line.substr(i + 1, close - i - 1));
    // The value is copied without another scan, so a % inside it stays as it is.
    if (auto value = env(name)) out += *value;
    i = close + 1;
  }
  return out;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front()))
    s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back()))
    s.remove_suffix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  return TrimRight(TrimLeft(s));
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts keep bytes above 127 from turning negative where char is signed.
    if (Cp437Upper(static_cast<std::uint8_t>(a[i])) != Cp437Upper(static_cast<std::uint8_t>(b[i])))
      return false;
  }
  return true;
}

bool HasWildcards(std::string_view s) {
  return s.find_first_of("*?") != std::string_view::npos;
}

std::string_view PathName(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string_view PathDirectory(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\:");
  return cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut + 1);
}

namespace {

void SplitName(std::string_view name, std::string_view& base, std::string_view& ext, bool& hasDot) {
  // The first dot divides the name: "A.B.C" has base "A" and extension "B.C". `hasDot` tells "A."
  // from "A", whose extensions are both empty.
  const std::size_t dot = name.find('.');
  hasDot = dot != std::string_view::npos;
  base = hasDot ? name.substr(0, dot) : name;
  ext = hasDot ? name.substr(dot + 1) : std::string_view{};
}

std::string ApplyField(std::string_view source, std::string_view pattern) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '*') {
      if (i < source.size()) out += source.substr(i);
      break;
    }
    if (pattern[i] == '?') {
      if (i < source.size()) out += source[i];
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace

// "REPORT.TXT" with "*.BAK" gives "REPORT.BAK"; with a plain "*" it gives "REPORT", as a pattern
// without a dot drops the extension.
std::string ApplyWildcardName(std::string_view name, std::string_view pattern) {
  std::string_view base, ext, patternBase, patternExt;
  bool nameDot = false, patternDot = false;
  SplitName(name, base, ext, nameDot);
  SplitName(pattern, patternBase, patternExt, patternDot);
  std::string out = ApplyField(base, patternBase);
  const std::string newExt = patternDot ? ApplyField(ext, patternExt) : std::string{};
  if (!newExt.empty()) out += "." + newExt;
  return out;
}

bool MatchesEverything(std::string_view pattern) {
  std::string_view base, ext;
  bool hasDot = false;
  SplitName(pattern, base, ext, hasDot);
  auto everything = [](std::string_view field, std::size_t width) {
    if (!field.empty() && field.front() == '*') return true;
    return field.size() >= width && field.find_first_not_of('?') == std::string_view::npos;
  };
  return hasDot && everything(base, 8) && everything(ext, 3);
}

std::string WithThousands(unsigned long long value) {
  std::string digits = std::to_string(value);
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    // A comma goes in where a multiple of three digits remains: for 1234567 at i = 1 and i = 4.
    // The test i > 0 keeps "100" from starting with one.
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace machine
