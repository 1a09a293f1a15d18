/*
 * Carries a machine's screen, cursor, waiting keys and two texts it does not interpret from one
 * process to the next in a file. TakeScreen copies the screen out of video memory, Serialise turns
 * the fields into counted sections and Store writes them; Load, Parse and PutScreen go the other
 * way. Parse gives back a state or nothing, so a caller never gets a half-read one. The remaining
 * functions find, choose and remove the file's path, which child processes inherit in an
 * environment variable.
 */
#include "machine/MachineState.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace machine {
namespace {

constexpr std::string_view Magic = "TAVIRO-MACHINE 1\n";

// The count covers the bytes alone, so they may hold newlines or zeros themselves. A row count of
// 25 becomes "rows 2\n25\n".
void AddSection(std::string& out, std::string_view name, std::string_view bytes) {
  out += name;
  out += ' ';
  out += std::to_string(bytes.size());
  out += '\n';
  out += bytes;
  out += '\n';
}

// Reads "name count\n<count bytes>\n" at `pos`.
bool NextSection(std::string_view text, std::size_t& pos, std::string_view& name,
                 std::string_view& bytes) {
  std::size_t blank = text.find(' ', pos);
  std::size_t newline = text.find('\n', pos);
  // A blank beyond the newline belongs to later text, so this header has no count.
  if (blank == std::string_view::npos || newline == std::string_view::npos || blank > newline)
    return false;
  name = text.substr(pos, blank - pos);
  std::size_t count = 0;
  auto digits = text.substr(blank + 1, newline - blank - 1);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  if (ec != std::errc() || end != digits.data() + digits.size()) return false;
  std::size_t start = newline + 1;
  // The closing newline must sit exactly where the count puts it, which exposes a cut-off tail.
  // For "rows 2\n25\n" read from 0, start is 7, the newline is at 9 and pos becomes 10.
  if (start + count + 1 > text.size() || text[start + count] != '\n') return false;
  bytes = text.substr(start, count);
  pos = start + count + 1;
  return true;
}

// Empty text gives an empty list, not a failure, and an empty type-ahead section relies on that. A
// value too large for int fails, and so does a second blank between numbers.
std::optional<std::vector<int>> Numbers(std::string_view text) {
  std::vector<int> numbers;
  std::size_t pos = 0;
  while (pos < text.size()) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data() + pos, text.data() + text.size(), value);
    if (ec != std::errc()) return std::nullopt;
    numbers.push_back(value);
    pos = static_cast<std::size_t>(end - text.data());
    if (pos < text.size() && text[pos] == ' ') ++pos;
  }
  return numbers;
}

}  // namespace

void MachineState::TakeScreen(const VideoMemory& video) {
  rows = video.Rows();
  int page = video.ShownPage();
  cursorRow = video.CursorRow(page);
  cursorCol = video.CursorCol(page);
  std::tie(cursorStart, cursorEnd) = video.CursorShape();
  screen.clear();
  screen.reserve(static_cast<std::size_t>(rows) * VideoMemory::Columns);
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < VideoMemory::Columns; ++col)
      screen.push_back(video.Read(page, row, col));
}

void MachineState::PutScreen(VideoMemory& video) const {
  video.SetRows(rows);
  int page = video.ShownPage();
  // Cells lie row by row: with 80 columns, row 2 column 5 is index 165. If screen is too short,
  // the cells past its end are not written.
  std::size_t i = 0;
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < VideoMemory::Columns; ++col, ++i)
      if (i < screen.size()) video.WriteCharAttr(page, row, col, screen[i].ch, screen[i].attr, 1);
  video.SetCursor(page, cursorRow, cursorCol);
  video.SetCursorShape(cursorStart, cursorEnd);
}

std::string MachineState::Serialise() const {
  std::string out(Magic);
  AddSection(out, "rows", std::to_string(rows));
  AddSection(out, "cursor",
             std::to_string(cursorRow) + " " + std::to_string(cursorCol) + " " +
                 std::to_string(cursorStart) + " " + std::to_string(cursorEnd));
  std::string keys;
  for (Key key : typeAhead) {
    if (!keys.empty()) keys += ' ';
    keys += std::to_string(key.ch) + " " + std::to_string(key.scan);
  }
  AddSection(out, "typeahead", keys);
  std::string cells;
  // Each cell takes two bytes, character then attribute, so 25 rows of 80 make 4000 bytes.
  cells.reserve(screen.size() * 2);
  for (Cell cell : screen) {
    cells += static_cast<char>(cell.ch);
    cells += static_cast<char>(cell.attr);
  }
  AddSection(out, "screen", cells);
  AddSection(out, "dos", dos);
  AddSection(out, "config", config);
  return out;
}

