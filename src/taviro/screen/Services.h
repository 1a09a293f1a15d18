#pragma once
// The program's one gateway to the machine: the DOS, BIOS, mouse-driver and console services.
// Nothing else in the program talks to the machine. Rows and columns are 1-based here, as
// everywhere in the program; the machine counts from 0 and the conversion happens only in this
// module.
//
// Error model: the services that DOS would fail with a run-time error (opening, writing,
// deleting, renaming a file, making, removing or changing a directory, the printer, the
// command interpreter) turn the DOS code into the program's error number and hand it to the
// error sink (the program's error reporter), then return as if nothing had been done. The
// interrupt-level services (find first, get and set attributes, select disk, free space) return
// their raw DOS answers, and the caller reads them as DOS programmers did.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace machine {
class Machine;
class Dos;
class FindState;
class CommandInterpreter;
}  // namespace machine

namespace taviro {

// What a DOS call was doing when it failed; the same DOS code means different things.
enum class DosAction {
  Open,
  Write,
  Delete,
  MakeDirectory,
  RemoveDirectory,
  Rename,
  Print,  // the printer port
  Other
};

// The program's error number for a DOS error code.
int ProgramErrorFromDos(int dosCode, DosAction action);

// The cell attribute of a colour pair: background * 16 + foreground, a blinking foreground
// (16-31) setting the top bit. Backgrounds count modulo 8, since the top bit is the blink bit.
int TextAttribute(int foreground, int background);

struct DosDate {
  int year = 1980;
  int month = 1;
  int day = 1;
  int weekday = 0;  // 0 = Sunday
};

// The disk transfer area of a directory search: find first and find next fill it in. Each area
// carries its own search, so searches may nest.
class TransferArea {
 public:
  TransferArea();
  ~TransferArea();
  TransferArea(TransferArea&&) noexcept;
  TransferArea& operator=(TransferArea&&) noexcept;

  std::uint8_t attribute = 0;  // offset 21
  std::uint16_t time = 0;      // offset 22, packed DOS time
  std::uint16_t date = 0;      // offset 24, packed DOS date
  std::uint64_t size = 0;      // offset 26 (the machine keeps all 64 bits)
  std::string name;            // offset 30, the 8.3 name

 private:
  friend class Services;
  std::unique_ptr<machine::FindState> search_;
};

// The figures of the DOS free space call; free bytes = their product, and `freeBytes` the
// true figure where the 16-bit fields cannot hold it.
struct FreeSpaceFigures {
  int sectorsPerCluster = 0;
  int freeClusters = 0;
  int bytesPerSector = 0;
  std::uint64_t freeBytes = 0;
};

enum class FileMode {
  Input,   // read
  Output,  // create or truncate, then write
  Append,  // write at the end, creating the file when missing
  Binary   // read and write an existing file
};

class Services {
 public:
  // Without a DOS the disk services fail with "invalid drive"; without an interpreter a
  // command line fails as a missing feature does.
  explicit Services(machine::Machine& machine, machine::Dos* dos = nullptr,
                    machine::CommandInterpreter* shell = nullptr);
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // Where failures go: the error reporter of the program that `owner` is. Several programs may
  // share one gateway for a while (a test writes a file with one and reads it with another);
  // the latest one still attached gets the failures, and one that detaches takes only its own
  // sink away. Without any, failures are dropped.
  void AttachErrorSink(const void* owner, std::function<void(int code)> sink);
  void DetachErrorSink(const void* owner);

  // --- The text screen: drawn on page 0, which is also the page shown. ---
  int Rows() const;
  // Sets the text mode to 80 x rows (25, 43, 50); false when the display cannot have it.
  bool SetTextMode(int rows);
  void Locate(int row, int column);
  int CursorRow() const;
  int CursorColumn() const;
  void ShowCursor();
  void HideCursor();
  // The cursor's scan lines, 0 (top) to 7 (bottom) of the cell.
  void SetCursorShape(int startLine, int endLine);
  // The colour that Print writes in.
  void SetColour(int foreground, int background);
  void SetColourAttribute(int attribute) { attribute_ = attribute; }
  int CurrentAttribute() const { return attribute_; }
  // Writes at the cursor in the current colour and moves the cursor on. Past column 80 the text
  // goes on at the start of the next row; past the last row it is dropped. The screen never
  // scrolls, and a text ending in column 80 leaves the cursor there.
  void Print(std::string_view cp437);
  // Moves the cursor to column 1 of the next row, scrolling the screen up at the bottom.
  void NewLine();
  // One cell in its own attribute; the cursor stays.
  void WriteCell(int row, int column, std::uint8_t ch, int attribute);
  // Rewrites a cell's character, unchanged, in another attribute (shadows).
  void RecolourCell(int row, int column, int attribute);
  std::uint8_t CharAt(int row, int column) const;
  int AttributeAt(int row, int column) const;
  // Copies a whole text page (0-2) to another.
  void CopyPage(int source, int destination);
  // Clears a page in the current colour; on page 0 the cursor goes to row 1, column 1.
  void ClearScreen(int page = 0);
  // Teletype output on page 0 as DOS writes a line: CR, LF and BS act, the text wraps after
  // column 80 and the screen scrolls up at the bottom.
  void TeletypeText(std::string_view cp437);
  // Scrolls the rectangle (inclusive) by one row; the uncovered row is left to the caller.
  void ScrollWindow(int top, int left, int bottom, int right, bool up);

