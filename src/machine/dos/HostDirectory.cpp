#include "machine/dos/HostDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <compare>
#include <unordered_map>
#include <unordered_set>

#include "machine/dos/DosNames.h"

namespace machine {
namespace {

// Birth time, then inode: the order in which colliding names are served.
struct Age {
  std::int64_t seconds;
  std::uint32_t nanoseconds;
  std::uint64_t inode;
  auto operator<=>(const Age&) const = default;
};

Age AgeOf(int dirFd, const std::string& name) {
  struct statx sx {};
  if (statx(dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_INO | STATX_CTIME, &sx) !=
      0)
    return {0, 0, 0};
  // Without a birth time the change time is the nearest stand-in for "older".
  const statx_timestamp& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime;
  return {t.tv_sec, t.tv_nsec, sx.stx_ino};
}

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}
bool Same(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Sorts by DOS name through packed keys. A DOS name has at most 12 bytes and none of them is
// zero, so the name's bytes in big-endian order, padded with zeros, compare exactly as the
// strings do, without touching the strings: that keeps a sort of 100,000 names in the cache.
void SortByDosName(std::vector<HostEntry>& entries) {
  struct Key {
    std::uint64_t high;
    std::uint32_t low;
    std::uint32_t index;
  };
  std::vector<Key> keys(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].dosName;
    std::uint64_t high = 0;
    std::uint32_t low = 0;
    for (std::size_t k = 0; k < 8; ++k)
      high = (high << 8) | (k < name.size() ? static_cast<std::uint8_t>(name[k]) : 0);
    for (std::size_t k = 8; k < 12; ++k)
      low = (low << 8) | (k < name.size() ? static_cast<std::uint8_t>(name[k]) : 0);
    keys[i] = {high, low, static_cast<std::uint32_t>(i)};
  }
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
  });
  std::vector<HostEntry> sorted;
  sorted.reserve(entries.size());
  for (const Key& key : keys)
    sorted.push_back(std::move(entries[key.index]));
  entries = std::move(sorted);
}

}  // namespace

const HostEntry* HostListing::Find(std::string_view dosName) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), dosName,
                             [](const HostEntry& e, std::string_view n) { return e.dosName < n; });
  return it != entries.end() && it->dosName == dosName ? &*it : nullptr;
}

int ReadHostDirectory(int dirFd, std::string_view reserved, HostListing& listing) {
  int fd = dup(dirFd);
  if (fd < 0) return errno;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    int error = errno;
    close(fd);
    return error;
  }
  rewinddir(dir);
  std::vector<HostEntry>& entries = listing.entries;
  entries.clear();
  errno = 0;
  while (dirent* d = readdir(dir)) {
    std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({std::string(name), CandidateDosName(name, 0), d->d_type});
  }
  int error = errno;
  closedir(dir);
  if (error) return error;

  // Level 0: every name asks for its own DOS name. Names alone on theirs keep it; in a group
  // the oldest keeps it and the others go on to the next level with longer codes. Level-0
  // names are settled before any alias of a later level, so an alias never takes the name a
  // file shows as itself.
  SortByDosName(entries);
  std::vector<std::size_t> pending;
  std::vector<std::string> taken;  // sorted: the names settled at level 0
  taken.reserve(entries.size());
  // Sorts a group wanting one name by age; when the name is free the oldest keeps it, the
  // others go on to the next level.
  auto settleGroup = [&](std::vector<std::size_t>& members, bool free,
                         std::vector<std::size_t>& losers) {
    if (members.size() > 1) {
      std::vector<std::pair<Age, std::size_t>> aged;
      for (std::size_t index : members)
        aged.push_back({AgeOf(dirFd, entries[index].hostName), index});
      std::sort(aged.begin(), aged.end());
      for (std::size_t k = 0; k < aged.size(); ++k)
        members[k] = aged[k].second;
    }
    for (std::size_t k = free ? 1 : 0; k < members.size(); ++k)
      losers.push_back(members[k]);
    return free;
  };
  std::vector<std::size_t> group;
  for (std::size_t i = 0; i < entries.size();) {
    std::size_t j = i + 1;
    while (j < entries.size() && entries[j].dosName == entries[i].dosName)
      ++j;
    bool free = entries[i].dosName != reserved;
    if (j == i + 1 && free) {
      taken.push_back(entries[i].dosName);
    } else {
      group.clear();
      for (std::size_t k = i; k < j; ++k)
        group.push_back(k);
      if (settleGroup(group, free, pending)) taken.push_back(entries[group.front()].dosName);
    }
    i = j;
  }

  std::unordered_set<std::string> takenLater;
  auto isTaken = [&](const std::string& name) {
    return name == reserved || std::binary_search(taken.begin(), taken.end(), name) ||
           takenLater.contains(name);
  };
  for (int level = 1; !pending.empty(); ++level) {
    std::unordered_map<std::string, std::vector<std::size_t>> groups;
    for (std::size_t index : pending)
      groups[CandidateDosName(entries[index].hostName, level)].push_back(index);
    std::vector<std::size_t> next;
    for (auto& [name, wanting] : groups) {
      if (settleGroup(wanting, !isTaken(name), next)) {
        entries[wanting.front()].dosName = name;
        takenLater.insert(name);
      }
    }
    pending = std::move(next);
  }
  if (!takenLater.empty()) SortByDosName(entries);
  return 0;
}

std::shared_ptr<const HostListing> DirectoryCache::Listing(int dirFd, std::string_view reserved,
                                                           int& error) {
  struct stat st {};
  if (fstat(dirFd, &st) != 0) {
    error = errno;
    return nullptr;
  }
  ++useCounter_;
  auto slot = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) {
    return s.device == st.st_dev && s.inode == st.st_ino && s.reserved == reserved;
  });
  if (slot != slots_.end() && slot->trusted && Same(slot->mtime, st.st_mtim) &&
      Same(slot->ctime, st.st_ctim)) {
    slot->lastUse = useCounter_;
    return slot->listing;
  }

  // A directory changed in the last moments may change again within the same timestamp
  // tick, which the modification time would not show: such a listing is used once and read
  // again next time. The margin covers the coarse clock file systems stamp with.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  timespec settled = now;
  settled.tv_nsec -= 100'000'000;
  if (settled.tv_nsec < 0) {
    settled.tv_nsec += 1'000'000'000;
    --settled.tv_sec;
  }
  auto listing = std::make_shared<HostListing>();
  error = ReadHostDirectory(dirFd, reserved, *listing);
  if (error) return nullptr;
  bool trusted = Before(st.st_mtim, settled) && Before(st.st_ctim, settled);
  if (slot == slots_.end()) {
    if (slots_.size() >= Capacity)
      slot = std::min_element(slots_.begin(), slots_.end(),
                              [](const Slot& a, const Slot& b) { return a.lastUse < b.lastUse; });
    else
      slot = slots_.insert(slots_.end(), Slot{});
  }
  *slot = Slot{st.st_dev,  st.st_ino, std::string(reserved), st.st_mtim,
               st.st_ctim, trusted,   useCounter_,           listing};
  return listing;
}

}  // namespace machine
