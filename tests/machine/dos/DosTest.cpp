/*
 * Exercises a whole Dos against real files and checks both sides: what it answers in DOS names,
 * attributes and error codes, and what is then found on the host with stat or a plain read. Each
 * fixture test lays out host files, calls MakeDos and works through paths such as C:\SUB, where C,
 * E and the joined C:\TAVIRO are separate temporary directories. The printer port and the lock on
 * the program directory are also tested alone, without a Dos.
 */
#include <sys/wait.h>
#include <sys/xattr.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "DosFixture.h"
#include "machine/Cp437.h"
#include "machine/dos/ProgramDirLock.h"

namespace machine {
namespace {

using namespace std::chrono_literals;

// The awkward host names of a real home directory.
class AwkwardTree : public DosFixture {
 protected:
  // The base SetUp must run first, since it creates the directory behind c. MakeDos comes last,
  // when the tree is complete.
  void SetUp() override {
    DosFixture::SetUp();
    std::filesystem::create_directory(c + "/realdir");
    for (const char* name :
         {"a_very_long_file_name_for_testing_it.txt", ".bashrc", "a b.txt", "x.tar.gz",
          "\xc3\xa9.txt", "bad\xff.txt", "ctl\x01.txt", "README.TXT"})
      WriteHostFile(c + "/" + name);
    // Case twins: the older keeps the name. Birth times are coarse, so wait a tick.
    WriteHostFile(c + "/Makefile", "older");
    std::this_thread::sleep_for(20ms);
    WriteHostFile(c + "/makefile", "newer");
    // Link targets are relative to the directory that holds the link, so "realdir" means the one
    // made above. "loop" points to itself and can never be resolved; "self" leads back to the
    // root, so following it would never reach a bottom.
    symlink("realdir", (c + "/linkdir").c_str());
    symlink("loop", (c + "/loop").c_str());
    symlink(".", (c + "/self").c_str());
    MakeDos();
  }

