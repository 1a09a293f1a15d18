#pragma once
// DOS on the host: drive letters over host directories, the 8.3 view of host names, directory
// search, attributes, files, the devices NUL, CON and PRN, and the DOS environment.
//
// Every call returns a DOS error code (DosError, 0 = success) and never throws. Names and
// paths passed in and returned are code page 437 byte strings; host paths are UTF-8 (the
// host's own bytes). Drive letters are passed as letters ('A'..'Z', either case); where DOS
// numbers drives, 0 or 1 is A depending on the call, which the caller maps.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/dos/DosError.h"
#include "machine/dos/HostDirectory.h"
#include "machine/dos/MachineConfig.h"
#include "machine/dos/PrinterPort.h"

namespace machine {

// One result of a directory search: what the DOS transfer area carries, the size in 64 bits.
struct FindResult {
  std::uint8_t attribute = 0;
  std::uint16_t time = 0;  // packed DOS time
  std::uint16_t date = 0;  // packed DOS date
  std::uint64_t size = 0;
  std::string name;  // 8.3, upper case; "." and ".." as themselves

  // Writes offsets 21-42 of a DOS transfer area (at least 43 bytes): the attribute at 21,
  // time at 22, date at 24, the size's low 32 bits at 26, the zero-terminated name at 30.
  void FillTransferArea(std::uint8_t* area) const;
};

// The state of one search. Each search has its own, so searches may nest.
class FindState {
 public:
  bool Active() const { return next_ < results_.size(); }

 private:
  friend class Dos;
  std::vector<FindResult> results_;
  std::size_t next_ = 0;
};

struct FreeSpace {
  // The 16-bit figures of the DOS call: their product is the free space as nearly as they
  // allow.
  std::uint16_t sectorsPerCluster = 0;
  std::uint16_t freeClusters = 0;
  std::uint16_t bytesPerSector = 0;
  std::uint16_t totalClusters = 0;
  // The true figures.
  std::uint64_t freeBytes = 0;
  std::uint64_t totalBytes = 0;
};

enum class OpenMode { Read, Write, ReadWrite };
enum class SeekFrom { Start, Current, End };

struct DosOptions {
  // Hidden, system and archive live in the extended attribute user.dos.attrib where the file
  // system has extended attributes. Tests switch them off to see the fallback.
  bool extendedAttributes = true;
};

class Dos {
 public:
  static constexpr int MaxHandles = 255;
  static constexpr int FirstHandle = 5;  // 0-4 are DOS's standard handles
  static constexpr std::pair<int, int> Version{6, 22};
  // The joined program directory's name in C's root.
  static constexpr std::string_view ProgramDirName = "TAVIRO";

  explicit Dos(const MachineConfig& config, DosOptions options = {});
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  const MachineConfig& Config() const { return config_; }

  // --- Drives
  int DriveCount() const { return driveCount_; }
  // 0 when the drive is mounted and its host directory is there, InvalidDrive above the
  // highest mounted letter, DriveNotReady for a letter with no mount (or a missing directory).
  int DriveStatus(char letter) const;
  // Makes a drive current. DOS's select disk reports DriveCount() whatever happens.
  int SelectDrive(char letter);
  char CurrentDrive() const { return currentDrive_; }
  // The current directory of a drive as a full path: "C:\" or "C:\DIR\SUB".
  int GetCurrentDirectory(char letter, std::string& path) const;
  // CD: changes the current directory of the drive the path names (or the current drive),
  // without selecting that drive.
  int ChangeDirectory(const std::string& path);
  // The start directory: makes current the drive whose host root is the longest prefix of
  // `hostDir` (C:\TAVIRO counting as a root of its own), and the directory below it.
  int EnterHostDirectory(const std::string& hostDir);
  // The volume label of a drive (empty when it has none).
  int GetVolumeLabel(char letter, std::string& label) const;
  int GetFreeSpace(char letter, FreeSpace& space);
  // The media descriptor: 0xF8 for a fixed drive, 0xF0 for a removable one.
  int GetMediaByte(char letter, std::uint8_t& media) const;

  // --- Directory search
  // Starts a search for `pattern` (a path whose last component may hold wildcards) with a DOS
  // attribute mask: ordinary files always; hidden, system and directory entries when the mask
  // has their bits; the volume label in a root when the mask has 0x08 (only the label when
  // the mask is exactly 0x08). Results come in DOS-name order, "." and ".." first. Fails with
  // FileNotFound when nothing matches, PathNotFound when the directory is not there,
  // AccessDenied when it cannot be read.
  int FindFirst(const std::string& pattern, std::uint8_t attributeMask, FindState& state,
                FindResult& result);
  // The next result; NoMoreFiles at the end.
  int FindNext(FindState& state, FindResult& result);
  // What a search for exactly this path would give for it (attribute, date, size, name).
  int GetFileInfo(const std::string& path, FindResult& info);

  // --- Attributes
  int GetAttributes(const std::string& path, std::uint8_t& attributes);
  // Sets read-only, hidden, system and archive. Other bits are refused (AccessDenied).
  int SetAttributes(const std::string& path, std::uint8_t attributes);

