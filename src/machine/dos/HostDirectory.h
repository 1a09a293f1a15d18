#pragma once
// A host directory as DOS sees it: every entry with its DOS name, collisions settled so that
// the older file keeps the name, and a small cache of directories read lately, so that a
// path through a large directory resolves without reading the directory again.

#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

struct HostEntry {
  std::string hostName;
  std::string dosName;
  unsigned char type = DT_UNKNOWN;  // the d_type readdir gave
};

// The entries of one directory sorted by DOS name, with unique DOS names.
struct HostListing {
  std::vector<HostEntry> entries;
  // The entry whose DOS name is `dosName` (upper case), or nullptr.
  const HostEntry* Find(std::string_view dosName) const;
};

// Names the entries of the directory open on `dirFd` ("." and ".." left out). The DOS name
// `reserved`, when not empty, is never given to a host entry (the joined program directory
// holds it in C's root); an entry that wants it gets an alias. Returns 0 or an errno value.
int ReadHostDirectory(int dirFd, std::string_view reserved, HostListing& listing);

class DirectoryCache {
 public:
  static constexpr std::size_t Capacity = 8;

  // The listing of the directory open on `dirFd`: the cached one when the directory cannot
  // have changed since it was read, else read afresh. nullptr with an errno value in `error`.
  std::shared_ptr<const HostListing> Listing(int dirFd, std::string_view reserved, int& error);
  void Clear() { slots_.clear(); }

 private:
  struct Slot {
    dev_t device;
    ino_t inode;
    std::string reserved;
    timespec mtime;
    timespec ctime;
    bool trusted;  // the directory had not changed for a while when it was read
    std::uint64_t lastUse;
    std::shared_ptr<const HostListing> listing;
  };
  std::vector<Slot> slots_;
  std::uint64_t useCounter_ = 0;
};

}  // namespace machine