  // DOS name -> host name of every entry of C's root, reached again through ToHostPath.
  std::map<std::string, std::string> Reached() {
    // Each listed name is fed back through ToHostPath, so this checks two things at once: a listed
    // name can be opened, and no two host entries share one DOS name. Only the last part of the
    // host path is kept.
    std::map<std::string, std::string> reached;
    for (const auto& name : Names("C:\\*.*")) {
      std::string host;
      EXPECT_EQ(dos->ToHostPath("C:\\" + name, host), 0) << name;
      EXPECT_FALSE(reached.count(name)) << name << " listed twice";
      reached[name] = host.substr(host.rfind('/') + 1);
    }
    return reached;
  }
};

TEST_F(AwkwardTree, ListsEveryNameOnceAndReachesItThroughItsAlias) {
  auto reached = Reached();
  std::set<std::string> hostNames;
  for (const auto& [dosName, host] : reached) {
    // TAVIRO is the joined program directory. It lies outside C's host root, so the host listing
    // below cannot contain it.
    if (dosName == "TAVIRO") continue;
    hostNames.insert(host);
    EXPECT_LE(dosName.size(), 12u);
  }
  std::set<std::string> expected;
  for (const auto& entry : std::filesystem::directory_iterator(c))
    expected.insert(entry.path().filename().string());
  // Equal sets rule out both an entry left out of the listing and an alias that leads to some
  // other file.
  EXPECT_EQ(hostNames, expected);
  EXPECT_EQ(reached["MAKEFILE"], "Makefile");
  EXPECT_EQ(reached["README.TXT"], "README.TXT");
  EXPECT_EQ(reached["\x90.TXT"], "\xc3\xa9.txt");
  EXPECT_TRUE(reached.count("TAVIRO"));

  // The alias reaches the long name for reading too.
  std::string alias;
  // The code in an alias is not predictable here, so the alias is looked up by its host name.
  for (const auto& [dosName, host] : reached)
    if (host == "makefile") alias = dosName;
  ASSERT_EQ(alias.substr(0, 5), "MAKE~");
  std::string content;
  // Drive letter and alias are given in lower case: lookup ignores case. "newer" proves that the
  // alias reached the younger twin and not Makefile.
  EXPECT_EQ(dos->ReadFile("c:\\" + Cp437LowerString(alias), content), 0);
  EXPECT_EQ(content, "newer");
}

// A program may hold on to an alias between two listings, so a name must not depend on which other
// files are present. Host names are compared before and after three files are added and two
// removed.
TEST_F(AwkwardTree, AliasesStayWhenSiblingsComeAndGo) {
  auto before = Reached();
  WriteHostFile(c + "/another very long name.txt");
  WriteHostFile(c + "/x.tar.bz2");
  // Its host name equals the DOS name MAKEFILE exactly, yet the older Makefile must keep that
  // name; an exact match does not outrank age.
  WriteHostFile(c + "/MAKEFILE");  // a third twin, newest of all
  std::filesystem::remove(c + "/a b.txt");
  std::filesystem::remove(c + "/ctl\x01.txt");
  auto after = Reached();
  for (const auto& [dosName, host] : before) {
    if (host == "a b.txt" || host == "ctl\x01.txt") continue;
    // This check has to stop the test before after[dosName] runs: the subscript would insert a
    // missing name and so change the size compared at the end.
    ASSERT_TRUE(after.count(dosName)) << dosName;
    EXPECT_EQ(after[dosName], host) << dosName;
  }
  // Three files came and two went, so one more name than before.
  EXPECT_EQ(after.size(), before.size() + 1);
}

TEST_F(AwkwardTree, MarksDotNamesHiddenAndLinksToDirectories) {
  std::map<std::string, std::uint8_t> attributes;
  for (const auto& r : FindAll("C:\\*.*"))
    attributes[r.name] = r.attribute;
  // A name missing from the listing would read as 0 here, which none of these expected values is,
  // so the check also proves that the entry was listed.
  EXPECT_EQ(attributes["LINKDIR"], DosAttr::Directory | DosAttr::Link);
  EXPECT_EQ(attributes["SELF"], DosAttr::Directory | DosAttr::Link);
  EXPECT_EQ(attributes["REALDIR"], DosAttr::Directory);
  EXPECT_EQ(attributes["LOOP"], DosAttr::Archive);  // a link loop is listed as the link
  std::string bashrc;
  for (const auto& [name, attr] : attributes)
    if (name.starts_with("BASH~")) bashrc = name;
  EXPECT_EQ(attributes[bashrc], DosAttr::Hidden | DosAttr::Archive);
  // Without the hidden bit in the mask the dot-name is not found, nor are directories.
  auto plain = Names("C:\\*.*", 0);
  // The mask adds hidden entries and directories to a search; ordinary files such as README.TXT
  // are found even with mask 0.
  EXPECT_EQ(std::count(plain.begin(), plain.end(), bashrc), 0);
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "REALDIR"), 0);
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "README.TXT"), 1);

  // RD of the link removes the link, not the target's files.
  WriteHostFile(c + "/realdir/keep.txt");
  EXPECT_EQ(dos->RemoveDirectory("C:\\LINKDIR"), 0);
  // symlink_status looks at the link itself. A plain exists would follow it and could not tell a
  // removed link from a dangling one.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(c + "/linkdir")));
  EXPECT_TRUE(std::filesystem::exists(c + "/realdir/keep.txt"));
}

