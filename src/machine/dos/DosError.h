#pragma once
// DOS error codes and attribute bits as the DOS services return them. 0 is success; every
// other code is one of the codes DOS itself used, so the caller can map them as a DOS program
// would.

#include <cstdint>

namespace machine {

namespace DosError {
inline constexpr int None = 0;
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int InvalidHandle = 6;
inline constexpr int InvalidDrive = 15;
inline constexpr int RemoveCurrentDirectory = 16;
inline constexpr int NotSameDevice = 17;
inline constexpr int NoMoreFiles = 18;
inline constexpr int DriveNotReady = 21;
// The printer port's failures: the job could not be written or the print command failed.
inline constexpr int WriteFault = 29;
inline constexpr int DiskFull = 39;
inline constexpr int FileExists = 80;
inline constexpr int CannotMakeDirectory = 82;
}  // namespace DosError

namespace DosAttr {
inline constexpr std::uint8_t ReadOnly = 0x01;
inline constexpr std::uint8_t Hidden = 0x02;
inline constexpr std::uint8_t System = 0x04;
inline constexpr std::uint8_t Volume = 0x08;
inline constexpr std::uint8_t Directory = 0x10;
inline constexpr std::uint8_t Archive = 0x20;
// The machine's own mark for a symbolic link to a directory, set together with Directory, so
// that a walk over a tree can leave the link alone.
inline constexpr std::uint8_t Link = 0x40;
}  // namespace DosAttr

}  // namespace machine
