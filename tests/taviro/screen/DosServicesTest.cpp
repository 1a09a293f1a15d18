/*
 * Drives Services over a machine::Dos whose drives are temporary host directories, so real files
 * are made, searched, renamed and printed. The fixture builds config, then dos, then gateway, then
 * run, and the order matters because the later ones hold on to the earlier. A failing file call
 * such as ReadFile sets ErrorFlag in the session of the newest living Program; other tests go by
 * the returned code. Drive numbers are counted in two ways: SelectDisk and CurrentDisk start at 0
 * for A, while CurrentDirectory, FreeSpace and DriveData start at 1.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "ScreenFixture.h"
#include "machine/dos/Dos.h"

namespace taviro {
namespace {

// The gateway on a DOS over temporary directories: C a fresh directory, D mounted nowhere (so
// not ready), E a second drive.
class DosServicesTest : public ScreenTest {
 protected:
  DosServicesTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "toolkit-XXXXXX").string();
    // mkdtemp writes the unique name over the six X in pattern itself, so it needs a writable
    // buffer; root copies the result.
    root = mkdtemp(pattern.data());
    std::filesystem::create_directories(root + "/c/docs");
    std::filesystem::create_directories(root + "/e");
    std::filesystem::create_directories(root + "/prog");
    std::ofstream(root + "/c/docs/report.txt") << "hello";
    // Index 0 is A, so 2 is C and 4 is E; index 3 gets no hostRoot, which leaves D not ready.
    config.drives[2].hostRoot = root + "/c";
    config.drives[4].hostRoot = root + "/e";
    config.programDir = root + "/prog";
    config.printer = {machine::PrinterOutput::Kind::File, root + "/prog/LPT1.PRN"};
    dos = std::make_unique<machine::Dos>(config);
    gateway = std::make_unique<Services>(pc, dos.get());
    run = std::make_unique<Program>(*gateway);
  }
  ~DosServicesTest() override {
    // The program goes while its directories still stand; gateway and dos follow after this body,
    // in reverse order of declaration.
    run.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  // The error a call left; ErrorFlag is cleared before it, as callers do.
  template <typename Call>
  int ErrorOf(Call call) {
    run->session.ErrorFlag = 0;
    call();
    return run->session.ErrorFlag;
  }

  std::string root;
  machine::MachineConfig config;
  std::unique_ptr<machine::Dos> dos;
  std::unique_ptr<Services> gateway;
  std::unique_ptr<Program> run;
};

TEST_F(DosServicesTest, FailuresGoToTheLatestProgramStillOnTheGateway) {
  std::string content;
  auto second = std::make_unique<Program>(*gateway);
  gateway->ReadFile("C:\\MISSING.TXT", content);
  EXPECT_EQ(second->session.ErrorFlag, 53);
  EXPECT_EQ(run->session.ErrorFlag, 0);
  second.reset();  // takes only its own sink away
  gateway->ReadFile("C:\\MISSING.TXT", content);
  EXPECT_EQ(run->session.ErrorFlag, 53);

  auto third = std::make_unique<Program>(*gateway);
  run.reset();  // an older program leaving does not silence the newer one
  gateway->ReadFile("C:\\MISSING.TXT", content);
  EXPECT_EQ(third->session.ErrorFlag, 53);
}

TEST_F(DosServicesTest, FailuresReachTheReporterAsTheProgramsErrorNumbers) {
  Services& s = *gateway;
  std::string content;
  // A missing file gives 53 when its directory exists, but 76 when the directory itself is
  // missing.
  EXPECT_EQ(ErrorOf([&] { s.ReadFile("C:\\DOCS\\MISSING.TXT", content); }), 53);
  EXPECT_EQ(ErrorOf([&] { s.ReadFile("C:\\NOWHERE\\X.TXT", content); }), 76);
  EXPECT_EQ(ErrorOf([&] { s.ReadFile("D:\\X.TXT", content); }), 71);
  EXPECT_EQ(ErrorOf([&] { s.DeleteFile("C:\\DOCS\\MISSING.TXT"); }), 53);
  EXPECT_EQ(ErrorOf([&] { s.MakeDirectory("C:\\DOCS"); }), 75);
  EXPECT_EQ(ErrorOf([&] { s.ChangeDirectory("C:\\NOWHERE"); }), 76);
  EXPECT_EQ(ErrorOf([&] { s.RenameFile("C:\\DOCS\\REPORT.TXT", "E:\\REPORT.TXT"); }), 74);
  // The target has to exist already, or the rename below would have no reason to end in 58.
  ASSERT_TRUE(s.WriteFile("C:\\DOCS\\OTHER.TXT", "x"));
  EXPECT_EQ(ErrorOf([&] { s.RenameFile("C:\\DOCS\\REPORT.TXT", "C:\\DOCS\\OTHER.TXT"); }), 58);
  EXPECT_EQ(ErrorOf([&] { s.OpenFile("C:\\DOCS\\MISSING.TXT", FileMode::Input); }), 53);
}

TEST_F(DosServicesTest, FilesAndDirectoriesWork) {
  Services& s = *gateway;
  // Cleared once here, so the check at the end covers the whole sequence.
  run->session.ErrorFlag = 0;
  std::string content;
  ASSERT_TRUE(s.ReadFile("C:\\DOCS\\REPORT.TXT", content));
  EXPECT_EQ(content, "hello");
  ASSERT_TRUE(s.AppendFile("C:\\DOCS\\REPORT.TXT", " world"));
  ASSERT_TRUE(s.MakeDirectory("C:\\NEW"));
  ASSERT_TRUE(s.RenameFile("C:\\DOCS\\REPORT.TXT", "C:\\NEW\\R.TXT"));
  const int handle = s.OpenFile("C:\\NEW\\R.TXT", FileMode::Input);
  ASSERT_GE(handle, 0);
  // "hello world" has 11 bytes, so offset 6 leaves 5; a request for 100 returns those 5 and still
  // succeeds.
  ASSERT_TRUE(s.SeekFile(handle, 6));
  ASSERT_TRUE(s.ReadBytes(handle, 100, content));
  EXPECT_EQ(content, "world");
  s.CloseFile(handle);
  ASSERT_TRUE(s.ChangeDirectory("C:\\NEW"));
  EXPECT_EQ(s.CurrentDirectory(3), "C:\\NEW");
  ASSERT_TRUE(s.DeleteFile("C:\\NEW\\R.TXT"));
  // DOS removes neither the current directory nor one that holds files, so R.TXT is deleted and
  // the root made current first.
  ASSERT_TRUE(s.ChangeDirectory("C:\\"));
  ASSERT_TRUE(s.RemoveDirectory("C:\\NEW"));
  EXPECT_EQ(run->session.ErrorFlag, 0);
}

TEST_F(DosServicesTest, SearchesFillTheirOwnTransferAreas) {
  Services& s = *gateway;
  ASSERT_TRUE(s.WriteFile("C:\\DOCS\\B.TXT", "12345"));
  TransferArea outer;
  // Attribute 0x10 lets directories into the result; the inner search passes 0 and gets plain
  // files.
  ASSERT_EQ(s.FindFirst(outer, "C:\\*.*", 0x10), 0);
  EXPECT_EQ(outer.name, "DOCS");
  EXPECT_EQ(outer.attribute & 0x10, 0x10);
  TransferArea inner;
  std::set<std::string> names;
  for (int code = s.FindFirst(inner, "C:\\DOCS\\*.TXT", 0); code == 0; code = s.FindNext(inner))
    names.insert(inner.name + ":" + std::to_string(inner.size));
  EXPECT_EQ(names, (std::set<std::string>{"B.TXT:5", "REPORT.TXT:5"}));
  // A search without a single match ends in FileNotFound, one that runs out after its matches in
  // NoMoreFiles.
  EXPECT_EQ(s.FindFirst(inner, "C:\\DOCS\\*.BAK", 0), machine::DosError::FileNotFound);
  ASSERT_EQ(s.FindNext(outer), 0);  // the outer search goes on where it was
  EXPECT_EQ(outer.name, "TAVIRO");  // the joined program directory
  EXPECT_EQ(s.FindNext(outer), machine::DosError::NoMoreFiles);
}

TEST_F(DosServicesTest, DrivesAttributesAndFreeSpaceAnswerAsDosDoes) {
  Services& s = *gateway;
  EXPECT_EQ(s.SelectDisk(4), 5);  // E:, five logical drives
  EXPECT_EQ(s.CurrentDisk(), 4);
  EXPECT_EQ(s.DosVersion(), 622);
  FreeSpaceFigures figures;
  ASSERT_EQ(s.FreeSpace(3, figures), 0);
  EXPECT_GT(figures.freeBytes, 0u);
  // The cast comes first so that the whole product is formed in 64 bits.
  EXPECT_GT(
      std::uint64_t(figures.sectorsPerCluster) * figures.freeClusters * figures.bytesPerSector, 0u);
  std::uint8_t media = 0;
  ASSERT_EQ(s.DriveData(3, media), 0);
  EXPECT_EQ(media, 0xF8);
  EXPECT_NE(s.DriveData(4, media), 0);  // D: is not ready
  int attributes = 0;
  ASSERT_EQ(s.GetAttributes("C:\\DOCS", attributes), 0);
  EXPECT_EQ(attributes & 0x10, 0x10);
  EXPECT_EQ(s.GetAttributes("C:\\NONE", attributes), machine::DosError::FileNotFound);
  EXPECT_EQ(s.SetAttributes("C:\\DOCS\\REPORT.TXT", 0x01), 0);
  ASSERT_EQ(s.GetAttributes("C:\\DOCS\\REPORT.TXT", attributes), 0);
  EXPECT_EQ(attributes & 0x01, 0x01);
  EXPECT_EQ(s.Environment("PATH").value_or(""), "");
}

// The fixture sends the port to prog/LPT1.PRN. The file is read after the job has ended, and the
// form feed must arrive in it unchanged.
TEST_F(DosServicesTest, ThePrinterPortWritesItsJob) {
  ASSERT_TRUE(gateway->PrinterWrite("page\f"));
  ASSERT_TRUE(gateway->PrinterEndJob());
  std::ifstream in(root + "/prog/LPT1.PRN");
  std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(printed, "page\f");
}

}  // namespace
}  // namespace taviro