TEST_F(DosFixture, SearchesFollowTheAttributeMaskAndOrderByName) {
  std::filesystem::create_directories(c + "/sub/inner");
  // b.txt is made before a.txt so that creation order differs from the name order expected below.
  WriteHostFile(c + "/sub/b.txt");
  WriteHostFile(c + "/sub/a.txt");
  WriteHostFile(c + "/sub/c.doc");
  MakeDos();
  // The dot entries come first, then files and directories mixed in one order by name: INNER
  // follows C.DOC.
  EXPECT_EQ(Names("C:\\SUB\\*.*"),
            (std::vector<std::string>{".", "..", "A.TXT", "B.TXT", "C.DOC", "INNER"}));
  EXPECT_EQ(Names("C:\\SUB\\*.*", 0), (std::vector<std::string>{"A.TXT", "B.TXT", "C.DOC"}));
  EXPECT_EQ(Names("C:\\SUB\\*.TXT"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_EQ(Names("C:\\SUB\\INNER", DosAttr::Directory), (std::vector<std::string>{"INNER"}));

  // Nested searches keep their own places.
  FindState outer;
  FindResult r;
  std::vector<std::string> seen;
  for (int err = dos->FindFirst("C:\\SUB\\*.TXT", 0, outer, r); err == 0;
       err = dos->FindNext(outer, r)) {
    seen.push_back(r.name);
    FindState inner;
    FindResult i;
    ASSERT_EQ(dos->FindFirst("C:\\SUB\\*.*", 0x10, inner, i), 0);
    while (dos->FindNext(inner, i) == 0) {
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"A.TXT", "B.TXT"}));
  // Asking again after the end gives the same answer as the call that ended the loop.
  EXPECT_EQ(dos->FindNext(outer, r), DosError::NoMoreFiles);

  FindState state;
  // A first search without a match says FileNotFound, not the NoMoreFiles of a later step; a
  // missing directory on the way is PathNotFound.
  EXPECT_EQ(dos->FindFirst("C:\\SUB\\*.XYZ", 0x3F, state, r), DosError::FileNotFound);
  EXPECT_EQ(dos->FindFirst("C:\\NOPE\\*.*", 0x3F, state, r), DosError::PathNotFound);
}

TEST_F(DosFixture, RootsListTheJoinedProgramDirectoryAndTheVolumeLabel) {
  std::filesystem::create_directory(c + "/taviro");  // shadowed by the join: gets an alias
  WriteHostFile(prog + "/help.txt", "help");
  MakeDos();
  auto root = Names("C:\\*.*");
  EXPECT_EQ(std::count(root.begin(), root.end(), "TAVIRO"), 1);
  // A root has no dot entries, unlike the TAVIRO directory listed below.
  EXPECT_EQ(std::count(root.begin(), root.end(), "."), 0);
  // The two entries are the joined TAVIRO and the host's own taviro directory under its alias.
  EXPECT_EQ(root.size(), 2u);
  EXPECT_EQ(Names("C:\\TAVIRO\\*.*"), (std::vector<std::string>{".", "..", "HELP.TXT"}));
  std::string content;
  EXPECT_EQ(dos->ReadFile("C:\\TAVIRO\\HELP.TXT", content), 0);
  EXPECT_EQ(content, "help");

  auto label = FindAll("E:\\*.*", DosAttr::Volume);
  ASSERT_EQ(label.size(), 1u);
  // A label is cut like a file name after eight characters: "BACKUP D" and "ISK", with a dot
  // between. The blank counts as one of the eight.
  EXPECT_EQ(label[0].name, "BACKUP D.ISK");
  EXPECT_EQ(label[0].attribute, DosAttr::Volume);
  // The pattern applies to the label too, and X does not match B.
  EXPECT_TRUE(FindAll("E:\\X*.*", DosAttr::Volume).empty());
  EXPECT_TRUE(FindAll("C:\\*.*", DosAttr::Volume).empty());  // C has no label
  std::uint8_t media = 0;
  EXPECT_EQ(dos->GetMediaByte('E', media), 0);
  // 0xF0 is the DOS media byte for a removable disk, as E is configured; 0xF8 below is the one for
  // a fixed disk.
  EXPECT_EQ(media, 0xF0);
  EXPECT_EQ(dos->GetMediaByte('C', media), 0);
  EXPECT_EQ(media, 0xF8);
}

TEST_F(DosFixture, AttributesRoundTripThroughTheExtendedAttribute) {
  WriteHostFile(c + "/f.txt");
  // A probe, because some file systems for temporary files take no user attributes, and then the
  // round trip could not work.
  if (setxattr((c + "/f.txt").c_str(), "user.probe", "1", 1, 0) != 0)
    GTEST_SKIP() << "no user extended attributes here";
  MakeDos();
  std::uint8_t a = 0;
  EXPECT_EQ(dos->GetAttributes("C:\\F.TXT", a), 0);
  EXPECT_EQ(a, DosAttr::Archive);
  // The values turn read-only on and off in turn, so some calls start from a file without owner
  // write permission. 0x00 shows that even the archive bit can be cleared, which was reported
  // above before anything had been set.
  for (std::uint8_t want : {0x07, 0x21, 0x00, 0x04, 0x23, 0x20}) {
    EXPECT_EQ(dos->SetAttributes("C:\\F.TXT", want), 0) << int(want);
    EXPECT_EQ(dos->GetAttributes("C:\\F.TXT", a), 0);
    EXPECT_EQ(a, want);
    struct stat st {};
    stat((c + "/f.txt").c_str(), &st);
    // Read-only is also mirrored in the host's owner write bit, so host programs see it as well.
    EXPECT_EQ((st.st_mode & S_IWUSR) == 0, (want & DosAttr::ReadOnly) != 0) << int(want);
  }
  // The directory bit describes what an entry is, so it cannot be given to a file.
  EXPECT_EQ(dos->SetAttributes("C:\\F.TXT", DosAttr::Directory), DosError::AccessDenied);
  // A search reads the same attribute.
  EXPECT_EQ(dos->SetAttributes("C:\\F.TXT", DosAttr::Hidden | DosAttr::System), 0);
  EXPECT_TRUE(FindAll("C:\\F.TXT", 0).empty());
  auto found = FindAll("C:\\F.TXT", DosAttr::Hidden | DosAttr::System);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].attribute, DosAttr::Hidden | DosAttr::System);
}

