/*
 * Connects the shell's service interface to the machine's Dos object, and resolves paths to their
 * full form. The shell counts drives from 0 while Dos takes letters, so the adapter converts at
 * each such call. Most methods pass straight through and hand back the DOS error code, with 0 for
 * success. FullPath checks a named drive first and then lets ResolveDosPath build the path, which
 * calls back for a current directory if the path is relative. The adapter holds a reference to
 * Dos, which must outlive it.
 */
#include "machine/shell/DosShellServices.h"

#include <vector>

#include "machine/Cp437.h"
#include "machine/dos/Dos.h"
#include "machine/dos/DosNames.h"

namespace machine {

// With current directory "\A\SUB" on C, "c:..\b.txt" collects A and SUB, drops SUB at "..", adds
// B.TXT and gives "C:\A\B.TXT". `full` is written only on success.
int ResolveDosPath(std::string_view path, int currentDrive,
                   const std::function<int(int, std::string&)>& currentDirectory,
                   std::string& full) {
  int drive = currentDrive;
  if (path.size() >= 2 && path[1] == ':') {
    drive = Cp437Upper(static_cast<std::uint8_t>(path[0])) - 'A';
    // "1:" gives '1' - 'A' = -16 and is refused here, before the number can be used as a drive.
    if (drive < 0 || drive >= 26) return DosError::InvalidDrive;
    path.remove_prefix(2);
  }
  std::vector<std::string> components;
  // As DOS reads a path: "/" separates too, and a long component names the file its first
  // 8 + 3 characters name (A.TXTX is A.TXT), so that COPY sees a copy onto itself.
  auto add = [&components](std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find_first_of("\\/", start);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view part = text.substr(start, end - start);
      // Popping from an empty list is skipped, which is what keeps ".." at the root. Empty parts,
      // from a leading or doubled separator, add nothing.
      if (part == "..") {
        if (!components.empty()) components.pop_back();
      } else if (!part.empty() && part != ".") {
        // A part that cannot be normalized is kept in upper case rather than failing the whole
        // path.
        components.push_back(NormalizeDosComponent(part, true).value_or(Cp437UpperString(part)));
      }
      start = end + 1;
    }
  };
  // The current directory must go in before the path so that the path's ".." can climb out of it.
  // An empty path, as in "C:", therefore resolves to that drive's current directory.
  if (path.empty() || (path.front() != '\\' && path.front() != '/')) {
    std::string current;
    if (int error = currentDirectory(drive, current); error != 0) return error;
    add(current);
  }
  add(path);
  // The root keeps its backslash and the loop puts separators only between components, so the
  // results are "C:\" and "C:\A\B", without a trailing one.
  full = std::string(1, static_cast<char>('A' + drive)) + ":\\";
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) full += '\\';
    full += components[i];
  }
  return 0;
}

namespace {

class DosShellServices final : public ShellServices {
 public:
  explicit DosShellServices(Dos& dos) : dos_(dos) {}

