// Writing onto a disk that fills up: the program runs in a private mount
// namespace with a small tmpfs, so a write runs out of space for real. Where
// namespaces cannot be made (a container that forbids them), the tests are
// skipped and say why; so they are on Windows, which has neither.
#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <QApplication>
#include <QDir>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "windowfixture.h"

namespace {

constexpr const char* TmpfsSize = "size=512k";

std::string FullDiskFolder;  // the tmpfs, empty when it could not be made
std::string NoDiskReason;

#ifdef __linux__
bool WriteProcFile(const char* Path, const std::string& Text) {
  std::ofstream file(Path);
  file << Text;
  return static_cast<bool>(file.flush());
}

// Must run before anything starts a thread: unshare refuses a threaded process.
void MountSmallTmpfs() {
  char folder[] = "/tmp/bam-diskfull-XXXXXX";
  if (!mkdtemp(folder)) {
    NoDiskReason = std::string("mkdtemp: ") + std::strerror(errno);
    return;
  }
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  const int flags = uid == 0 ? CLONE_NEWNS : (CLONE_NEWUSER | CLONE_NEWNS);
  if (unshare(flags) != 0) {
    NoDiskReason = std::string("cannot make a mount namespace: ") + std::strerror(errno);
    rmdir(folder);
    return;
  }
  if (uid != 0 && !(WriteProcFile("/proc/self/setgroups", "deny") &&
                    WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                    WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))) {
    NoDiskReason = "cannot map the user into its namespace";
    return;
  }
  // Keep the tmpfs to this process: nothing propagates back to the system.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", folder, "tmpfs", 0, TmpfsSize) != 0) {
    NoDiskReason = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return;
  }
  FullDiskFolder = folder;
}

void UnmountSmallTmpfs() {
  if (FullDiskFolder.empty()) return;
  umount(FullDiskFolder.c_str());
  rmdir(FullDiskFolder.c_str());
}
#else
void MountSmallTmpfs() {
  NoDiskReason = "a small disk is made in a Linux mount namespace, which this system does not have";
}
void UnmountSmallTmpfs() {}
#endif

class DiskFullTest : public WindowTest {
 protected:
  void SetUp() override {
    if (FullDiskFolder.empty()) GTEST_SKIP() << "no small disk to fill: " << NoDiskReason;
    Disk = QDir(QString::fromStdString(FullDiskFolder));
    for (const QString& name : Disk.entryList(QDir::Files)) Disk.remove(name);
  }

  // Takes all the free space but Spare bytes.
  void FillDisk(std::size_t Spare) {
    std::vector<uint8_t> block(4096, 0xF1);
    QFile filler(Disk.filePath("filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Append));
    while (filler.write(reinterpret_cast<const char*>(block.data()), 4096) == 4096 && filler.flush()) {
    }
    filler.close();
    // Give back what the test needs, a page at a time.
    ASSERT_TRUE(filler.resize(filler.size() - static_cast<qint64>((Spare + 4095) / 4096 * 4096)));
  }

  QDir Disk;
};

TEST_F(DiskFullTest, CloseRomOntoAFullDiskKeepsTheOriginalFile) {
  // A 320 KiB ROM on a 512 KiB disk: saving it over itself needs a second copy.
  std::vector<uint8_t> image = ImageWithArchives({{.Bytes = Text("stored bytes"), .Raw = true}});
  image.resize(320 * 1024, 0x5C);
  const QString rom = Disk.filePath("game.smc");
  WriteFile(rom, image);
  Dialogs.OpenAnswers.push_back(rom);
  Form().miOpen->trigger();
  ASSERT_EQ(RowCount(), 1);
  FillDisk(16 * 1024);

  Dialogs.SaveAnswers.push_back(rom);
  Form().miClose->trigger();
  ASSERT_EQ(Dialogs.Errors.size(), 1u);
  EXPECT_TRUE(Dialogs.Errors[0].startsWith(QStringLiteral("Unable to write file \"%1\"").arg(rom)))
      << Dialogs.Errors[0].toStdString();
  EXPECT_EQ(ReadFile(rom), image);
  EXPECT_EQ(Disk.entryList(QDir::Files, QDir::Name), QStringList({"filler", "game.smc"}));
  // The ROM is still loaded, so it can be saved elsewhere.
  EXPECT_EQ(MenuStates(), (TMenuStates{false, true, false, true, false}));
  EXPECT_EQ(LoadedImage(), image);
}

TEST_F(DiskFullTest, ExtractionOntoAFullDiskKeepsTheEarlierFile) {
  std::vector<uint8_t> big(30000, 0x42);
  big[0] = 0x00;  // first word 0: no decompressed file
  big[1] = 0x00;
  OpenRom(ImageWithArchives({{.Bytes = big, .Raw = true}}));
  const QString target = Disk.filePath("game.0000.smc");
  WriteFile(target, Text("the good earlier file"));
  FillDisk(8 * 1024);

  SelectRow(0);
  Dialogs.SaveAnswers.push_back(target);
  Form().miExtractDecompress->trigger();
  ASSERT_EQ(Dialogs.Errors.size(), 1u);
  EXPECT_TRUE(Dialogs.Errors[0].startsWith(QStringLiteral("Unable to write file \"%1\"").arg(target)));
  EXPECT_TRUE(Dialogs.Messages.empty());
  EXPECT_EQ(ReadFile(target), Text("the good earlier file"));
  EXPECT_EQ(Disk.entryList(QDir::Files, QDir::Name), QStringList({"filler", "game.0000.smc"}));
}

TEST_F(DiskFullTest, ExtractAllOntoAFullDiskKeepsEveryFileWhole) {
  // First words 0: no decompressed files. The first archive fits, the second does not.
  std::vector<uint8_t> small(2000, 0x21);
  std::vector<uint8_t> big(30000, 0x42);
  small[0] = small[1] = big[0] = big[1] = 0x00;
  OpenRom(ImageWithArchives({{.Bytes = small, .Raw = true}, {.Bytes = big, .Raw = true}}));
  const QString first = Disk.filePath("game.0000.smc");
  const QString second = Disk.filePath("game.0001.smc");
  WriteFile(second, Text("the good earlier file"));
  FillDisk(8 * 1024);

  Dialogs.DirAnswers.push_back(Disk.path());
  Form().miExtractDecompressAll->trigger();
  ASSERT_EQ(Dialogs.Errors.size(), 1u);
  EXPECT_TRUE(Dialogs.Errors[0].startsWith(QStringLiteral("Unable to write file \"%1\"").arg(second)))
      << Dialogs.Errors[0].toStdString();
  EXPECT_TRUE(Dialogs.Messages.empty());  // no success message
  EXPECT_EQ(ReadFile(first), small);
  EXPECT_EQ(ReadFile(second), Text("the good earlier file"));
  EXPECT_EQ(Disk.entryList(QDir::Files | QDir::Hidden, QDir::Name),
            QStringList({"filler", "game.0000.smc", "game.0001.smc"}));
}

}  // namespace

int main(int argc, char* argv[]) {
  MountSmallTmpfs();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int result = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  UnmountSmallTmpfs();
  return result;
}