TEST_F(DosFixture, WithoutExtendedAttributesOnlyWhatIsReportedCanBeSet) {
  WriteHostFile(c + "/f.txt");
  std::filesystem::create_directory(c + "/dir");
  MakeDos(false);
  // Without stored attributes, a file reports archive plus read-only from its mode. A request for
  // exactly that succeeds; hidden cannot be kept for f.txt, and 0 would have to drop the archive
  // bit, so both are refused rather than silently lost.
  std::uint8_t a = 0;
  EXPECT_EQ(dos->SetAttributes("C:\\F.TXT", DosAttr::Archive), 0);
  EXPECT_EQ(dos->SetAttributes("C:\\F.TXT", DosAttr::Archive | DosAttr::ReadOnly), 0);
  EXPECT_EQ(dos->GetAttributes("C:\\F.TXT", a), 0);
  EXPECT_EQ(a, DosAttr::Archive | DosAttr::ReadOnly);
  EXPECT_EQ(dos->SetAttributes("C:\\F.TXT", DosAttr::Archive | DosAttr::Hidden),
            DosError::AccessDenied);
  EXPECT_EQ(dos->SetAttributes("C:\\F.TXT", 0), DosError::AccessDenied);
  // Directories are never read-only.
  EXPECT_EQ(dos->SetAttributes("C:\\DIR", DosAttr::ReadOnly), 0);
  EXPECT_EQ(dos->GetAttributes("C:\\DIR", a), 0);
  EXPECT_EQ(a, DosAttr::Directory);
}