  // --- Files through handles. NUL, CON, PRN and LPT1 (in any directory, with any extension)
  // are the devices.
  int Open(const std::string& path, OpenMode mode, int& handle);
  // Creates or truncates a file (a new name is created in lower case) and opens it for
  // reading and writing.
  int Create(const std::string& path, std::uint8_t attributes, int& handle);
  // Like Create, but FileExists when the file is there.
  int CreateNew(const std::string& path, std::uint8_t attributes, int& handle);
  // Opens for writing at the end, creating the file when missing (DOS's >>).
  int OpenAppend(const std::string& path, int& handle);
  int Read(int handle, void* buffer, std::size_t count, std::size_t& got);
  // DiskFull when fewer bytes than asked were written.
  int Write(int handle, const void* data, std::size_t count, std::size_t& written);
  int Seek(int handle, std::int64_t offset, SeekFrom from, std::uint64_t& position);
  // Closing PRN ends its print job.
  int Close(int handle);
  // True when the handle is the console (CON), so that the caller can treat it as a terminal.
  bool IsConsole(int handle) const;

  // --- Whole files and directory entries
  int ReadFile(const std::string& path, std::string& content);
  int AppendFile(const std::string& path, std::string_view data);
  int Delete(const std::string& path);
  // Renames or moves a file or directory within a drive; NotSameDevice across drives,
  // AccessDenied when the new name exists.
  int Rename(const std::string& from, const std::string& to);
  int MakeDirectory(const std::string& path);
  // RD; a link to a directory is removed as a link, never its target's files.
  int RemoveDirectory(const std::string& path);
  // Copies a file's bytes (copy_file_range, keeping holes, with plain reads and writes where
  // the kernel refuses) and its date. The destination may be a device.
  int CopyFile(const std::string& from, const std::string& to);
  // Replaces a store's content so that it is never lost or half-written: the new content is
  // written beside it, flushed, and renamed over it.
  int WriteStore(const std::string& path, std::string_view content);

  // The host path of a DOS path. 0 when it exists (an alias reaches its long name);
  // FileNotFound when only its last component is missing, with `hostPath` the name a
  // creation would use; PathNotFound, InvalidDrive, DriveNotReady otherwise; AccessDenied for
  // a device name.
  int ToHostPath(const std::string& dosPath, std::string& hostPath);
  // True when the path names a device (NUL, CON, PRN, LPT1).
  static bool IsDevice(std::string_view dosPath);

  // --- The DOS environment (names upper case)
  std::optional<std::string> GetEnv(std::string_view name) const;
  // An empty value removes the variable.
  void SetEnv(std::string_view name, std::string_view value);
  const std::vector<std::pair<std::string, std::string>>& Environment() const { return env_; }

  // --- Devices
  PrinterPort& Printer() { return printer_; }
  int Print(std::string_view bytes) { return printer_.Write(bytes); }
  int EndPrintJob() { return printer_.EndJob(); }
  // Where CON's output goes, and where its input comes from (nothing: end of file at once).
  void SetConsole(std::function<void(std::string_view)> output,
                  std::function<std::size_t(char*, std::size_t)> input = {});

  // --- The state that crosses processes: the current drive, each drive's current directory
  // and the environment, as text.
  std::string SaveState() const;
  // False when the text is not a saved state; the state is then left as it was.
  bool RestoreState(std::string_view text);

 private:
  struct Location;
  struct OpenFile;

  int ParsePath(std::string_view path, bool allowWildcardLeaf, Location& location) const;
  int Resolve(Location& location);
  int ResolvePath(std::string_view path, Location& location, bool allowWildcardLeaf = false);
  int OpenHost(const std::string& path, int flags, bool forWriting, std::uint8_t attributes,
               int& handle);
  int AddHandle(OpenFile file, int& handle);
  OpenFile* Handle(int handle);
  // The attribute byte of an entry; `st` is its (followed) status. With `dirFd` and `name`,
  // the extended attribute is read relative to the directory, which spares the kernel the
  // walk along the whole path for each entry of a search.
  std::uint8_t AttributesOf(const std::string& hostPath, const struct stat& st, bool dotName,
                            bool link, int dirFd = -1, const char* name = nullptr);
  int WriteAttributeBits(const std::string& hostPath, std::uint8_t bits);
  bool Joined(char drive, const std::vector<std::string>& components) const;

  MachineConfig config_;
  DosOptions options_;
  int driveCount_ = 0;
  char currentDrive_ = 'C';
  std::vector<std::vector<std::string>> currentDirs_;  // per drive, DOS components
  std::vector<std::pair<std::string, std::string>> env_;
  PrinterPort printer_;
  std::vector<std::unique_ptr<OpenFile>> handles_;
  DirectoryCache cache_;
  bool xattrAt_ = true;  // getxattrat(2) is there (Linux 6.13 and later)
  std::function<void(std::string_view)> consoleOutput_;
  std::function<std::size_t(char*, std::size_t)> consoleInput_;
};

}  // namespace machine