  int CurrentDrive() override { return dos_.CurrentDrive() - 'A'; }
  // The drive's status is asked for first, so a drive that reports an error is not selected and
  // the current one stays.
  int SelectDrive(int drive) override {
    const char letter = Letter(drive);
    if (int status = dos_.DriveStatus(letter); status != 0) return status;
    return dos_.SelectDrive(letter);
  }
  int CurrentDirectory(int drive, std::string& path) override {
    std::string full;
    if (int error = dos_.GetCurrentDirectory(Letter(drive), full); error != 0) return error;
    // Cuts off the drive and colon: "C:\DIR" becomes "\DIR". If nothing follows them the result is
    // the root, as ResolveDosPath needs a path to start from.
    path = full.size() > 2 ? full.substr(2) : std::string("\\");
    return 0;
  }
  int ChangeDirectory(std::string_view path) override {
    return dos_.ChangeDirectory(std::string(path));
  }
  int FullPath(std::string_view path, std::string& full) override {
    // A path from the root never asks for the drive's current directory, so the drive is
    // looked at here: "VOL Q:" on a machine with four drives is an invalid drive.
    if (path.size() >= 2 && path[1] == ':') {
      if (int status = dos_.DriveStatus(path[0]); status != 0) return status;
    }
    return ResolveDosPath(
        path, CurrentDrive(),
        [this](int drive, std::string& current) { return CurrentDirectory(drive, current); }, full);
  }
  // Old entries in `out` are cleared even if the search fails. An error from FindFirst is
  // returned, while a non-zero result from FindNext just ends the list.
  int List(std::string_view pattern, std::uint8_t mask, std::vector<ShellEntry>& out) override {
    out.clear();
    FindState state;
    FindResult result;
    int error = dos_.FindFirst(std::string(pattern), mask, state, result);
    if (error != 0) return error;
    while (error == 0) {
      out.push_back({result.name, result.attribute, result.time, result.date, result.size});
      error = dos_.FindNext(state, result);
    }
    return 0;
  }
  int GetAttributes(std::string_view path, std::uint8_t& attributes) override {
    return dos_.GetAttributes(std::string(path), attributes);
  }
  int ReadFile(std::string_view path, std::string& bytes) override {
    return dos_.ReadFile(std::string(path), bytes);
  }
  int WriteFile(std::string_view path, std::string_view bytes, bool append) override {
    int handle = -1;
    int error = append ? dos_.OpenAppend(std::string(path), handle)
                       : dos_.Create(std::string(path), 0, handle);
    if (error != 0) return error;
    std::size_t written = 0;
    error = dos_.Write(handle, bytes.data(), bytes.size(), written);
    // The handle is closed even after a failed write, so it does not stay open. The write's error
    // takes precedence over the one from closing.
    const int closeError = dos_.Close(handle);
    return error != 0 ? error : closeError;
  }
  int CopyFile(std::string_view from, std::string_view to) override {
    return dos_.CopyFile(std::string(from), std::string(to));
  }
  int DeleteFile(std::string_view path) override { return dos_.Delete(std::string(path)); }
  int Rename(std::string_view from, std::string_view to) override {
    return dos_.Rename(std::string(from), std::string(to));
  }
  int MakeDirectory(std::string_view path) override {
    return dos_.MakeDirectory(std::string(path));
  }
  int RemoveDirectory(std::string_view path) override {
    return dos_.RemoveDirectory(std::string(path));
  }
  int FreeSpace(int drive, std::uint64_t& bytes) override {
    // The qualifier is needed because the method's own name hides the type FreeSpace inside this
    // class.
    machine::FreeSpace space;
    if (int error = dos_.GetFreeSpace(Letter(drive), space); error != 0) return error;
    bytes = space.freeBytes;
    return 0;
  }
  int VolumeLabel(int drive, std::string& label) override {
    return dos_.GetVolumeLabel(Letter(drive), label);
  }
  int Print(std::string_view bytes) override {
    // One command's output is one print job.
    const int error = dos_.Print(bytes);
    // The job is ended even when printing failed, so that the next command's output does not join
    // it; the first error is the one reported.
    const int endError = dos_.EndPrintJob();
    return error != 0 ? error : endError;
  }
  std::optional<std::string> GetEnv(std::string_view name) override { return dos_.GetEnv(name); }
  void SetEnv(std::string_view name, std::string_view value) override { dos_.SetEnv(name, value); }
  std::vector<std::pair<std::string, std::string>> Environment() override {
    return dos_.Environment();
  }
  ShellDateTime Now() override { return SystemClock().Now(); }

 private:
  static char Letter(int drive) { return static_cast<char>('A' + drive); }

  Dos& dos_;
};

}  // namespace

std::unique_ptr<ShellServices> MakeDosShellServices(Dos& dos) {
  return std::make_unique<DosShellServices>(dos);
}

}  // namespace machine