// Runs `check` where permissions hold: as an unprivileged user when the tests run as root.
int AsUnprivileged(const std::function<int()>& check) {
  // Root passes permission checks on the host, so a directory with mode 0 would still open for it.
  if (geteuid() != 0) return check();
  // The child has its own copy of the Dos, so whatever check changes there does not reach the
  // parent. The result travels back as an exit status of eight bits: check must return 0 to 249,
  // as 250 means the user could not be changed and 251 that the child did not exit normally.
  pid_t pid = fork();
  if (pid == 0) {
    // The group goes first: once the user id is given up, the process may no longer change its
    // group.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(250);
    // _exit skips the exit handlers and does not flush output buffers copied from the parent,
    // which would print their text twice.
    _exit(check());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 251;
}

TEST_F(DosFixture, ErrorsCarryTheirDosCodes) {
  std::filesystem::create_directory(c + "/locked");
  WriteHostFile(c + "/locked/inside.txt");
  // mkdtemp made this directory for its owner only; another user needs to pass through it to get
  // to C at all.
  chmod(temp.Path().c_str(), 0755);
  chmod(c.c_str(), 0777);
  // Locked only now, after inside.txt has been written into it.
  chmod((c + "/locked").c_str(), 0);
  WriteHostFile(c + "/ro.txt");
  chmod((c + "/ro.txt").c_str(), 0444);
  WriteHostFile(e + "/other.txt");
  MakeDos();

  EXPECT_EQ(AsUnprivileged([&] {
              FindState state;
              FindResult r;
              return dos->FindFirst("C:\\LOCKED\\*.*", 0x3F, state, r);
            }),
            DosError::AccessDenied);

  FindState state;
  FindResult r;
  EXPECT_EQ(dos->DriveCount(), 5);
  // D lies within the five drives but has no root, so it is not ready. F and Q lie beyond the last
  // drive, so they are invalid.
  EXPECT_EQ(dos->SelectDrive('D'), DosError::DriveNotReady);
  EXPECT_EQ(dos->FindFirst("D:\\*.*", 0x3F, state, r), DosError::DriveNotReady);
  std::uint8_t media = 0;
  EXPECT_EQ(dos->GetMediaByte('D', media), DosError::DriveNotReady);
  EXPECT_EQ(dos->SelectDrive('F'), DosError::InvalidDrive);
  EXPECT_EQ(dos->ChangeDirectory("Q:\\"), DosError::InvalidDrive);
  // The failed selections above leave the current drive alone.
  EXPECT_EQ(dos->CurrentDrive(), 'C');

  int handle = -1;
  // These calls run in the test's own process, as root too, where the kernel alone would let a
  // 0444 file be written. Deleting depends on the directory's mode on the host, so that refusal
  // must also come from the file's own mode.
  EXPECT_EQ(dos->Open("C:\\RO.TXT", OpenMode::Write, handle), DosError::AccessDenied);
  EXPECT_EQ(dos->Create("C:\\RO.TXT", 0x20, handle), DosError::AccessDenied);
  EXPECT_EQ(dos->Delete("C:\\RO.TXT"), DosError::AccessDenied);
  EXPECT_EQ(dos->Open("C:\\RO.TXT", OpenMode::Read, handle), 0);
  EXPECT_EQ(dos->Close(handle), 0);
  EXPECT_EQ(dos->Open("C:\\MISSING.TXT", OpenMode::Read, handle), DosError::FileNotFound);
  EXPECT_EQ(dos->Open("C:\\NODIR\\MISSING.TXT", OpenMode::Read, handle), DosError::PathNotFound);
  EXPECT_EQ(dos->CreateNew("C:\\RO.TXT", 0x20, handle), DosError::FileExists);

  EXPECT_EQ(dos->Rename("E:\\OTHER.TXT", "C:\\OTHER.TXT"), DosError::NotSameDevice);
  // The target exists, and a rename does not replace it.
  EXPECT_EQ(dos->Rename("C:\\RO.TXT", "C:\\LOCKED"), DosError::AccessDenied);

  // No path leads above a drive's root.
  EXPECT_EQ(dos->ChangeDirectory("C:\\..\\..\\.."), 0);
  std::string cwd;
  EXPECT_EQ(dos->GetCurrentDirectory('C', cwd), 0);
  EXPECT_EQ(cwd, "C:\\");
  std::string host;
  // ".." at the root stays at the root, so this is C:\E\OTHER.TXT, and C has no directory E.
  // Resolved on the host, the path would have reached the real file on drive E.
  EXPECT_EQ(dos->ToHostPath("C:\\..\\..\\E\\OTHER.TXT", host), DosError::PathNotFound);
  EXPECT_EQ(dos->ToHostPath("C:\\..\\RO.TXT", host), 0);
  EXPECT_EQ(host, c + "/ro.txt");

  EXPECT_EQ(dos->MakeDirectory("C:\\NEW"), 0);
  EXPECT_EQ(dos->MakeDirectory("C:\\NEW"), DosError::AccessDenied);
  EXPECT_EQ(dos->ChangeDirectory("C:\\NEW"), 0);
  // The current directory cannot be removed; one step up, the same call succeeds.
  EXPECT_EQ(dos->RemoveDirectory("C:\\NEW"), DosError::RemoveCurrentDirectory);
  EXPECT_EQ(dos->ChangeDirectory(".."), 0);
  EXPECT_EQ(dos->RemoveDirectory("C:\\NEW"), 0);
  // The joined program directory appears in C's root but cannot be removed through it.
  EXPECT_EQ(dos->RemoveDirectory("C:\\TAVIRO"), DosError::AccessDenied);

  std::vector<int> handles;
  int err = 0;
  // Opens without closing until the handle limit stops the loop; its size is not pinned, only the
  // error that marks it.
  while ((err = dos->Open("C:\\RO.TXT", OpenMode::Read, handle)) == 0)
    handles.push_back(handle);
  EXPECT_EQ(err, DosError::TooManyOpenFiles);
  for (int h : handles)
    dos->Close(h);
}

TEST_F(DosFixture, FilesAreCreatedInLowerCaseAndRenamedWithinADrive) {
  MakeDos();
  int handle = -1;
  ASSERT_EQ(dos->Create("C:\\REPORT.TXT", DosAttr::Archive, handle), 0);
  std::size_t n = 0;
  EXPECT_EQ(dos->Write(handle, "hello", 5, n), 0);
  std::uint64_t pos = 0;
  EXPECT_EQ(dos->Seek(handle, 1, SeekFrom::Start, pos), 0);
  char buf[8] = {};
  // Eight bytes are asked for and four remain after position 1, so the read is short but still a
  // success.
  EXPECT_EQ(dos->Read(handle, buf, sizeof buf, n), 0);
  EXPECT_EQ(std::string(buf, n), "ello");
  EXPECT_EQ(dos->Close(handle), 0);
  // A closed handle is not accepted a second time.
  EXPECT_EQ(dos->Close(handle), DosError::InvalidHandle);
  EXPECT_EQ(ReadHostFile(c + "/report.txt"), "hello");
  EXPECT_EQ(dos->AppendFile("C:\\report.txt", " world"), 0);
  EXPECT_EQ(ReadHostFile(c + "/report.txt"), "hello world");

  EXPECT_EQ(dos->MakeDirectory("C:\\ARCHIVE"), 0);
  EXPECT_EQ(dos->Rename("C:\\REPORT.TXT", "C:\\ARCHIVE\\OLD.TXT"), 0);
  EXPECT_TRUE(std::filesystem::exists(c + "/archive/old.txt"));
  WriteHostFile(c + "/taken.txt");
  // The existing TAKEN.TXT is not overwritten, and OLD.TXT keeps its place for the delete that
  // follows.
  EXPECT_EQ(dos->Rename("C:\\ARCHIVE\\OLD.TXT", "C:\\TAKEN.TXT"), DosError::AccessDenied);
  EXPECT_EQ(dos->Delete("C:\\ARCHIVE\\OLD.TXT"), 0);
  EXPECT_EQ(dos->Delete("C:\\ARCHIVE\\OLD.TXT"), DosError::FileNotFound);
  EXPECT_EQ(dos->Delete("C:\\ARCHIVE"), DosError::AccessDenied);
}

TEST_F(DosFixture, CopyKeepsTheDateAndASparseFileKeepsItsSize) {
  // 5 << 30 is 5368709120, more than 32 bits hold, so a size cut to 32 bits anywhere on the way
  // would show up.
  constexpr std::uint64_t FiveGigabytes = 5ull << 30;
  int fd = open((c + "/big.img").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "head", 4, 0), 4);
  // Writing at the far end leaves a hole between head and tail that takes up almost no disk space.
  ASSERT_EQ(pwrite(fd, "tail", 4, FiveGigabytes - 4), 4);
  close(fd);
  // Set after the last write, which would have moved the modification time again.
  timeval times[2] = {{1600000000, 0}, {1600000000, 0}};
  utimes((c + "/big.img").c_str(), times);
  MakeDos();

  FindResult info;
  ASSERT_EQ(dos->GetFileInfo("C:\\BIG.IMG", info), 0);
  EXPECT_EQ(info.size, FiveGigabytes);
  EXPECT_EQ(FindAll("C:\\BIG.*")[0].size, FiveGigabytes);

  ASSERT_EQ(dos->CopyFile("C:\\BIG.IMG", "E:\\COPY.IMG"), 0);
  FindResult copy;
  ASSERT_EQ(dos->GetFileInfo("E:\\COPY.IMG", copy), 0);
  EXPECT_EQ(copy.size, FiveGigabytes);
  EXPECT_EQ(copy.date, info.date);
  EXPECT_EQ(copy.time, info.time);
  struct stat st {};
  stat((e + "/copy.img").c_str(), &st);
  // st_blocks counts units of 512 bytes whatever the block size of the file system. The limit of 1
  // GiB is loose, but a copy that wrote out the zeros would need five times that.
  EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, 1ull << 30);  // holes kept
  fd = open((e + "/copy.img").c_str(), O_RDONLY);
  char tail[4];
  ASSERT_EQ(pread(fd, tail, 4, FiveGigabytes - 4), 4);
  close(fd);
  EXPECT_EQ(std::string(tail, 4), "tail");

  // Source and target are the same file, which is refused and not copied over itself.
  EXPECT_EQ(dos->CopyFile("C:\\BIG.IMG", "C:\\BIG.IMG"), DosError::AccessDenied);
  EXPECT_EQ(dos->CopyFile("C:\\NONE.IMG", "E:\\NONE.IMG"), DosError::FileNotFound);
  FreeSpace space;
  ASSERT_EQ(dos->GetFreeSpace('C', space), 0);
  // The first factor is widened, so the whole product is computed in 64 bits. Free space is
  // rounded down to whole clusters: the product may fall short of freeBytes by up to one cluster
  // but never exceed it.
  std::uint64_t product =
      std::uint64_t{space.sectorsPerCluster} * space.freeClusters * space.bytesPerSector;
  EXPECT_LE(product, space.freeBytes);
  EXPECT_GE(product,
            space.freeBytes - std::uint64_t{space.sectorsPerCluster} * space.bytesPerSector);
}