  // --- Keyboard. A key string is one character, or NUL and the scan code. ---
  std::string InKey();    // "" when no key is waiting
  std::string WaitKey();  // waits for one
  void DiscardKeys();
  // Pauses, ended early by a key (which stays in the buffer); true when a key ended it.
  bool PauseSeconds(double seconds);

  // --- Speaker: `ticks` of 18.2 a second; frequency 0 is a silent pause. ---
  void Sound(int frequency, double ticks);

  // --- Clock. ---
  double Timer();          // seconds since midnight, hundredths included
  DosDate GetDate();       // today
  std::string DateText();  // mm-dd-yyyy
  std::string TimeText();  // hh:mm:ss

  // --- Memory: the interrupt vector of 33h (204-207) and the byte it points at. ---
  std::uint8_t PeekByte(std::uint32_t address);

  // --- Mouse driver (INT 33h): AX, BX, CX, DX in and out. Functions 0-4, 7, 8. ---
  void MouseDriver(int& ax, int& bx, int& cx, int& dx);

  // --- Command interpreter: runs a line as a child and waits; its output is written where
  // the cursor stands, as DOS writes it, and ends with the line feed before the next prompt.
  void RunCommandLine(std::string_view line);

  // --- DOS, interrupt level: raw DOS answers, nothing reported. Drive numbers as DOS has
  // them: SelectDisk counts A as 0, FreeSpace and DriveData count A as 1 (0 = current). ---
  int SelectDisk(int drive);  // makes it current; answers the number of drives
  int CurrentDisk();          // 0 = A
  int FindFirst(TransferArea& area, const std::string& pattern, int attributeMask);
  int FindNext(TransferArea& area);
  int DosVersion();  // major * 100 + minor
  int FreeSpace(int drive, FreeSpaceFigures& figures);
  int DriveData(int drive, std::uint8_t& mediaByte);
  int GetAttributes(const std::string& name, int& attributes);  // 0 when it exists
  int SetAttributes(const std::string& name, int attributes);   // 0 on success
  int VolumeLabel(int drive, std::string& label);               // A = 1, 0 = current

  // --- DOS, statement level: a failure is reported (its program error number goes to the
  // error sink) and the call answers false or leaves its result empty. ---
  // The current directory of a drive (A = 1, 0 = current), as "C:\DIR" or "C:".
  std::string CurrentDirectory(int drive);
  bool ChangeDirectory(const std::string& path);
  // Makes a drive (its letter) current, as CHDRIVE does; a drive that is not there is reported.
  bool ChangeDrive(char letter);
  bool MakeDirectory(const std::string& path);
  bool RemoveDirectory(const std::string& path);
  bool DeleteFile(const std::string& path);
  bool RenameFile(const std::string& from, const std::string& to);
  bool CopyFile(const std::string& from, const std::string& to);
  bool ReadFile(const std::string& path, std::string& content);
  bool WriteFile(const std::string& path, std::string_view content);
  bool AppendFile(const std::string& path, std::string_view content);
  // Replaces a store whole, never leaving it lost or half-written.
  bool WriteStore(const std::string& path, std::string_view content);
  // Handles: -1 after a failure.
  int OpenFile(const std::string& path, FileMode mode);
  // Up to `count` bytes; fewer (or none) at the end of the file.
  bool ReadBytes(int handle, std::size_t count, std::string& bytes);
  bool WriteBytes(int handle, std::string_view bytes);
  bool SeekFile(int handle, std::uint64_t position);
  void CloseFile(int handle);
  std::optional<std::string> Environment(std::string_view name);

  // --- The printer port. ---
  bool PrinterWrite(std::string_view bytes);
  bool PrinterEndJob();

 private:
  void Report(int code) {
    if (!errorSinks_.empty()) errorSinks_.back().second(code);
  }

  // Reports a DOS failure; true when there was none.
  bool Check(int dosCode, DosAction action);

  // A statement-level DOS call: without a DOS it fails as an invalid drive; a failure is
  // reported; true when there was none.
  // (Defined in the .cpp, the one place that calls it.)
  template <typename Call>
  bool Statement(DosAction action, Call call);

  machine::Machine& machine_;
  machine::Dos* dos_;
  machine::CommandInterpreter* shell_;
  std::vector<std::pair<const void*, std::function<void(int)>>> errorSinks_;
  int attribute_ = 7;
};

}  // namespace taviro
