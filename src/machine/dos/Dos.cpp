/*
 * Carries out DOS file, directory, handle and environment calls on host directories. A path goes
 * through ParsePath, which makes a list of DOS names without looking them up, and then Resolve,
 * which finds the host entry for each name through the listing cache. Methods return a DosError
 * code, and FileNotFound from Resolve still carries a usable host path for a creation. Device
 * names are sorted out before any path lookup and share the handle table with host files. Current
 * directories are kept per drive as name lists, which SaveState and RestoreState carry between
 * processes as text.
 */
#include "machine/dos/Dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/Cp437.h"
#include "machine/dos/DosNames.h"

namespace machine {
namespace {

// The value is hex text such as 0x20, written by WriteAttributeBits and read back by AttributesOf.
constexpr const char* AttributeName = "user.dos.attrib";
// The attribute bits that have no host counterpart and so live in the extended attribute.
// Read-only is kept in the file mode instead, and the directory bit follows from the file type.
constexpr std::uint8_t StoredBits = DosAttr::Hidden | DosAttr::System | DosAttr::Archive;

enum class Device { None, Nul, Con, Prn };

// getxattrat(2), which the C library does not wrap yet: the same number on every architecture.
constexpr long GetXattrAt = 464;
// This is the argument block the kernel reads, passed along with its size, so field order and
// widths must stay as they are.
struct XattrArgs {
  std::uint64_t value;
  std::uint32_t size;
  std::uint32_t flags;
};

// Maps a host errno to a DOS error. Callers that work on directories pass PathNotFound as
// `notFound`, because for them a missing entry is a missing path; an errno not listed here becomes
// AccessDenied.
int FromErrno(int e, int notFound = DosError::FileNotFound) {
  switch (e) {
    case 0:
      return DosError::None;
    case ENOENT:
      return notFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosError::PathNotFound;
    case EMFILE:
    case ENFILE:
      return DosError::TooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DosError::DiskFull;
    case EXDEV:
      return DosError::NotSameDevice;
    case EIO:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return DosError::DriveNotReady;
    default:  // EACCES, EPERM, EROFS, EEXIST, ENOTEMPTY, EBUSY, EISDIR, ...
      return DosError::AccessDenied;
  }
}

// Adds the slash only when it is needed, so joining to a host root of "/" gives "/NAME" and not
// "//NAME".
std::string Join(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// Gives "/a" for "/a/b" and "/" for "/a". The result is never empty, so it can be opened as a
// directory.
std::string ParentOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// Works on the raw DOS text, before any parsing: "C:\DIR\A.TXT" gives "A.TXT" and "A:B.TXT" gives
// "B.TXT".
std::string_view LeafOf(std::string_view path) {
  auto slash = path.find_last_of("\\/");
  if (slash != std::string_view::npos) return path.substr(slash + 1);
  if (path.size() >= 2 && path[1] == ':') return path.substr(2);
  return path;
}

// DOS finds its devices by the name field in any directory: NUL.TXT and C:\DIR\PRN are the
// devices too. "PRN:" is PRN.
Device DeviceOf(std::string_view path) {
  // The length test leaves a bare "C:" alone. Its colon marks a drive, and without it the letter
  // would be taken for a name.
  if (path.size() > 2 && path.back() == ':') path.remove_suffix(1);
  std::string base = Cp437UpperString(LeafOf(path));
  base = base.substr(0, base.find('.'));
  if (base == "NUL") return Device::Nul;
  if (base == "CON") return Device::Con;
  if (base == "PRN" || base == "LPT1") return Device::Prn;
  return Device::None;
}

// The owner's write bit alone decides, the same test by which AttributesOf reports read-only, so
// what a listing shows and what open, delete and copy refuse agree. Directories always count as
// writable.
bool Writable(const struct stat& st) {
  return S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR);
}

// Carries on after short writes and interrupted calls until all bytes are out. `error` is set only
// when the result is false; a write that accepts nothing counts as a full disk.
bool WriteAll(int fd, const char* data, std::size_t size, int& error) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Copies [offset, end) of `in` to the same place in `out`: copy_file_range, which the kernel
// may do without moving the bytes through the process, else reads and writes (across file
// systems on older kernels, and on file systems that refuse it).
int CopyRange(int in, int out, off_t offset, off_t end) {
  bool kernelCopy = true;
  std::vector<char> buffer;
  while (offset < end) {
    // Each request is capped at 1 GiB, which keeps the count well within what a single call takes;
    // the loop covers the rest.
    std::size_t want = static_cast<std::size_t>(std::min<off_t>(end - offset, 1 << 30));
    if (kernelCopy) {
      // Explicit positions leave the descriptors' own offsets unused, so progress is tracked in
      // `offset` alone. That is what lets the fallback below take over in the middle of a range.
      off_t inPos = offset;
      off_t outPos = offset;
      ssize_t n = copy_file_range(in, &inPos, out, &outPos, want, 0);
      if (n > 0) {
        offset += n;
        continue;
      }
      if (n == 0) return 0;  // the source got shorter
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
          errno != EBADF)
        return errno;
      // These errors mean that the call does not work for this pair of files, not that the copy
      // failed. The same range is tried again with pread and pwrite, and the kernel call is not
      // tried again for this range.
      kernelCopy = false;
    }
    // The 1 MiB buffer is allocated on the first fallback round, so a copy done by the kernel
    // costs no memory.
    if (buffer.empty()) buffer.resize(1 << 20);
    ssize_t n = pread(in, buffer.data(), std::min(want, buffer.size()), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    std::size_t done = 0;
    // pwrite may take fewer bytes than offered, so this loop finishes the block before `offset`
    // moves on.
    while (done < static_cast<std::size_t>(n)) {
      ssize_t w = pwrite(out, buffer.data() + done, static_cast<std::size_t>(n) - done,
                         offset + static_cast<off_t>(done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return w < 0 ? errno : ENOSPC;
      done += static_cast<std::size_t>(w);
    }
    offset += n;
  }
  return 0;
}

// Copies a whole file, keeping its holes: only the data extents are copied and the size is
// set at the end, so a sparse file of gigabytes copies in moments.
int CopyContent(int in, int out, const struct stat& st) {
  if (st.st_size == 0) {
    // Files of the kernel's own file systems report size 0 and still have content.
    std::vector<char> buffer(1 << 16);
    for (;;) {
      ssize_t n = read(in, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return 0;
      int error = 0;
      if (!WriteAll(out, buffer.data(), static_cast<std::size_t>(n), error)) return error;
    }
  }
  off_t pos = 0;
  while (pos < st.st_size) {
    // Finds the next data at or after `pos`, then the hole that ends it. With data at 0-4095, a
    // hole, and data from 1 MiB to the end, the first round copies 4,096 bytes and the second
    // starts at 1 MiB.
    off_t data = lseek(in, pos, SEEK_DATA);
    off_t hole = st.st_size;
    if (data < 0) {
      if (errno == ENXIO) break;  // only a hole is left
      // With `hole` still at the file's end, this one round copies the remainder and the loop
      // finishes.
      data = pos;                 // no hole detection here: copy everything
    } else {
      hole = lseek(in, data, SEEK_HOLE);
      if (hole < 0) hole = st.st_size;
    }
    if (int e = CopyRange(in, out, data, std::min<off_t>(hole, st.st_size))) return e;
    pos = hole;
  }
  // A hole at the end has no data to copy, so the target would stay too short. Setting the length
  // extends it without writing blocks.
  if (ftruncate(out, st.st_size) != 0) return errno;
  return 0;
}

// Keeps each saved item on one line: a line feed in a value becomes %0A. The percent sign is
// escaped as well, so "50%" is written "50%25" and Unescape can reverse it without ambiguity.
std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    auto code = static_cast<std::uint8_t>(c);
    if (code < 0x20 || c == '%' || code == 0x7F) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", code);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// The reverse of Escape. A percent sign without two characters after it, or with something that
// does not parse as hex, gives nullopt, which makes RestoreState reject the whole text.
std::optional<std::string> Unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    char hex[3] = {s[i + 1], s[i + 2], 0};
    char* end = nullptr;
    long value = std::strtol(hex, &end, 16);
    if (end != hex + 2) return std::nullopt;
    out += static_cast<char>(value);
    i += 2;
  }
  return out;
}

}  // namespace

// A parsed DOS path and, after Resolve, where it is on the host.
struct Dos::Location {
  char drive = 'C';
  std::vector<std::string> components;  // DOS names from the root; the leaf last
  std::string hostPath;                 // the entry, or the name a creation would use
  std::string parentHost;               // the directory holding it
  bool exists = false;
  bool Root() const { return components.empty(); }
  // A root, or the joined program directory itself: neither can be renamed or removed.
  bool Fixed() const {
    return Root() || (drive == 'C' && components.size() == 1 && components[0] == ProgramDirName);
  }
};

// Either a device with fd -1, or a host file with device None. It has no destructor of its own, so
// the descriptor is closed by Dos::Close, by ~Dos, or by AddHandle when the table is full.
struct Dos::OpenFile {
  Device device = Device::None;
  int fd = -1;
};

// Fills the part of DOS's 43-byte find area that programs read: attribute at 21, time at 22, date
// at 24, size at 26 and the name from 30, all numbers low byte first. Bytes 0 to 20 are left as
// they are. The size field holds the low 32 bits, and the name is cut to 12 characters to leave
// room for its ending zero.
void FindResult::FillTransferArea(std::uint8_t* area) const {
  area[21] = attribute;
  area[22] = static_cast<std::uint8_t>(time & 0xFF);
  area[23] = static_cast<std::uint8_t>(time >> 8);
  area[24] = static_cast<std::uint8_t>(date & 0xFF);
  area[25] = static_cast<std::uint8_t>(date >> 8);
  for (int i = 0; i < 4; ++i)
    area[26 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  std::size_t n = std::min<std::size_t>(name.size(), 12);
  std::memcpy(area + 30, name.data(), n);
  area[30 + n] = 0;
}

// All 26 letters get a directory list, mounted or not, so indexing by letter needs no check beyond
// A to Z. An empty list means the root, and an empty handle slot means a free handle.
Dos::Dos(const MachineConfig& config, DosOptions options)
    : config_(config),
      options_(options),
      driveCount_(config.DriveCount()),
      currentDirs_(26),
      env_(config.environment),
      printer_(config.printer),
      handles_(MaxHandles) {}

// Host files the program left open are closed here. Device handles have fd -1 and are passed over.
Dos::~Dos() {
  for (auto& file : handles_)
    if (file && file->fd >= 0) close(file->fd);
}

// ---------------------------------------------------------------------------------------------
// Drives and paths

int Dos::DriveStatus(char letter) const {
  // A letter beyond the configured count is an invalid drive, while a configured one without a
  // usable host directory is merely not ready. The root is looked at on each call, so a directory
  // that disappears while running is noticed.
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (letter < 'A' || letter > 'Z' || letter - 'A' >= driveCount_) return DosError::InvalidDrive;
  const DriveConfig& drive = config_.Drive(letter);
  if (!drive.Mounted()) return DosError::DriveNotReady;
  struct stat st {};
  if (stat(drive.hostRoot.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return DosError::DriveNotReady;
  return DosError::None;
}

int Dos::SelectDrive(char letter) {
  if (int e = DriveStatus(letter)) return e;
  currentDrive_ = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  return DosError::None;
}

int Dos::GetCurrentDirectory(char letter, std::string& path) const {
  if (int e = DriveStatus(letter)) return e;
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  // The root is "C:\" with its backslash, so separators are added only between names: DIR and SUB
  // give "C:\DIR\SUB".
  path = std::string(1, letter) + ":\\";
  const auto& components = currentDirs_[letter - 'A'];
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i) path += '\\';
    path += components[i];
  }
  return DosError::None;
}

// Turns a path into a drive and a list of names from the root. The names themselves are not looked
// up, so success does not mean that the path exists. With C: at \DIR, "..\A.TXT" gives the single
// name A.TXT.
int Dos::ParsePath(std::string_view path, bool allowWildcardLeaf, Location& location) const {
  char drive = currentDrive_;
  if (path.size() >= 2 && path[1] == ':') {
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    path.remove_prefix(2);
  }
  if (int e = DriveStatus(drive)) return e;
  location = Location{};
  location.drive = drive;
  // Each drive has its own current directory, so "A:FILE" starts from that of A: even while C: is
  // current. A path that is empty after the drive letter means the current directory itself.
  if (path.empty() || (path[0] != '\\' && path[0] != '/'))
    location.components = currentDirs_[drive - 'A'];
  std::vector<std::string_view> pieces;
  while (!path.empty()) {
    auto sep = path.find_first_of("\\/");
    std::string_view piece = path.substr(0, sep);
    // Empty pieces are dropped, so doubled and trailing separators do not matter: "DIR\" has DIR
    // as its leaf.
    if (!piece.empty()) pieces.push_back(piece);
    path = sep == std::string_view::npos ? std::string_view{} : path.substr(sep + 1);
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // The last piece is special twice over: wildcards may be allowed in it, and a name that cannot
    // be a DOS name gives FileNotFound there but PathNotFound earlier in the path.
    bool leaf = i + 1 == pieces.size();
    if (pieces[i] == ".") continue;
    if (pieces[i] == "..") {
      // ".." of a root is the root: no DOS path leads above a drive's host root.
      if (!location.components.empty()) location.components.pop_back();
      continue;
    }
    auto name = NormalizeDosComponent(pieces[i], leaf && allowWildcardLeaf);
    if (!name) return leaf ? DosError::FileNotFound : DosError::PathNotFound;
    location.components.push_back(std::move(*name));
  }
  return DosError::None;
}

bool Dos::Joined(char drive, const std::vector<std::string>& components) const {
  return drive == 'C' && !components.empty() && components[0] == ProgramDirName;
}

// Walks from the drive's host root one name at a time, matching each against the listing of the
// directory reached so far. There are three outcomes: everything is found and `exists` is set;
// only the leaf is missing, giving FileNotFound with hostPath and parentHost ready for a creation;
// or the way there is broken, giving PathNotFound with those fields not filled in.
int Dos::Resolve(Location& location) {
  std::string host = config_.Drive(location.drive).hostRoot;
  std::string parent = ParentOf(host);
  const auto& components = location.components;
  location.exists = false;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string& name = components[i];
    bool leaf = i + 1 == components.size();
    parent = host;
    // The program directory appears in the root of C: wherever it lies on the host. The test comes
    // before the listing, so it wins over a host entry of the same name.
    if (i == 0 && Joined(location.drive, components)) {
      host = config_.programDir;
      continue;
    }
    const HostEntry* entry = nullptr;
    // `entry` points into the listing, so the shared pointer must be held while it is used. The
    // host name is copied to `found` before the walk goes on.
    std::shared_ptr<const HostListing> listing;
    std::string found;
    int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      int error = 0;
      listing = cache_.Listing(fd, location.drive == 'C' && i == 0 ? ProgramDirName : "", error);
      close(fd);
      if (listing) entry = listing->Find(name);
      if (entry) found = entry->hostName;
    } else if (errno == EACCES) {
      // A directory that may be passed through but not read: its aliases cannot be known,
      // but a name as DOS writes it or in lower case is still reachable.
      for (const std::string& candidate : {HostNameForNewFile(name), Cp437ToUtf8(name)}) {
        struct stat st {};
        if (lstat(Join(host, candidate).c_str(), &st) == 0) {
          found = candidate;
          break;
        }
      }
    } else {
      return DosError::PathNotFound;
    }
    if (found.empty()) {
      // A missing directory in the middle is a missing path. Only a missing leaf can become a new
      // file, under the host name chosen here.
      if (!leaf) return DosError::PathNotFound;
      location.parentHost = host;
      location.hostPath = Join(host, HostNameForNewFile(name));
      return DosError::FileNotFound;
    }
    host = Join(host, found);
  }
  // `parent` is the directory in which the last step was taken. For a root it is the host parent
  // of the drive's directory.
  location.parentHost = parent;
  location.hostPath = host;
  location.exists = true;
  return DosError::None;
}

int Dos::ResolvePath(std::string_view path, Location& location, bool allowWildcardLeaf) {
  if (int e = ParsePath(path, allowWildcardLeaf, location)) return e;
  return Resolve(location);
}

int Dos::ChangeDirectory(const std::string& path) {
  if (path.empty()) return DosError::PathNotFound;
  Location location;
  int e = ResolvePath(path, location);
  // Drive errors are passed on as they are; whatever else goes wrong, including a file where a
  // directory is needed, is PathNotFound.
  if (e == DosError::InvalidDrive || e == DosError::DriveNotReady) return e;
  struct stat st {};
  if (e || stat(location.hostPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return DosError::PathNotFound;
  // Only this drive's directory changes. The current drive stays, so "CD A:\X" given on C: leaves
  // the program on C:.
  currentDirs_[location.drive - 'A'] = location.components;
  return DosError::None;
}

// Finds the DOS place of a host directory and makes it current, drive included. Both sides are
// compared as real paths, so links in either do not matter. Nothing changes unless a drive or the
// program directory contains the path.
int Dos::EnterHostDirectory(const std::string& hostDir) {
  char* real = realpath(hostDir.c_str(), nullptr);
  if (!real) return DosError::PathNotFound;
  std::string path = real;
  std::free(real);
  // Gives the part of `path` below `root`, empty when they are equal and nullopt when it lies
  // outside.
  auto below = [&](std::string root) -> std::optional<std::string> {
    if (char* r = realpath(root.c_str(), nullptr)) {
      root = r;
      std::free(r);
    }
    // "/" already ends in the separator that the test further down looks for after the root, so it
    // needs its own case.
    if (root == "/") return path == "/" ? std::string() : path.substr(1);
    if (path == root) return std::string();
    // The slash test keeps /home/ab from counting as below /home/a.
    if (path.starts_with(root) && path[root.size()] == '/') return path.substr(root.size() + 1);
    return std::nullopt;
  };
  // The candidates: every mounted drive, and the program directory as C:\TAVIRO.
  std::optional<std::string> best;
  char drive = 0;
  bool joined = false;
  auto consider = [&](char letter, const std::string& root, bool isJoin) {
    if (DriveStatus(letter)) return;
    auto rest = below(root);
    // The shortest remainder means the deepest root. With C: on /data and D: on /data/work, the
    // path /data/work/src leaves "work/src" for C: and "src" for D:, so D: wins. On a tie the
    // candidate considered first stays.
    if (rest && (!best || rest->size() < best->size())) {
      best = rest;
      drive = letter;
      joined = isJoin;
    }
  };
  for (int i = 0; i < driveCount_; ++i)
    consider(static_cast<char>('A' + i), config_.drives[i].hostRoot, false);
  consider('C', config_.programDir, true);
  if (!best) return DosError::PathNotFound;

  std::vector<std::string> components;
  std::string host = joined ? config_.programDir : config_.Drive(drive).hostRoot;
  if (joined) components.push_back(std::string(ProgramDirName));
  std::string_view rest = *best;
  // Translates the remainder name by name into DOS names. When a directory cannot be read or a
  // name has no entry in the listing, the walk ends and the last directory reached becomes
  // current; the call still succeeds.
  while (!rest.empty()) {
    auto slash = rest.find('/');
    std::string_view hostName = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) break;
    int error = 0;
    auto listing =
        cache_.Listing(fd, drive == 'C' && components.empty() ? ProgramDirName : "", error);
    close(fd);
    if (!listing) break;
    // The match is on the exact host name, not through Find, which looks entries up by DOS name.
    auto it = std::find_if(listing->entries.begin(), listing->entries.end(),
                           [&](const HostEntry& e) { return e.hostName == hostName; });
    if (it == listing->entries.end()) break;
    components.push_back(it->dosName);
    host = Join(host, hostName);
  }
  currentDrive_ = drive;
  currentDirs_[drive - 'A'] = std::move(components);
  return DosError::None;
}

int Dos::GetVolumeLabel(char letter, std::string& label) const {
  if (int e = DriveStatus(letter)) return e;
  label = config_.Drive(letter).label;
  return DosError::None;
}

int Dos::GetFreeSpace(char letter, FreeSpace& space) {
  if (int e = DriveStatus(letter)) return e;
  struct statvfs vfs {};
  if (statvfs(config_.Drive(letter).hostRoot.c_str(), &vfs) != 0) return DosError::DriveNotReady;
  space = FreeSpace{};
  // f_bavail is what an ordinary user may still fill, without the blocks reserved for the
  // superuser.
  space.freeBytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  space.totalBytes = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  // The smallest cluster that lets the larger figure fit 65,535 clusters: the product of
  // the three figures then misses the true free space by less than one cluster.
  std::uint64_t bytesPerSector = 512;
  std::uint64_t sectorsPerCluster = 1;
  // DOS reports space as three 16-bit figures, so cluster size grows with the drive. 100 GiB is
  // 209,715,200 sectors of 512 bytes; divided by 65,535 and rounded up that is 3,201 sectors per
  // cluster, giving 65,515 clusters. When the sectors per cluster overflow 16 bits, the sector
  // doubles: 4 TiB ends at 2,048 bytes and 32,769 sectors.
  for (;;) {
    std::uint64_t sectors = space.totalBytes / bytesPerSector;
    // At least one sector per cluster, so a file system that reports a total of zero does not lead
    // to a division by zero below.
    sectorsPerCluster = std::max<std::uint64_t>(1, (sectors + 65534) / 65535);
    if (sectorsPerCluster <= 65535 || bytesPerSector >= 32768) break;
    bytesPerSector *= 2;
  }
  // 32,768 is the largest power of two a 16-bit sector size holds. For a drive too large even
  // then, the figures are capped instead of wrapping round.
  sectorsPerCluster = std::min<std::uint64_t>(sectorsPerCluster, 65535);
  std::uint64_t cluster = sectorsPerCluster * bytesPerSector;
  space.bytesPerSector = static_cast<std::uint16_t>(bytesPerSector);
  space.sectorsPerCluster = static_cast<std::uint16_t>(sectorsPerCluster);
  space.freeClusters =
      static_cast<std::uint16_t>(std::min<std::uint64_t>(space.freeBytes / cluster, 65535));
  space.totalClusters =
      static_cast<std::uint16_t>(std::min<std::uint64_t>(space.totalBytes / cluster, 65535));
  return DosError::None;
}

int Dos::GetMediaByte(char letter, std::uint8_t& media) const {
  if (int e = DriveStatus(letter)) return e;
  // The standard media bytes: 0xF8 for a fixed disk, 0xF0 for a removable one.
  media = config_.Drive(letter).kind == DriveKind::Removable ? 0xF0 : 0xF8;
  return DosError::None;
}

// ---------------------------------------------------------------------------------------------
// Attributes and directory search

std::uint8_t Dos::AttributesOf(const std::string& hostPath, const struct stat& st, bool dotName,
                               bool link, int dirFd, const char* name) {
  // Puts the attribute byte together from the file type, the owner's write bit, the stored
  // extended attribute and the leading dot of a host name. With `dirFd` and `name` the attribute
  // can be read relative to an open directory, which spares a walk down the full path for each
  // entry of a listing.
  std::uint8_t attributes = 0;
  bool directory = S_ISDIR(st.st_mode);
  if (directory) {
    attributes |= DosAttr::Directory;
    if (link) attributes |= DosAttr::Link;
  } else if (!(st.st_mode & S_IWUSR)) {
    attributes |= DosAttr::ReadOnly;
  }
  // The default when nothing is stored: files count as changed since the last backup, directories
  // carry no bit.
  std::uint8_t stored = directory ? 0 : DosAttr::Archive;
  if (options_.extendedAttributes) {
    char value[16];
    ssize_t n = -1;
    // The first ENOSYS clears xattrAt_ for good. The condition below is then evaluated again, so
    // this same call already falls back to getxattr.
    if (dirFd >= 0 && xattrAt_) {
      XattrArgs args{reinterpret_cast<std::uintptr_t>(value), sizeof value - 1, 0};
      n = syscall(GetXattrAt, dirFd, name, 0, AttributeName, &args, sizeof args);
      if (n < 0 && errno == ENOSYS) xattrAt_ = false;
    }
    if (!(dirFd >= 0 && xattrAt_))
      n = getxattr(hostPath.c_str(), AttributeName, value, sizeof value - 1);
    // A missing attribute, an unsupported file system and an empty value all leave the default in
    // place. One byte of `value` was kept back for the ending zero.
    if (n > 0) {
      value[n] = 0;
      // Base 16 accepts the 0x prefix. The mask keeps a stored value from claiming to be a
      // directory or read-only, which the host decides.
      stored = static_cast<std::uint8_t>(std::strtoul(value, nullptr, 16)) & StoredBits;
    }
  }
  attributes |= stored;
  // This comes last, so a dot-name is hidden even when its stored bits say otherwise.
  if (dotName) attributes |= DosAttr::Hidden;
  return attributes;
}

// Returns an errno value, not a DosError; SetAttributes converts it. With extended attributes
// switched off the answer is ENOTSUP, as from a file system that has none.
int Dos::WriteAttributeBits(const std::string& hostPath, std::uint8_t bits) {
  if (!options_.extendedAttributes) return ENOTSUP;
  char value[8];
  std::snprintf(value, sizeof value, "0x%02X", bits);
  if (setxattr(hostPath.c_str(), AttributeName, value, std::strlen(value), 0) != 0) return errno;
  return 0;
}

namespace {

void Describe(const struct stat& st, FindResult& result) {
  result.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
  PackedDateTime packed = PackDosDateTime(st.st_mtime);
  result.time = packed.time;
  result.date = packed.date;
}

// Hidden, system and directory entries are listed only if the mask asks for them, while read-only
// and archive never exclude anything. A mask of 0 thus drops a hidden file; a mask of Hidden lists
// it together with the ordinary files.
bool Wanted(std::uint8_t attributes, std::uint8_t mask) {
  constexpr std::uint8_t AskedFor = DosAttr::Hidden | DosAttr::System | DosAttr::Directory;
  return (attributes & AskedFor & ~mask) == 0;
}

}  // namespace

// Collects all matches at once into `state` and hands out the first through FindNext. The search
// is a snapshot: files the program creates or deletes between calls do not change what it returns.
// Label, dot entries and directory entries are added in that order.
int Dos::FindFirst(const std::string& pattern, std::uint8_t attributeMask, FindState& state,
                   FindResult& result) {
  state = FindState{};
  Location location;
  if (int e = ParsePath(pattern, true, location)) return e;
  // Without a leaf there is nothing to match against. Otherwise the leaf is the pattern, and only
  // the directory in front of it is resolved.
  if (location.Root()) return DosError::PathNotFound;
  std::string leaf = location.components.back();
  location.components.pop_back();
  bool root = location.Root();
  int e = Resolve(location);
  // The missing leaf of the remaining path is a directory here, so its FileNotFound becomes
  // PathNotFound. FileNotFound itself is kept for a directory without a match.
  if (e) return e == DosError::FileNotFound ? DosError::PathNotFound : e;
  const std::string& dirHost = location.hostPath;
  auto& results = state.results_;

  struct stat dirStat {};
  if (stat(dirHost.c_str(), &dirStat) != 0 || !S_ISDIR(dirStat.st_mode))
    return DosError::PathNotFound;
  const std::string& label = config_.Drive(location.drive).label;
  if (root && (attributeMask & DosAttr::Volume) && !label.empty()) {
    // An 11-character label shows as 8.3, the way DOS keeps it in the directory.
    std::string name = label.size() > 8 ? label.substr(0, 8) + "." + label.substr(8) : label;
    if (MatchDosPattern(leaf, name)) {
      FindResult volume;
      Describe(dirStat, volume);
      volume.attribute = DosAttr::Volume;
      volume.name = name;
      results.push_back(volume);
    }
  }
  // A mask of exactly Volume asks for the label alone; with other bits set the label comes in
  // addition to the files.
  if (attributeMask != DosAttr::Volume) {
    if (!root && (attributeMask & DosAttr::Directory)) {
      struct stat parentStat {};
      // If the parent cannot be examined, ".." takes the date of the directory itself instead of
      // being left out.
      if (stat(location.parentHost.c_str(), &parentStat) != 0) parentStat = dirStat;
      for (const auto& [name, st] : {std::pair{".", dirStat}, std::pair{"..", parentStat}}) {
        if (!MatchDosPattern(leaf, name)) continue;
        FindResult dot;
        Describe(st, dot);
        dot.attribute = DosAttr::Directory;
        dot.name = name;
        results.push_back(dot);
      }
    }
    int fd = open(dirHost.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES ? DosError::AccessDenied : DosError::PathNotFound;
    bool joinRoot = root && location.drive == 'C';
    int error = 0;
    auto listing = cache_.Listing(fd, joinRoot ? ProgramDirName : "", error);
    if (!listing) {
      close(fd);
      return error == EACCES ? DosError::AccessDenied : DosError::PathNotFound;
    }
    // Marks where the listing's entries begin, so the program directory is later sorted in among
    // them and not among the label or dot entries.
    std::size_t firstEntry = results.size();
    for (const HostEntry& entry : listing->entries) {
      if (!MatchDosPattern(leaf, entry.dosName)) continue;
      struct stat st {};
      bool link = entry.type == DT_LNK;
      // A known link is followed, so size, date and type are those of its target. For anything
      // else the link itself is examined, which exposes links on file systems that give no entry
      // type.
      if (fstatat(fd, entry.hostName.c_str(), &st, link ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        // A dangling link or a link loop is listed as the link itself.
        if (!link || fstatat(fd, entry.hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        link = false;
      } else if (S_ISLNK(st.st_mode)) {  // the file system gave no type
        link = true;
        struct stat target {};
        if (fstatat(fd, entry.hostName.c_str(), &target, 0) == 0)
          st = target;
        else
          link = false;
      }
      FindResult found;
      found.attribute = AttributesOf(Join(dirHost, entry.hostName), st, entry.hostName[0] == '.',
                                     link, fd, entry.hostName.c_str());
      // This test has to wait until the attributes are known, since the hidden and system bits may
      // come from the extended attribute.
      if (!Wanted(found.attribute, attributeMask)) continue;
      Describe(st, found);
      found.name = entry.dosName;
      results.push_back(std::move(found));
    }
    close(fd);
    // The program directory is no entry of C:'s host root, so it is added by hand, and only when
    // directories are asked for.
    if (joinRoot && MatchDosPattern(leaf, ProgramDirName) && (attributeMask & DosAttr::Directory)) {
      struct stat st {};
      if (stat(config_.programDir.c_str(), &st) == 0) {
        FindResult join;
        Describe(st, join);
        join.attribute = AttributesOf(config_.programDir, st, false, false);
        join.name = std::string(ProgramDirName);
        // The binary search relies on the entries being in DOS name order.
        auto at = std::lower_bound(
            results.begin() + static_cast<std::ptrdiff_t>(firstEntry), results.end(), join.name,
            [](const FindResult& r, const std::string& n) { return r.name < n; });
        results.insert(at, std::move(join));
      }
    }
  }
  // An empty first search is FileNotFound; running out later is NoMoreFiles, from FindNext.
  if (results.empty()) return DosError::FileNotFound;
  return FindNext(state, result);
}

int Dos::FindNext(FindState& state, FindResult& result) {
  if (state.next_ >= state.results_.size()) return DosError::NoMoreFiles;
  result = state.results_[state.next_++];
  // After clearing, next_ and the size are both 0, so the next call ends in NoMoreFiles just as if
  // the list were still there.
  if (state.next_ == state.results_.size()) {
    // The last result is out: nothing of the listing needs to stay.
    state.results_.clear();
    state.next_ = 0;
  }
  return DosError::None;
}

int Dos::GetFileInfo(const std::string& path, FindResult& info) {
  if (DeviceOf(path) != Device::None) return DosError::AccessDenied;
  Location location;
  if (int e = ResolvePath(path, location)) return e;
  struct stat st {};
  struct stat linkStat {};
  if (lstat(location.hostPath.c_str(), &linkStat) != 0) return DosError::FileNotFound;
  bool link = S_ISLNK(linkStat.st_mode);
  // Describes the target of a link. When the target cannot be reached, the link itself is
  // described and loses its link mark, as in FindFirst.
  if (!link || stat(location.hostPath.c_str(), &st) != 0) {
    st = linkStat;
    link = false;
  }
  info = FindResult{};
  Describe(st, info);
  bool dotName = location.hostPath.substr(location.hostPath.rfind('/') + 1).starts_with(".");
  // A root has neither attributes of its own nor a name in DOS, whatever its host directory
  // carries.
  info.attribute =
      location.Root() ? DosAttr::Directory : AttributesOf(location.hostPath, st, dotName, link);
  info.name = location.Root() ? std::string() : location.components.back();
  return DosError::None;
}

int Dos::GetAttributes(const std::string& path, std::uint8_t& attributes) {
  FindResult info;
  if (int e = GetFileInfo(path, info)) return e;
  attributes = info.attribute;
  return DosError::None;
}

int Dos::SetAttributes(const std::string& path, std::uint8_t attributes) {
  // Directory, volume and other bits cannot be set, so asking for them fails before anything is
  // touched.
  if (attributes & ~(DosAttr::ReadOnly | StoredBits)) return DosError::AccessDenied;
  if (DeviceOf(path) != Device::None) return DosError::AccessDenied;
  Location location;
  if (int e = ResolvePath(path, location)) return e;
  if (location.Fixed()) return DosError::AccessDenied;
  struct stat st {};
  if (stat(location.hostPath.c_str(), &st) != 0) return FromErrno(errno);
  FindResult info;
  if (int e = GetFileInfo(path, info)) return e;
  const std::string& host = location.hostPath;
  bool directory = S_ISDIR(st.st_mode);

  std::uint8_t want = attributes & StoredBits;
  // The wanted bits are compared with those reported now, and the extended attribute is written
  // only on a difference. Clearing just the read-only bit therefore also works on a file system
  // without extended attributes.
  std::uint8_t reported = info.attribute & StoredBits;
  bool dotName = host.substr(host.rfind('/') + 1).starts_with(".");
  // A dot-name is hidden whatever is stored.
  if ((want | (dotName ? DosAttr::Hidden : 0)) != reported) {
    // Writing the extended attribute needs write permission, so a read-only file is made
    // writable for the moment.
    bool lifted = !directory && !(st.st_mode & S_IWUSR);
    // The write bit is added for the owner only, and if the attribute then cannot be written the
    // old mode is put back.
    if (lifted && chmod(host.c_str(), st.st_mode | S_IWUSR) != 0) return FromErrno(errno);
    int error = WriteAttributeBits(host, want);
    if (lifted && error) chmod(host.c_str(), st.st_mode);
    // Records the lifted mode, so the comparison below starts from what is on disk. For a file of
    // mode 0444 that stays read-only, 0644 is taken back to 0444 there; with the old value no
    // change would be seen.
    if (lifted && !error) st.st_mode |= S_IWUSR;
    // Without extended attributes only what is reported can be set.
    if (error) return error == ENOTSUP ? DosError::AccessDenied : FromErrno(error);
  }
  // Directories are never read-only: the bit is ignored for them.
  if (!directory) {
    mode_t mode = st.st_mode & 07777;
    // Setting read-only clears all three write bits, 0664 to 0444. Clearing it gives back the
    // owner's alone, 0444 to 0644, since the earlier group and other bits are not recorded.
    mode_t newMode = (attributes & DosAttr::ReadOnly) ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
    if (newMode != mode && chmod(host.c_str(), newMode) != 0) return FromErrno(errno);
  }
  return DosError::None;
}

// ---------------------------------------------------------------------------------------------
// Handles

int Dos::AddHandle(OpenFile file, int& handle) {
  // Takes the lowest free slot from FirstHandle up. The descriptor belongs to this call from the
  // start: when the table is full it is closed here, so callers must not close it again.
  for (int i = FirstHandle; i < MaxHandles; ++i) {
    if (!handles_[i]) {
      handles_[i] = std::make_unique<OpenFile>(file);
      handle = i;
      return DosError::None;
    }
  }
  if (file.fd >= 0) close(file.fd);
  return DosError::TooManyOpenFiles;
}

// The one check for handle numbers: out of range and not open both give nullptr, which callers
// turn into InvalidHandle.
Dos::OpenFile* Dos::Handle(int handle) {
  if (handle < 0 || handle >= MaxHandles) return nullptr;
  return handles_[handle].get();
}

bool Dos::IsConsole(int handle) const {
  return handle >= 0 && handle < MaxHandles && handles_[handle] &&
         handles_[handle]->device == Device::Con;
}

bool Dos::IsDevice(std::string_view dosPath) {
  return DeviceOf(dosPath) != Device::None;
}

// The common path of Open, Create, CreateNew and OpenAppend, which differ in flags and in whether
// a missing file may be created. `attributes` matters only for a file that is really new; an
// existing one keeps its own.
int Dos::OpenHost(const std::string& path, int flags, bool creating, std::uint8_t attributes,
                  int& handle) {
  if (Device device = DeviceOf(path); device != Device::None)
    return AddHandle({device, -1}, handle);
  Location location;
  int e = ResolvePath(path, location);
  // A missing leaf is acceptable when creating, since Resolve has filled in the name to use. A
  // missing directory is not.
  if (e && !(e == DosError::FileNotFound && creating)) return e;
  if (location.Root()) return DosError::AccessDenied;
  if (location.exists) {
    struct stat st {};
    if (stat(location.hostPath.c_str(), &st) != 0) return FromErrno(errno);
    // Tested before the directory check, so CreateNew reports FileExists for a directory of that
    // name as well.
    if (flags & O_EXCL) return DosError::FileExists;
    if (S_ISDIR(st.st_mode)) return DosError::AccessDenied;
    // Refused on the DOS attribute, even where the host would let this process write, as it does
    // for the superuser.
    if ((flags & O_ACCMODE) != O_RDONLY && !Writable(st)) return DosError::AccessDenied;
  } else {
    // Reached only when creating. O_EXCL makes the open fail if another process has put a file
    // there since Resolve looked, instead of silently taking that file over.
    flags |= O_CREAT | O_EXCL;
  }
  int fd = open(location.hostPath.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return FromErrno(errno);
  if (!location.exists && creating) {
    std::uint8_t stored = attributes & StoredBits;
    // A file without a stored value already reads as Archive, so the usual creation needs no
    // extended attribute. The result is ignored: where attributes cannot be stored, the file is
    // still created.
    if (stored != DosAttr::Archive) WriteAttributeBits(location.hostPath, stored);
    if (attributes & DosAttr::ReadOnly) {
      struct stat st {};
      // Removing the write bits does not affect the open descriptor, so the creator can still fill
      // its new read-only file.
      if (fstat(fd, &st) == 0) fchmod(fd, st.st_mode & 07555);
    }
  }
  return AddHandle({Device::None, fd}, handle);
}

int Dos::Open(const std::string& path, OpenMode mode, int& handle) {
  int flags = mode == OpenMode::Read ? O_RDONLY : mode == OpenMode::Write ? O_WRONLY : O_RDWR;
  return OpenHost(path, flags, false, 0, handle);
}

int Dos::Create(const std::string& path, std::uint8_t attributes, int& handle) {
  return OpenHost(path, O_RDWR | O_TRUNC, true, attributes, handle);
}

int Dos::CreateNew(const std::string& path, std::uint8_t attributes, int& handle) {
  return OpenHost(path, O_RDWR | O_EXCL, true, attributes, handle);
}

int Dos::OpenAppend(const std::string& path, int& handle) {
  // O_APPEND makes each write go to the current end of the file, whatever position the handle has.
  return OpenHost(path, O_WRONLY | O_APPEND, true, DosAttr::Archive, handle);
}

int Dos::Read(int handle, void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  OpenFile* file = Handle(handle);
  if (!file) return DosError::InvalidHandle;
  switch (file->device) {
    case Device::Nul:
      // Success with `got` at 0 is how end of file looks, so NUL is empty from the first read.
      return DosError::None;
    case Device::Con:
      if (consoleInput_) got = consoleInput_(static_cast<char*>(buffer), count);
      return DosError::None;
    case Device::Prn:
      return DosError::AccessDenied;
    case Device::None:
      break;
  }
  // The loop repeats only an interrupted call. A read may return fewer bytes than asked for, and
  // callers that want more must read again until `got` is 0.
  for (;;) {
    ssize_t n = read(file->fd, buffer, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FromErrno(errno);
    got = static_cast<std::size_t>(n);
    return DosError::None;
  }
}

int Dos::Write(int handle, const void* data, std::size_t count, std::size_t& written) {
  written = 0;
  OpenFile* file = Handle(handle);
  if (!file) return DosError::InvalidHandle;
  std::string_view bytes(static_cast<const char*>(data), count);
  switch (file->device) {
    case Device::Nul:
      written = count;
      return DosError::None;
    case Device::Con:
      if (consoleOutput_) consoleOutput_(bytes);
      written = count;
      return DosError::None;
    case Device::Prn:
      if (int e = printer_.Write(bytes)) return e;
      written = count;
      return DosError::None;
    case Device::None:
      break;
  }
  // Goes on until everything is written. On an error `written` holds the bytes that did go out, so
  // the caller can tell a partial write from none.
  while (written < count) {
    ssize_t n = write(file->fd, bytes.data() + written, count - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FromErrno(errno);
    if (n == 0) return DosError::DiskFull;
    written += static_cast<std::size_t>(n);
  }
  return DosError::None;
}

int Dos::Seek(int handle, std::int64_t offset, SeekFrom from, std::uint64_t& position) {
  OpenFile* file = Handle(handle);
  if (!file) return DosError::InvalidHandle;
  // Devices have no position. Seeking on them succeeds and reports 0.
  if (file->device != Device::None) {
    position = 0;
    return DosError::None;
  }
  int whence = from == SeekFrom::Start ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  off_t result = lseek(file->fd, offset, whence);
  if (result < 0) return FromErrno(errno);
  position = static_cast<std::uint64_t>(result);
  return DosError::None;
}

int Dos::Close(int handle) {
  OpenFile* file = Handle(handle);
  if (!file) return DosError::InvalidHandle;
  int result = DosError::None;
  // Closing is what ends a print job, so output written through one PRN handle forms one job.
  if (file->device == Device::Prn) result = printer_.EndJob();
  if (file->fd >= 0 && close(file->fd) != 0) result = FromErrno(errno);
  // The slot is freed even if closing reported an error, so the handle number is gone either way
  // and must not be closed again.
  handles_[handle].reset();
  return result;
}

void Dos::SetConsole(std::function<void(std::string_view)> output,
                     std::function<std::size_t(char*, std::size_t)> input) {
  consoleOutput_ = std::move(output);
  consoleInput_ = std::move(input);
}

// ---------------------------------------------------------------------------------------------
// Whole files and directory entries

int Dos::ReadFile(const std::string& path, std::string& content) {
  int handle = -1;
  if (int e = Open(path, OpenMode::Read, handle)) return e;
  // `content` stays untouched when the file cannot be opened. After a read error it holds the part
  // read so far.
  content.clear();
  char buffer[65536];
  int result = DosError::None;
  for (;;) {
    std::size_t got = 0;
    result = Read(handle, buffer, sizeof buffer, got);
    if (result || got == 0) break;
    content.append(buffer, got);
  }
  int closed = Close(handle);
  // The handle is closed in either case, and the first error is the one reported.
  return result ? result : closed;
}

int Dos::AppendFile(const std::string& path, std::string_view data) {
  int handle = -1;
  if (int e = OpenAppend(path, handle)) return e;
  std::size_t written = 0;
  // Write carries on after short writes, so one call covers all of `data`.
  int result = Write(handle, data.data(), data.size(), written);
  int closed = Close(handle);
  return result ? result : closed;
}

int Dos::Delete(const std::string& path) {
  if (DeviceOf(path) != Device::None) return DosError::AccessDenied;
  Location location;
  if (int e = ResolvePath(path, location)) return e;
  if (location.Fixed()) return DosError::AccessDenied;
  struct stat st {};
  if (stat(location.hostPath.c_str(), &st) != 0) {
    // A dangling link is a file whose target is gone: deleting removes the link.
    if (unlink(location.hostPath.c_str()) != 0) return FromErrno(errno);
    return DosError::None;
  }
  // The host would delete a read-only file as long as its directory is writable, so the DOS rule
  // has to be applied here. A link to a directory is refused too; RemoveDirectory handles it.
  if (S_ISDIR(st.st_mode) || !Writable(st)) return DosError::AccessDenied;
  if (unlink(location.hostPath.c_str()) != 0) return FromErrno(errno);
  return DosError::None;
}

int Dos::Rename(const std::string& from, const std::string& to) {
  if (DeviceOf(from) != Device::None || DeviceOf(to) != Device::None) return DosError::AccessDenied;
  Location source;
  Location target;
  if (int e = ParsePath(from, false, source)) return e;
  if (int e = ParsePath(to, false, target))
    return e == DosError::FileNotFound ? DosError::AccessDenied : e;
  // Compared before anything is looked up, so a rename to another drive fails the same way whether
  // or not the files exist.
  if (source.drive != target.drive) return DosError::NotSameDevice;
  if (int e = Resolve(source)) return e;
  if (source.Fixed() || target.Fixed()) return DosError::AccessDenied;
  int e = Resolve(target);
  if (e == DosError::None) {
    // A name that differs only in form may lead to the entry being renamed. The same device and
    // inode is then a success with nothing done; another entry is never replaced.
    struct stat a {};
    struct stat b {};
    if (lstat(source.hostPath.c_str(), &a) == 0 && lstat(target.hostPath.c_str(), &b) == 0 &&
        a.st_dev == b.st_dev && a.st_ino == b.st_ino)
      return DosError::None;  // the same entry by another of its names
    return DosError::AccessDenied;
  }
  if (e != DosError::FileNotFound) return e;
  // RENAME_NOREPLACE lets the kernel refuse an existing target in the same step, so a file created
  // after Resolve is not overwritten.
  if (renameat2(AT_FDCWD, source.hostPath.c_str(), AT_FDCWD, target.hostPath.c_str(),
                RENAME_NOREPLACE) == 0)
    return DosError::None;
  if (errno == EINVAL || errno == ENOSYS) {  // the file system cannot refuse to replace
    struct stat st {};
    // Without that flag, looking once more just before the rename is the nearest substitute.
    if (lstat(target.hostPath.c_str(), &st) == 0) return DosError::AccessDenied;
    if (rename(source.hostPath.c_str(), target.hostPath.c_str()) == 0) return DosError::None;
  }
  // errno is from the last rename tried, plain or not. Only EXDEV, different host file systems,
  // goes on to the copy.
  if (errno != EXDEV) return FromErrno(errno);
  // Within one drive but across host file systems (C:\TAVIRO may lie elsewhere): a file is
  // copied and the original removed, as a move does; a directory cannot be.
  struct stat st {};
  if (lstat(source.hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return DosError::NotSameDevice;
  if (int c = CopyFile(from, to)) return c;
  // The original goes only after CopyFile has succeeded, so a failed move leaves it in place.
  if (unlink(source.hostPath.c_str()) != 0) return FromErrno(errno);
  return DosError::None;
}

int Dos::MakeDirectory(const std::string& path) {
  if (DeviceOf(path) != Device::None) return DosError::AccessDenied;
  Location location;
  int e = ResolvePath(path, location);
  if (e == DosError::None) return DosError::AccessDenied;  // it is there already
  // Only the last name may be missing. PathNotFound means the directory above is not there, and it
  // is not created.
  if (e != DosError::FileNotFound) return e;
  if (mkdir(location.hostPath.c_str(), 0777) != 0) {
    // Saved once, because several tests follow. What is neither a refusal nor a missing path
    // becomes CannotMakeDirectory.
    int error = errno;
    if (error == EEXIST || error == EACCES || error == EPERM || error == EROFS)
      return DosError::AccessDenied;
    return error == ENOENT || error == ENOTDIR ? DosError::PathNotFound
                                               : DosError::CannotMakeDirectory;
  }
  return DosError::None;
}

int Dos::RemoveDirectory(const std::string& path) {
  if (DeviceOf(path) != Device::None) return DosError::PathNotFound;
  Location location;
  int e = ResolvePath(path, location);
  if (e == DosError::FileNotFound) return DosError::PathNotFound;
  if (e) return e;
  if (location.Fixed()) return DosError::AccessDenied;
  // The program's place on that drive must stay valid, even if another drive is current. The name
  // lists are compared, not the host directories.
  if (location.components == currentDirs_[location.drive - 'A'])
    return DosError::RemoveCurrentDirectory;
  struct stat linkStat {};
  struct stat st {};
  if (lstat(location.hostPath.c_str(), &linkStat) != 0)
    return FromErrno(errno, DosError::PathNotFound);
  if (stat(location.hostPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return DosError::PathNotFound;
  // Removing a linked directory removes the link; the target and its contents stay.
  if (S_ISLNK(linkStat.st_mode)) {
    if (unlink(location.hostPath.c_str()) != 0) return FromErrno(errno);
    return DosError::None;
  }
  // rmdir refuses a directory that is not empty, and FromErrno turns that into AccessDenied.
  if (rmdir(location.hostPath.c_str()) != 0) return FromErrno(errno, DosError::PathNotFound);
  return DosError::None;
}

// There are three ways through: from a device into a file or device, from a file to a device, and
// from file to file. The last keeps date and holes and goes around the handle table; the other two
// write through a DOS handle.
int Dos::CopyFile(const std::string& from, const std::string& to) {
  Device sourceDevice = DeviceOf(from);
  Device targetDevice = DeviceOf(to);
  if (sourceDevice == Device::Prn) return DosError::AccessDenied;
  if (sourceDevice != Device::None) {
    // NUL gives nothing; CON gives what the console input gives up to end of file or Ctrl-Z.
    std::string content;
    if (sourceDevice == Device::Con && consoleInput_) {
      char buffer[4096];
      while (std::size_t got = consoleInput_(buffer, sizeof buffer)) {
        std::string_view piece(buffer, got);
        // Only the text before the Ctrl-Z counts: "AB", Ctrl-Z, "CD" copies "AB", and the rest of
        // that piece is dropped. Without one, npos makes substr take the whole piece.
        auto eof = piece.find('\x1a');
        content.append(piece.substr(0, eof));
        if (eof != std::string_view::npos) break;
      }
    }
    int handle = -1;
    // The target is created after the input is complete, so an existing file is not emptied while
    // keys are still being typed. Create also accepts a device as the target.
    if (int e = Create(to, DosAttr::Archive, handle)) return e;
    std::size_t written = 0;
    int result = Write(handle, content.data(), content.size(), written);
    int closed = Close(handle);
    return result ? result : closed;
  }

  Location source;
  if (int e = ResolvePath(from, source)) return e;
  int in = open(source.hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return FromErrno(errno);
  struct stat st {};
  if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(in);
    return DosError::AccessDenied;
  }
  if (targetDevice != Device::None) {
    int handle = -1;
    // If no handle is free, `result` is already an error and `handle` stays -1, so the loop and
    // the Close below are both skipped.
    int result = AddHandle({targetDevice, -1}, handle);
    std::vector<char> buffer(1 << 16);
    while (result == DosError::None) {
      ssize_t n = read(in, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) result = FromErrno(errno);
      if (n <= 0) break;
      std::size_t written = 0;
      result = Write(handle, buffer.data(), static_cast<std::size_t>(n), written);
    }
    close(in);
    if (handle >= 0) {
      int closed = Close(handle);  // a copy to PRN is one print job
      if (!result) result = closed;
    }
    return result;
  }

  Location target;
  int e = ResolvePath(to, target);
  if (e && e != DosError::FileNotFound) {
    close(in);
    return e;
  }
  if (target.Root()) {
    close(in);
    return DosError::AccessDenied;
  }
  int flags = O_WRONLY | O_CLOEXEC;
  if (target.exists) {
    struct stat existing {};
    // This must come before the open with O_TRUNC, which would empty the source if both names lead
    // to the same file. Device and inode are compared, so links are caught as well.
    if (stat(target.hostPath.c_str(), &existing) == 0 &&
        (S_ISDIR(existing.st_mode) || !Writable(existing) ||
         (existing.st_dev == st.st_dev && existing.st_ino == st.st_ino))) {
      close(in);
      return DosError::AccessDenied;  // a directory, read-only, or the file itself
    }
    flags |= O_TRUNC;
  } else {
    // A file that another process creates in the meantime makes the open fail and is not
    // overwritten.
    flags |= O_CREAT | O_EXCL;
  }
  int out = open(target.hostPath.c_str(), flags, 0666);
  if (out < 0) {
    close(in);
    return FromErrno(errno);
  }
  int error = CopyContent(in, out, st);
  if (!error) {
    // The copy keeps the original's date, as DOS's COPY does.
    timespec times[2] = {st.st_atim, st.st_mtim};
    if (futimens(out, times) != 0) error = errno;
  }
  // Some file systems report a failed write only at close, so this result counts too, unless an
  // earlier error is already known.
  if (close(out) != 0 && !error) error = errno;
  close(in);
  if (error) {
    // A copy that failed leaves no half a file behind.
    unlink(target.hostPath.c_str());
    return FromErrno(error);
  }
  return DosError::None;
}

// Replaces a file as a whole: the content goes to a temporary file that is then renamed over the
// old one. A reader sees either the old or the new content, never a mixture, and a failure before
// the rename leaves the old file as it was.
int Dos::WriteStore(const std::string& path, std::string_view content) {
  if (DeviceOf(path) != Device::None) return DosError::AccessDenied;
  Location location;
  int e = ResolvePath(path, location);
  if (e && e != DosError::FileNotFound) return e;
  if (location.Root()) return DosError::AccessDenied;
  std::string finalPath = location.hostPath;
  struct stat existing {};
  bool exists = location.exists && stat(finalPath.c_str(), &existing) == 0;
  if (exists) {
    if (S_ISDIR(existing.st_mode) || !Writable(existing)) return DosError::AccessDenied;
    // A store reached through a link is replaced where the link points, and the link stays.
    if (char* real = realpath(finalPath.c_str(), nullptr)) {
      finalPath = real;
      std::free(real);
    }
  }
  // The temporary file must be in the same directory as the target, since rename does not work
  // across file systems.
  std::string dir = ParentOf(finalPath);
  std::string leaf = finalPath.substr(finalPath.rfind('/') + 1);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // The process number keeps running programs apart and the attempt number steps over leftovers:
    // DATA.TXT in process 1234 gives ".DATA.TXT.1234-0.new" first. An error other than an existing
    // name ends the search at once.
    temp = Join(
        dir, "." + leaf + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".new");
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return FromErrno(errno, DosError::PathNotFound);
  }
  if (fd < 0) return DosError::AccessDenied;
  int error = 0;
  // The rename puts a new inode in place, so permissions and stored DOS attributes must be carried
  // over or they would be lost. The attribute value is copied as raw bytes, without decoding.
  if (exists) {
    if (fchmod(fd, existing.st_mode & 07777) != 0) error = errno;
    char value[16];
    ssize_t n = getxattr(finalPath.c_str(), AttributeName, value, sizeof value);
    if (n > 0) fsetxattr(fd, AttributeName, value, static_cast<std::size_t>(n), 0);
  }
  if (!error) WriteAll(fd, content.data(), content.size(), error);
  // The content must reach the disk before the rename does. In the other order a crash could leave
  // the final name on an incomplete file.
  if (!error && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (!error && rename(temp.c_str(), finalPath.c_str()) != 0) error = errno;
  if (error) {
    unlink(temp.c_str());
    return FromErrno(error);
  }
  // The rename itself is made durable too.
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    // The result is ignored, since the new content is already in place under its name.
    fsync(dirFd);
    close(dirFd);
  }
  return DosError::None;
}

int Dos::ToHostPath(const std::string& dosPath, std::string& hostPath) {
  if (DeviceOf(dosPath) != Device::None) return DosError::AccessDenied;
  Location location;
  int e = ResolvePath(dosPath, location);
  // With FileNotFound the path is filled in as well: it is the name a creation would use. Callers
  // must look at the code to know whether the file exists.
  if (e == DosError::None || e == DosError::FileNotFound) hostPath = location.hostPath;
  return e;
}

// ---------------------------------------------------------------------------------------------
// Environment and state

std::optional<std::string> Dos::GetEnv(std::string_view name) const {
  std::string upper = Cp437UpperString(name);
  for (const auto& [key, value] : env_)
    if (key == upper) return value;
  return std::nullopt;
}

void Dos::SetEnv(std::string_view name, std::string_view value) {
  std::string upper = Cp437UpperString(name);
  auto it =
      std::find_if(env_.begin(), env_.end(), [&](const auto& kv) { return kv.first == upper; });
  // Setting an empty value removes the variable, as SET NAME= does. A changed variable keeps its
  // place in the list and a new one goes to the end.
  if (value.empty()) {
    if (it != env_.end()) env_.erase(it);
  } else if (it != env_.end()) {
    it->second = value;
  } else {
    env_.emplace_back(upper, value);
  }
}

// The text form, one item a line:
//   TAVIRO-DOS 1
//   drive C
//   dir C \DIR\SUB
//   env PATH=C:\TAVIRO
// Bytes below 0x20, 0x7F and "%" are written as %XX.
std::string Dos::SaveState() const {
  std::string out = "TAVIRO-DOS 1\ndrive ";
  out += currentDrive_;
  out += '\n';
  for (int i = 0; i < 26; ++i) {
    // Drives at their root are left out, and RestoreState starts with all lists empty, so a
    // missing line means the root.
    if (currentDirs_[i].empty()) continue;
    std::string path;
    for (const auto& c : currentDirs_[i])
      path += "\\" + c;
    out += "dir " + std::string(1, static_cast<char>('A' + i)) + " " + Escape(path) + "\n";
  }
  for (const auto& [name, value] : env_)
    out += "env " + Escape(name) + "=" + Escape(value) + "\n";
  return out;
}

// Everything is read into local variables first, and the state is replaced only when the whole
// text is valid. A false result therefore leaves drive, directories and environment unchanged.
bool Dos::RestoreState(std::string_view text) {
  char drive = 0;
  std::vector<std::vector<std::string>> dirs(26);
  std::vector<std::pair<std::string, std::string>> env;
  bool header = false;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty()) continue;
    if (!header) {
      // The first line that is not empty must be this one, so text in another form is refused
      // before any of it is used.
      if (line != "TAVIRO-DOS 1") return false;
      header = true;
    } else if (line.starts_with("drive ") && line.size() == 7) {
      drive = static_cast<char>(std::toupper(static_cast<unsigned char>(line[6])));
    } else if (line.starts_with("dir ") && line.size() >= 6 && line[5] == ' ') {
      char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(line[4])));
      auto path = Unescape(line.substr(6));
      if (letter < 'A' || letter > 'Z' || !path) return false;
      std::string_view rest = *path;
      std::vector<std::string> components;
      while (!rest.empty()) {
        auto sep = rest.find('\\');
        // Each saved name is preceded by a backslash, so the first piece of "\DIR\SUB" is empty
        // and is skipped, leaving DIR and SUB.
        if (sep != 0) components.emplace_back(rest.substr(0, sep));
        rest = sep == std::string_view::npos ? std::string_view{} : rest.substr(sep + 1);
      }
      dirs[letter - 'A'] = std::move(components);
    } else if (line.starts_with("env ")) {
      // Split at the first equals sign, so a value may contain more of them: "env A=B=C" sets A to
      // "B=C".
      auto eq = line.find('=');
      if (eq == std::string_view::npos) return false;
      auto name = Unescape(line.substr(4, eq - 4));
      auto value = Unescape(line.substr(eq + 1));
      if (!name || !value) return false;
      env.emplace_back(*name, *value);
    } else {
      return false;
    }
  }
  // The drive line is required; directory and environment lines may be missing.
  if (!header || drive < 'A' || drive > 'Z') return false;
  currentDirs_ = std::move(dirs);
  env_ = std::move(env);
  // If the saved drive is no longer ready, the drive current until now stays, and the call still
  // succeeds.
  if (DriveStatus(drive) == DosError::None) currentDrive_ = drive;
  // A directory that went away meanwhile leaves its drive at the root.
  for (int i = 0; i < 26; ++i) {
    if (currentDirs_[i].empty()) continue;
    Location location;
    location.drive = static_cast<char>('A' + i);
    location.components = currentDirs_[i];
    struct stat st {};
    if (DriveStatus(location.drive) || Resolve(location) ||
        stat(location.hostPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      currentDirs_[i].clear();
  }
  return true;
}

}  // namespace machine