TEST_F(DosFixture, StoresAreReplacedWholeBesideTheOldContent) {
  WriteHostFile(c + "/settings.cfg", "old");
  chmod((c + "/settings.cfg").c_str(), 0640);
  MakeDos();
  EXPECT_EQ(dos->WriteStore("C:\\SETTINGS.CFG", "new content"), 0);
  EXPECT_EQ(ReadHostFile(c + "/settings.cfg"), "new content");
  struct stat st {};
  stat((c + "/settings.cfg").c_str(), &st);
  // The new content must take over the old file's mode, even if it arrives as a different file.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(dos->WriteStore("C:\\FRESH.CFG", "x"), 0);
  EXPECT_EQ(ReadHostFile(c + "/fresh.cfg"), "x");
  // Only settings.cfg and fresh.cfg may remain; a leftover temporary file would make three.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(c))
    ++entries;
  EXPECT_EQ(entries, 2u);  // nothing left beside them
  chmod((c + "/settings.cfg").c_str(), 0440);
  // Replacing a file by a rename needs rights only in its directory, so the refusal has to come
  // from the mode of the file itself.
  EXPECT_EQ(dos->WriteStore("C:\\SETTINGS.CFG", "refused"), DosError::AccessDenied);
}

TEST_F(DosFixture, DevicesTakeTheirBytes) {
  WriteHostFile(c + "/page.txt", "page one\f");
  MakeDos();
  std::string console;
  // The sink holds console by reference, so nothing may be written to CON after this test body has
  // ended.
  dos->SetConsole([&](std::string_view bytes) { console += bytes; });
  int handle = -1;
  std::size_t n = 0;
  // There is no directory DIR: a device name is recognised by the last part of the path alone.
  // NUL.TXT below shows that its extension is ignored too.
  ASSERT_EQ(dos->Open("C:\\DIR\\CON", OpenMode::Write, handle), 0);
  EXPECT_TRUE(dos->IsConsole(handle));
  EXPECT_EQ(dos->Write(handle, "hi", 2, n), 0);
  dos->Close(handle);
  EXPECT_EQ(console, "hi");
  ASSERT_EQ(dos->Create("NUL.TXT", 0, handle), 0);
  EXPECT_EQ(dos->Write(handle, "gone", 4, n), 0);
  // Discarded bytes are still reported as written, so a caller sees no short write.
  EXPECT_EQ(n, 4u);
  dos->Close(handle);
  // Case and a final colon do not matter, but the whole base name must match, so PRINTER is an
  // ordinary file.
  EXPECT_TRUE(Dos::IsDevice("prn:"));
  EXPECT_FALSE(Dos::IsDevice("C:\\PRINTER.TXT"));

  // A copy to PRN and Print add to the same job, so both texts reach the file in order, with the
  // form feed unchanged.
  EXPECT_EQ(dos->CopyFile("C:\\PAGE.TXT", "PRN"), 0);
  EXPECT_EQ(dos->Print("second job"), 0);
  EXPECT_EQ(dos->EndPrintJob(), 0);
  EXPECT_EQ(ReadHostFile(prog + "/LPT1.PRN"), "page one\fsecond job");
}