std::optional<MachineState> MachineState::Parse(std::string_view text) {
  if (text.substr(0, Magic.size()) != Magic) return std::nullopt;
  MachineState state;
  std::size_t pos = Magic.size();
  int found = 0;
  std::string_view name, bytes;
  while (pos < text.size()) {
    if (!NextSection(text, pos, name, bytes)) return std::nullopt;
    if (name == "rows") {
      auto n = Numbers(bytes);
      if (!n || n->size() != 1 || ((*n)[0] != 25 && (*n)[0] != 43 && (*n)[0] != 50))
        return std::nullopt;
      state.rows = (*n)[0];
    } else if (name == "cursor") {
      auto n = Numbers(bytes);
      if (!n || n->size() != 4) return std::nullopt;
      state.cursorRow = (*n)[0];
      state.cursorCol = (*n)[1];
      state.cursorStart = static_cast<std::uint8_t>((*n)[2]);
      state.cursorEnd = static_cast<std::uint8_t>((*n)[3]);
    } else if (name == "typeahead") {
      auto n = Numbers(bytes);
      if (!n || n->size() % 2) return std::nullopt;
      for (std::size_t i = 0; i + 1 < n->size(); i += 2)
        state.typeAhead.push_back(
            Key{static_cast<std::uint8_t>((*n)[i]), static_cast<std::uint8_t>((*n)[i + 1])});
    } else if (name == "screen") {
      if (bytes.size() % 2) return std::nullopt;
      for (std::size_t i = 0; i < bytes.size(); i += 2)
        state.screen.push_back(
            Cell{static_cast<std::uint8_t>(bytes[i]), static_cast<std::uint8_t>(bytes[i + 1])});
    } else if (name == "dos") {
      state.dos = std::string(bytes);
    } else if (name == "config") {
      state.config = std::string(bytes);
    } else {
      // NextSection has already moved pos past the section, so the loop still advances; found
      // stays as it is.
      continue;  // a section of a later version
    }
    ++found;
  }
  // Text cut exactly between two sections gets this far without an error, and the low count gives
  // it away.
  if (found < 6) return std::nullopt;
  // This check waits until the end because the screen section may come before rows.
  if (state.screen.size() != static_cast<std::size_t>(state.rows) * VideoMemory::Columns)
    return std::nullopt;
  return state;
}

bool MachineState::Store(const std::string& path) const {
  std::string tmp = path + ".new";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << Serialise();
    // Flushing before the test brings out write errors that buffering still holds back. The end of
    // the block closes the file before the rename.
    out.flush();
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

std::optional<MachineState> MachineState::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return Parse(text.str());
}

std::optional<std::string> MachineStatePath() {
  const char* path = std::getenv("TAVIRO_MACHINE");
  // An empty value counts as unset.
  if (!path || !*path) return std::nullopt;
  return std::string(path);
}

std::string CreateMachineStatePath() {
  std::string path;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  if (runtime && *runtime && std::filesystem::is_directory(runtime, ec)) {
    path = std::string(runtime) + "/taviro-machine." + std::to_string(getpid());
  } else {
    // A directory of our own (mode 0700), so no other user can plant or read the file.
    std::string dir = "/tmp/taviro-XXXXXX";
    // mkdtemp replaces the X's in place, so path is built from dir afterwards. On failure the
    // result is empty and the environment stays untouched.
    if (mkdtemp(dir.data()) == nullptr) return {};
    path = dir + "/machine";
  }
  setenv("TAVIRO_MACHINE", path.c_str(), 1);
  return path;
}

void RemoveMachineStatePath(const std::string& path) {
  std::error_code ec;
  // The file goes first, since remove deletes a directory only when it is empty. The tests on the
  // name and on /tmp spare a shared parent such as the runtime directory.
  std::filesystem::remove(path, ec);
  auto dir = std::filesystem::path(path).parent_path();
  if (dir.filename().string().rfind("taviro-", 0) == 0 && dir.parent_path() == "/tmp")
    std::filesystem::remove(dir, ec);
}

}  // namespace machine
