/*
 * Carries the program's screen, keyboard, clock, mouse, disk and printer requests to the machine,
 * turning 1-based rows and columns into 0-based ones on the way. Statement-level DOS calls send
 * their result through Check, which maps a failure to a program error number and hands it to the
 * sink attached last; interrupt-level calls return the DOS code untouched. The current colour is
 * kept in attribute_ and used by the text output that follows. A directory search must begin with
 * FindFirst before FindNext can go on with the same TransferArea, and file handles come from
 * OpenFile.
 */
#include "taviro/screen/Services.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "machine/Machine.h"
#include "machine/dos/Dos.h"
#include "machine/shell/CommandInterpreter.h"

namespace taviro {
namespace {

namespace DosError = machine::DosError;

// DOS has no code of its own for a printer out of paper in the machine's port, but DOS's
// extended errors have one; a port that reports it gets the program's own number.
constexpr int PrinterOutOfPaper = 28;

// The program's number for a feature the machine does not offer yet.
constexpr int FeatureUnavailable = 73;

// SetTextMode passes on only a row count, so the width is fixed while the height is asked from the
// video.
constexpr int Columns = 80;

// Keeps the last two digits and pads with a zero: 7 gives "07", 1994 gives "94".
std::string TwoDigits(int value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", value % 100);
  return buffer;
}

// Called only after a successful search step, so a failed one leaves the previous entry in the
// area. The search state itself is not touched.
void Fill(TransferArea& area, const machine::FindResult& result) {
  area.attribute = result.attribute;
  area.time = result.time;
  area.date = result.date;
  area.size = result.size;
  area.name = result.name;
}

// Counts A as 0, so 2 gives 'C'. Callers whose drive numbers count A as 1 subtract one first.
char DriveLetter(int zeroBased) {
  return static_cast<char>('A' + zeroBased);
}

}  // namespace

// The printer's own meanings are tried first and the general table second, because one code can
// need two numbers: DriveNotReady is 24 for the printer and 71 for a disk.
int ProgramErrorFromDos(int dosCode, DosAction action) {
  if (action == DosAction::Print) {
    switch (dosCode) {
      case DosError::None:
        return 0;
      case DosError::DriveNotReady:
        return 24;  // device timeout
      case PrinterOutOfPaper:
        return 27;
      case DosError::WriteFault:
        return 25;  // device fault
      // Printer codes without a special meaning go on to the general table, so AccessDenied while
      // printing becomes 70.
      default:
        break;
    }
  }
  switch (dosCode) {
    case DosError::None:
      return 0;
    case DosError::FileNotFound:
    case DosError::NoMoreFiles:
      return 53;
    case DosError::PathNotFound:
      return 76;
    case DosError::TooManyOpenFiles:
      return 67;
    case DosError::AccessDenied:
      // DOS answers "access denied" for several different mishaps; only the action tells them
      // apart.
      switch (action) {
        case DosAction::MakeDirectory:
        case DosAction::RemoveDirectory:
          return 75;
        case DosAction::Rename:
          return 58;  // renamed onto a name that exists
        default:
          return 70;
      }
    case DosError::InvalidDrive:
      return 68;
    case DosError::RemoveCurrentDirectory:
      return 75;
    case DosError::NotSameDevice:
      return 74;
    case DosError::DriveNotReady:
      return 71;
    case DosError::DiskFull:
      return 61;
    case DosError::FileExists:
      return 58;
    case DosError::CannotMakeDirectory:
      return 75;
    // Codes without a case of their own end here, among them the InvalidHandle that ReadBytes,
    // WriteBytes and SeekFile use when there is no DOS.
    default:
      return 57;
  }
}

// Foreground 30 on background 9 gives 0x9E: 30 is at least 16, so the blink bit 0x80 is set, 9 & 7
// = 1 gives 0x10, and 30 & 15 = 14 gives 0x0E. Without the masks a large background would spill
// into the blink bit.
int TextAttribute(int foreground, int background) {
  const int blink = foreground >= 16 ? 0x80 : 0;
  return blink | ((background & 7) << 4) | (foreground & 15);
}

// These are defined here because the header only declares FindState, and unique_ptr needs the
// complete type to delete it.
TransferArea::TransferArea() = default;
TransferArea::~TransferArea() = default;
TransferArea::TransferArea(TransferArea&&) noexcept = default;
TransferArea& TransferArea::operator=(TransferArea&&) noexcept = default;

// Nothing is owned: the machine, and the DOS and interpreter when given, must outlive this object.
// The two pointers may be null, so they are tested before use.
Services::Services(machine::Machine& machine, machine::Dos* dos, machine::CommandInterpreter* shell)
    : machine_(machine), dos_(dos), shell_(shell) {}

// Removing the owner's earlier entry first keeps one entry per owner and puts the new one at the
// back, where Report looks. Attaching again therefore also makes an owner the receiver.
void Services::AttachErrorSink(const void* owner, std::function<void(int code)> sink) {
  DetachErrorSink(owner);
  errorSinks_.emplace_back(owner, std::move(sink));
}

// Owners are compared by address only, and an unknown one changes nothing. When the last entry
// goes, the one attached before it receives the failures again.
void Services::DetachErrorSink(const void* owner) {
  std::erase_if(errorSinks_, [owner](const auto& entry) { return entry.first == owner; });
}

// The sink runs inside this call, before the caller sees false, so callers should have their
// results in order before they call it.
bool Services::Check(int dosCode, DosAction action) {
  if (dosCode == DosError::None) return true;
  Report(ProgramErrorFromDos(dosCode, action));
  return false;
}

// Tests for a DOS before running the call, so the callables can take a reference and need no null
// test. The action does not affect the DOS call; it only chooses the error number if the call
// fails.
template <typename Call>
bool Services::Statement(DosAction action, Call call) {
  if (!dos_) return Check(DosError::InvalidDrive, action);
  machine_.MarkWork();
  return Check(call(*dos_), action);
}

// --- Text screen ---------------------------------------------------------------------------

int Services::Rows() const {
  // No copy of the height is kept here; the clamps and bounds tests below ask for it each time.
  return machine_.PeekVideo().Rows();
}

bool Services::SetTextMode(int rows) {
  return machine_.SetMode(rows);
}

// Positions off the screen are pulled to the nearest edge: row 0 becomes 1 and column 95 becomes
// 80. WriteCell, by contrast, ignores such positions.
void Services::Locate(int row, int column) {
  row = std::clamp(row, 1, Rows());
  column = std::clamp(column, 1, Columns);
  machine_.Video().SetCursor(0, row - 1, column - 1);
}

int Services::CursorRow() const {
  return machine_.PeekVideo().CursorRow(0) + 1;
}
int Services::CursorColumn() const {
  return machine_.PeekVideo().CursorCol(0) + 1;
}

// Only a change counts as screen work, so that a loop showing the cursor on every pass still
// lets the machine idle.
void Services::ShowCursor() {
  if (!machine_.PeekVideo().CursorVisible()) machine_.Video().SetCursorVisible(true);
}

void Services::HideCursor() {
  if (machine_.PeekVideo().CursorVisible()) machine_.Video().SetCursorVisible(false);
}

// Lines are taken modulo 8, so 9 counts as 1. The visibility is read before the change and put
// back after it, so that a hidden cursor stays hidden.
void Services::SetCursorShape(int startLine, int endLine) {
  const bool visible = machine_.PeekVideo().CursorVisible();
  machine_.Video().SetCursorShape(static_cast<std::uint8_t>(startLine & 7),
                                  static_cast<std::uint8_t>(endLine & 7));
  machine_.Video().SetCursorVisible(visible);
}

// Only remembers the colour; cells already on the screen keep theirs. Print, NewLine, ClearScreen
// and TeletypeText use it.
void Services::SetColour(int foreground, int background) {
  attribute_ = TextAttribute(foreground, background);
}

void Services::Print(std::string_view cp437) {
  machine::VideoMemory& video = machine_.Video();
  int row = video.CursorRow(0);
  int col = video.CursorCol(0);
  const int rows = video.Rows();
  for (char c : cp437) {
    // The wrap is made before a character is written, not after, so a text that just fills the row
    // does not step to the next one. From column 79, "ABC" puts A in 79, B in 80 and C in column 1
    // of the row below.
    if (col >= Columns) {
      col = 0;
      ++row;
    }
    if (row >= rows) break;
    video.WriteCharAttr(0, row, col, static_cast<std::uint8_t>(c),
                        static_cast<std::uint8_t>(attribute_), 1);
    ++col;
  }
  // A text that ends in column 80 leaves the cursor there, and one that runs off the bottom
  // leaves it in the last cell.
  row = std::min(row, rows - 1);
  col = std::min(col, Columns - 1);
  video.SetCursor(0, row, col);
}

// On the last of 25 rows the 0-based row becomes 25, which is off the screen; the page scrolls up
// by one and the cursor goes to row 24, the last. The current colour is passed along for the row
// that comes in.
void Services::NewLine() {
  machine::VideoMemory& video = machine_.Video();
  int row = video.CursorRow(0) + 1;
  if (row >= video.Rows()) {
    video.ScrollUp(0, 1, 0, 0, video.Rows() - 1, Columns - 1,
                   static_cast<std::uint8_t>(attribute_));
    row = video.Rows() - 1;
  }
  video.SetCursor(0, row, 0);
}

// Cells off the screen are skipped without a report, so callers may draw shapes that hang over an
// edge.
void Services::WriteCell(int row, int column, std::uint8_t ch, int attribute) {
  if (row < 1 || row > Rows() || column < 1 || column > Columns) return;
  machine_.Video().WriteCharAttr(0, row - 1, column - 1, ch, static_cast<std::uint8_t>(attribute),
                                 1);
}

// Reads the character with CharAt and writes it back with WriteCell. The bounds are tested first
// because CharAt answers a blank for a cell that does not exist.
void Services::RecolourCell(int row, int column, int attribute) {
  if (row < 1 || row > Rows() || column < 1 || column > Columns) return;
  WriteCell(row, column, CharAt(row, column), attribute);
}

// Reads through PeekVideo, as the cursor queries do, so that looking at the screen does not count
// as screen work.
std::uint8_t Services::CharAt(int row, int column) const {
  if (row < 1 || row > Rows() || column < 1 || column > Columns) return ' ';
  return machine_.PeekVideo().Read(0, row - 1, column - 1).ch;
}

// The 0 for a cell off the screen is also a possible attribute (black on black), so it cannot
// serve as an error sign.
int Services::AttributeAt(int row, int column) const {
  if (row < 1 || row > Rows() || column < 1 || column > Columns) return 0;
  return machine_.PeekVideo().Read(0, row - 1, column - 1).attr;
}

// Pages count from 0 here too, so unlike rows and columns they are passed on unshifted.
void Services::CopyPage(int source, int destination) {
  machine_.Video().CopyPage(source, destination);
}

// The cursor moves only for page 0, the one page whose cursor this module uses; clearing another
// page leaves it where it stands.
void Services::ClearScreen(int page) {
  machine::VideoMemory& video = machine_.Video();
  video.FillPage(page, machine::Cell{' ', static_cast<std::uint8_t>(attribute_)});
  if (page == 0) video.SetCursor(0, 0, 0);
}

// Unlike Print, this keeps no row or column of its own: wrapping, control characters and scrolling
// are left to the machine's Teletype.
void Services::TeletypeText(std::string_view cp437) {
  machine::VideoMemory& video = machine_.Video();
  for (char c : cp437)
    video.Teletype(0, static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(attribute_));
}

// The corners are only shifted to 0-based, not clamped as in Locate: 2, 3 to 10, 40 becomes 1, 2
// to 9, 39.
void Services::ScrollWindow(int top, int left, int bottom, int right, bool up) {
  machine::VideoMemory& video = machine_.Video();
  // One row, as the program always scrolls; the row that comes in is the caller's to blank.
  if (up)
    video.ScrollUp(0, 1, top - 1, left - 1, bottom - 1, right - 1, 0);
  else
    video.ScrollDown(0, 1, top - 1, left - 1, bottom - 1, right - 1, 0);
}

// --- Keyboard, speaker, clock, memory, mouse --------------------------------------------------

std::string Services::InKey() {
  auto key = machine_.ReadKeyNoWait();
  return key ? key->KeyString() : std::string();
}

std::string Services::WaitKey() {
  return machine_.ReadKey().KeyString();
}

void Services::DiscardKeys() {
  machine_.DiscardKeys();
}

// A negative time counts as 0, and the rest is rounded to the nearest millisecond: 1.2346 seconds
// become 1235.
bool Services::PauseSeconds(double seconds) {
  const auto duration = std::chrono::milliseconds(std::lround(std::max(seconds, 0.0) * 1000));
  return machine_.Pause(duration, true);
}

void Services::Sound(int frequency, double ticks) {
  machine_.Tone(frequency, ticks);
}

double Services::Timer() {
  return machine_.Now().SecondsSinceMidnight();
}

// The date and the time of day as texts are read to be written on the screen, so they count as
// screen work: two of them in a row (a title line) must not make the machine idle. Timer() is
// what polling loops read, and stays an idle call.
DosDate Services::GetDate() {
  // Marked on both sides of the clock read, because Now() by itself is an idle call.
  machine_.MarkWork();
  const machine::LocalDateTime now = machine_.Now();
  machine_.MarkWork();
  return DosDate{now.year, now.month, now.day, now.weekday};
}

// All three parts come from one reading, so midnight cannot fall between the day and the month.
std::string Services::DateText() {
  machine_.MarkWork();
  const machine::LocalDateTime now = machine_.Now();
  machine_.MarkWork();
  return TwoDigits(now.month) + "-" + TwoDigits(now.day) + "-" + std::to_string(now.year);
}

// A single reading keeps the parts consistent; separate ones around 10:59:59 could mix the old
// hour with new minutes and give 10:00:00.
std::string Services::TimeText() {
  machine_.MarkWork();
  const machine::LocalDateTime now = machine_.Now();
  machine_.MarkWork();
  return TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" + TwoDigits(now.second);
}

std::uint8_t Services::PeekByte(std::uint32_t address) {
  return machine_.ReadMemory(address);
}

// AX picks the function on entry, and only functions 0 and 3 write answers back. The others leave
// the four registers as they were, and a number not listed does nothing.
void Services::MouseDriver(int& ax, int& bx, int& cx, int& dx) {
  switch (ax) {
    case 0:
      ax = machine_.MouseReset() != 0 ? -1 : 0;
      // Tests the new ax, not the function number, so this must stay after the line above: a mouse
      // gives -1 and 2, none gives 0 and 0.
      bx = ax != 0 ? 2 : 0;  // two buttons
      break;
    case 1:
      machine_.MouseShow();
      break;
    case 2:
      machine_.MouseHide();
      break;
    case 3: {
      const machine::MouseState state = machine_.MouseRead();
      // Keeps the two lowest button bits, so a state of 7 is answered as 3.
      bx = state.buttons & 3;  // left 1, right 2
      cx = state.x;
      dx = state.y;
      break;
    }
    case 4:
      machine_.MouseSetPosition(cx, dx);
      break;
    case 7:
      machine_.MouseSetHorizontalRange(cx, dx);
      break;
    case 8:
      machine_.MouseSetVerticalRange(cx, dx);
      break;
    default:
      break;
  }
}

// --- Command interpreter -------------------------------------------------------------------

void Services::RunCommandLine(std::string_view line) {
  if (!shell_) {
    // No interpreter to lend: the call fails as a missing feature does, so callers take
    // their failure path.
    Report(FeatureUnavailable);
    return;
  }
  // Callers get no result from the interpreter. Work is marked again after the line has run, so
  // the time spent in it does not leave the machine looking idle.
  machine_.MarkWork();
  shell_->RunLineForCaller(line);
  machine_.MarkWork();
}

// --- DOS, interrupt level ------------------------------------------------------------------

int Services::SelectDisk(int drive) {
  // The answer is the number of drives whether or not the selection succeeded; CurrentDisk tells
  // which drive is current afterwards. Without a DOS it is 0.
  if (!dos_) return 0;
  machine_.MarkWork();
  dos_->SelectDrive(DriveLetter(drive));
  return dos_->DriveCount();
}

int Services::CurrentDisk() {
  // Without a DOS the answer is 2, drive C.
  return dos_ ? dos_->CurrentDrive() - 'A' : 2;
}

int Services::FindFirst(TransferArea& area, const std::string& pattern, int attributeMask) {
  if (!dos_) return DosError::InvalidDrive;
  machine_.MarkWork();
  // A fresh state replaces any earlier search in this area, while searches in other areas go on
  // undisturbed. This happens even if the search then fails, when the visible fields still hold
  // the old entry; callers must go by the code, not by the name.
  area.search_ = std::make_unique<machine::FindState>();
  machine::FindResult result;
  const int code =
      dos_->FindFirst(pattern, static_cast<std::uint8_t>(attributeMask), *area.search_, result);
  if (code == DosError::None) Fill(area, result);
  return code;
}

// Needs an earlier FindFirst on the same area. Without one, or without a DOS, it answers
// NoMoreFiles, which ends a search loop in the ordinary way.
int Services::FindNext(TransferArea& area) {
  if (!dos_ || !area.search_) return DosError::NoMoreFiles;
  machine_.MarkWork();
  machine::FindResult result;
  const int code = dos_->FindNext(*area.search_, result);
  if (code == DosError::None) Fill(area, result);
  return code;
}

int Services::DosVersion() {
  // A major number of 3 and a minor of 30 give 330.
  return machine::Dos::Version.first * 100 + machine::Dos::Version.second;
}

int Services::FreeSpace(int drive, FreeSpaceFigures& figures) {
  if (!dos_) return DosError::InvalidDrive;
  machine_.MarkWork();
  // Here 0 is the current drive and 1 is A, so 3 becomes 'C'. DriveData, VolumeLabel and
  // CurrentDirectory choose the letter the same way.
  const char letter = drive == 0 ? dos_->CurrentDrive() : DriveLetter(drive - 1);
  machine::FreeSpace space;
  const int code = dos_->GetFreeSpace(letter, space);
  if (code == DosError::None)
    figures = FreeSpaceFigures{space.sectorsPerCluster, space.freeClusters, space.bytesPerSector,
                               space.freeBytes};
  return code;
}

int Services::DriveData(int drive, std::uint8_t& mediaByte) {
  if (!dos_) return DosError::InvalidDrive;
  machine_.MarkWork();
  const char letter = drive == 0 ? dos_->CurrentDrive() : DriveLetter(drive - 1);
  return dos_->GetMediaByte(letter, mediaByte);
}

// The DOS fills a byte of its own, which is copied out only on success, so the caller's value
// survives a failure.
int Services::GetAttributes(const std::string& name, int& attributes) {
  if (!dos_) return DosError::InvalidDrive;
  machine_.MarkWork();
  std::uint8_t bits = 0;
  const int code = dos_->GetAttributes(name, bits);
  if (code == DosError::None) attributes = bits;
  return code;
}

// Only the low eight bits of the attributes reach the DOS.
int Services::SetAttributes(const std::string& name, int attributes) {
  if (!dos_) return DosError::InvalidDrive;
  machine_.MarkWork();
  return dos_->SetAttributes(name, static_cast<std::uint8_t>(attributes));
}

int Services::VolumeLabel(int drive, std::string& label) {
  if (!dos_) return DosError::InvalidDrive;
  machine_.MarkWork();
  const char letter = drive == 0 ? dos_->CurrentDrive() : DriveLetter(drive - 1);
  return dos_->GetVolumeLabel(letter, label);
}

// --- DOS, statement level ------------------------------------------------------------------

std::string Services::CurrentDirectory(int drive) {
  // Passing 0 when there is a DOS lets Check report a missing one like any other failure. An empty
  // text is the sign of failure, as a real answer has at least the drive.
  if (!Check(dos_ ? 0 : DosError::InvalidDrive, DosAction::Other)) return {};
  machine_.MarkWork();
  const char letter = drive == 0 ? dos_->CurrentDrive() : DriveLetter(drive - 1);
  std::string path;
  if (!Check(dos_->GetCurrentDirectory(letter, path), DosAction::Other)) return {};
  return path;
}

bool Services::ChangeDirectory(const std::string& path) {
  // The lambda runs before Statement returns, so it can hold path by reference. The other one-line
  // file calls below work the same way.
  return Statement(DosAction::Other, [&](machine::Dos& dos) { return dos.ChangeDirectory(path); });
}

bool Services::ChangeDrive(char letter) {
  return Statement(DosAction::Other, [&](machine::Dos& dos) { return dos.SelectDrive(letter); });
}

bool Services::MakeDirectory(const std::string& path) {
  return Statement(DosAction::MakeDirectory,
                   [&](machine::Dos& dos) { return dos.MakeDirectory(path); });
}

bool Services::RemoveDirectory(const std::string& path) {
  return Statement(DosAction::RemoveDirectory,
                   [&](machine::Dos& dos) { return dos.RemoveDirectory(path); });
}

bool Services::DeleteFile(const std::string& path) {
  return Statement(DosAction::Delete, [&](machine::Dos& dos) { return dos.Delete(path); });
}

bool Services::RenameFile(const std::string& from, const std::string& to) {
  return Statement(DosAction::Rename, [&](machine::Dos& dos) { return dos.Rename(from, to); });
}

bool Services::CopyFile(const std::string& from, const std::string& to) {
  return Statement(DosAction::Write, [&](machine::Dos& dos) { return dos.CopyFile(from, to); });
}

bool Services::ReadFile(const std::string& path, std::string& content) {
  return Statement(DosAction::Open, [&](machine::Dos& dos) { return dos.ReadFile(path, content); });
}

// Opening for output empties an existing file, so its old content is gone even when the write then
// fails; WriteStore is the call for content that must survive that. The handle is closed after a
// failed write too.
bool Services::WriteFile(const std::string& path, std::string_view content) {
  const int handle = OpenFile(path, FileMode::Output);
  if (handle < 0) return false;
  const bool written = WriteBytes(handle, content);
  CloseFile(handle);
  return written;
}

bool Services::AppendFile(const std::string& path, std::string_view content) {
  return Statement(DosAction::Write,
                   [&](machine::Dos& dos) { return dos.AppendFile(path, content); });
}

bool Services::WriteStore(const std::string& path, std::string_view content) {
  return Statement(DosAction::Write,
                   [&](machine::Dos& dos) { return dos.WriteStore(path, content); });
}

int Services::OpenFile(const std::string& path, FileMode mode) {
  if (!Check(dos_ ? 0 : DosError::InvalidDrive, DosAction::Open)) return -1;
  machine_.MarkWork();
  // Stays -1 unless the DOS fills it in, which is also the answer after a failure.
  int handle = -1;
  int code = DosError::None;
  switch (mode) {
    case FileMode::Input:
      code = dos_->Open(path, machine::OpenMode::Read, handle);
      break;
    case FileMode::Output:
      code = dos_->Create(path, 0, handle);
      break;
    case FileMode::Append:
      code = dos_->OpenAppend(path, handle);
      break;
    case FileMode::Binary:
      code = dos_->Open(path, machine::OpenMode::ReadWrite, handle);
      break;
  }
  return Check(code, DosAction::Open) ? handle : -1;
}

// The string is sized for the DOS to write into and then cut to what arrived: asking for 512 bytes
// with 100 left gives 100 and true. An empty string with true means the end of the file; a failure
// also empties it but gives false.
bool Services::ReadBytes(int handle, std::size_t count, std::string& bytes) {
  bytes.clear();
  if (!Check(dos_ ? 0 : DosError::InvalidHandle, DosAction::Open)) return false;
  machine_.MarkWork();
  bytes.resize(count);
  std::size_t got = 0;
  const int code = dos_->Read(handle, bytes.data(), count, got);
  bytes.resize(code == DosError::None ? got : 0);
  return Check(code, DosAction::Open);
}

bool Services::WriteBytes(int handle, std::string_view bytes) {
  if (!Check(dos_ ? 0 : DosError::InvalidHandle, DosAction::Write)) return false;
  machine_.MarkWork();
  std::size_t written = 0;
  return Check(dos_->Write(handle, bytes.data(), bytes.size(), written), DosAction::Write);
}

// The position is absolute and counts from byte 0. The resulting position that Seek hands back is
// not needed.
bool Services::SeekFile(int handle, std::uint64_t position) {
  if (!Check(dos_ ? 0 : DosError::InvalidHandle, DosAction::Open)) return false;
  machine_.MarkWork();
  std::uint64_t at = 0;
  return Check(
      dos_->Seek(handle, static_cast<std::int64_t>(position), machine::SeekFrom::Start, at),
      DosAction::Open);
}

// Ignores negative handles, so the -1 of a failed OpenFile may be passed in without a test. A
// failure to close reaches only the error sink.
void Services::CloseFile(int handle) {
  if (!dos_ || handle < 0) return;
  machine_.MarkWork();
  Check(dos_->Close(handle), DosAction::Write);
}

// A missing DOS looks like a variable that is not set; nothing is reported.
std::optional<std::string> Services::Environment(std::string_view name) {
  if (!dos_) return std::nullopt;
  return dos_->GetEnv(name);
}

bool Services::PrinterWrite(std::string_view bytes) {
  // WriteFault stands in for the missing DOS, so the program sees a device fault (25) and not an
  // invalid drive (68). PrinterEndJob does the same.
  if (!Check(dos_ ? 0 : DosError::WriteFault, DosAction::Print)) return false;
  machine_.MarkWork();
  return Check(dos_->Print(bytes), DosAction::Print);
}

bool Services::PrinterEndJob() {
  if (!Check(dos_ ? 0 : DosError::WriteFault, DosAction::Print)) return false;
  machine_.MarkWork();
  return Check(dos_->EndPrintJob(), DosAction::Print);
}

}  // namespace taviro