TEST(PrinterPort, PipesEachJobToTheCommandAndReportsFailures) {
  TempDir temp;
  std::string out = temp.Path() + "/printed";
  // The command appends with >>, so the output shows one run after the other.
  PrinterPort printer({PrinterOutput::Kind::Command, "cat >> '" + out + "'"});
  EXPECT_EQ(printer.Write("job one;"), 0);
  EXPECT_EQ(ReadHostFile(out), "");  // nothing goes before the job ends
  EXPECT_EQ(printer.EndJob(), 0);
  EXPECT_EQ(printer.Write("job two"), 0);
  EXPECT_EQ(printer.EndJob(), 0);
  EXPECT_EQ(ReadHostFile(out), "job one;job two");

  PrinterPort failing({PrinterOutput::Kind::Command, "exit 3"});
  failing.Write(std::string(1 << 20, 'x'));  // more than a pipe holds: the reader is gone
  // The command's exit status 3 alone would fail the job. The early end of its reader must also be
  // survived, since writing to a pipe without a reader raises SIGPIPE, which ends a process by
  // default.
  EXPECT_EQ(failing.EndJob(), DosError::WriteFault);
  PrinterPort nowhere({PrinterOutput::Kind::File, temp.Path() + "/no/such/dir/out"});
  // A file target fails at the first write, and the end of the job reports the fault again.
  EXPECT_EQ(nowhere.Write("x"), DosError::WriteFault);
  EXPECT_EQ(nowhere.EndJob(), DosError::WriteFault);
}

TEST_F(DosFixture, StateCrossesProcessesAsText) {
  std::filesystem::create_directories(c + "/work/deep");
  std::filesystem::create_directories(e + "/backup");
  MakeDos();
  ASSERT_EQ(dos->ChangeDirectory("C:\\WORK\\DEEP"), 0);
  ASSERT_EQ(dos->ChangeDirectory("E:\\BACKUP"), 0);
  ASSERT_EQ(dos->SelectDrive('E'), 0);
  // The semicolon and the percent sign check that the saved text can carry such characters in a
  // value. The name comes back in upper case.
  dos->SetEnv("temp", "C:\\TMP;100%");
  EXPECT_EQ(dos->GetEnv("PATH").value_or(""), "C:\\TAVIRO");
  std::string saved = dos->SaveState();

  // A second Dos from the same configuration stands in for another process: only the saved text
  // passes between the two.
  Dos other(config);
  ASSERT_TRUE(other.RestoreState(saved));
  EXPECT_EQ(other.CurrentDrive(), 'E');
  std::string cwd;
  other.GetCurrentDirectory('C', cwd);
  EXPECT_EQ(cwd, "C:\\WORK\\DEEP");
  other.GetCurrentDirectory('E', cwd);
  EXPECT_EQ(cwd, "E:\\BACKUP");
  EXPECT_EQ(other.GetEnv("TEMP").value_or(""), "C:\\TMP;100%");
  // Text that cannot be read is refused, and the state restored before it stays in force.
  EXPECT_FALSE(other.RestoreState("garbage"));
  EXPECT_EQ(other.CurrentDrive(), 'E');
}

TEST_F(DosFixture, TheStartDirectoryIsOnTheDriveWithTheLongestRoot) {
  std::filesystem::create_directories(c + "/My Documents/notes");
  std::filesystem::create_directories(prog + "/sub");
  MakeDos();
  ASSERT_EQ(dos->EnterHostDirectory(c + "/My Documents/notes"), 0);
  std::string cwd;
  dos->GetCurrentDirectory('C', cwd);
  // The host name has a blank and is too long, so it appears under an alias, of which only the
  // start is pinned. ToHostPath below proves that the alias leads back to the same directory.
  EXPECT_EQ(cwd.substr(0, 6), "C:\\MYD");
  EXPECT_EQ(cwd.substr(cwd.size() - 6), "\\NOTES");
  std::string host;
  EXPECT_EQ(dos->ToHostPath(cwd, host), 0);
  EXPECT_EQ(host, c + "/My Documents/notes");
  ASSERT_EQ(dos->EnterHostDirectory(prog + "/sub"), 0);
  dos->GetCurrentDirectory('C', cwd);
  // The program directory has no drive letter of its own; it is entered through its place on C.
  EXPECT_EQ(cwd, "C:\\TAVIRO\\SUB");
  ASSERT_EQ(dos->EnterHostDirectory(e), 0);
  // Entering a directory also selects its drive.
  EXPECT_EQ(dos->CurrentDrive(), 'E');
  EXPECT_EQ(dos->EnterHostDirectory("/"), DosError::PathNotFound);  // no drive holds it
}

TEST(ProgramDirLock, RefusesASecondHolder) {
  TempDir temp;
  // The directory does not exist yet, so the first Acquire has to cope with a missing one.
  std::string dir = temp.Path() + "/prog";
  std::string error;
  auto first = ProgramDirLock::Acquire(dir, error);
  ASSERT_TRUE(first) << error;
  // Both attempts come from one process, so the lock must belong to the object that holds it.
  // POSIX record locks taken with fcntl would not do, since they never conflict within a process.
  auto second = ProgramDirLock::Acquire(dir, error);
  EXPECT_FALSE(second);
  EXPECT_NE(error.find("Another tvr"), std::string::npos) << error;
  // Giving up the first holder releases the lock, so the last attempt succeeds.
  first.reset();
  EXPECT_TRUE(ProgramDirLock::Acquire(dir, error));
}

}  // namespace
}  // namespace machine
