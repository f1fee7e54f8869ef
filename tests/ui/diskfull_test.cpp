// Writing onto a disk that fills up: the program runs in a private mount
// namespace with a small tmpfs, so a write runs out of space for real. Where
// namespaces cannot be made (a container that forbids them), the tests are
// skipped and say why; so they are on Windows, which has neither.
#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "support/manifestfiles.h"
#include "support/temporarysettings.h"
#include "support/windowfixture.h"

namespace {

constexpr const char* TmpfsSize = "size=512k";

std::string FullDiskFolder;  // the tmpfs, empty when it could not be made
std::string ReadOnlyFolder;  // a read-only tmpfs inside it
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
  const std::string readOnly = FullDiskFolder + "-readonly";
  if (::mkdir(readOnly.c_str(), 0755) == 0 && mount("tmpfs", readOnly.c_str(), "tmpfs", 0, TmpfsSize) == 0)
    ReadOnlyFolder = readOnly;
}

// Makes the read-only tmpfs hold Name with Bytes, then mounts it read-only.
bool PutOnReadOnlyDisk(const std::map<std::string, std::vector<uint8_t>>& Files) {
  if (ReadOnlyFolder.empty()) return false;
  for (const auto& [name, bytes] : Files) {
    std::ofstream file(ReadOnlyFolder + "/" + name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush()) return false;
  }
  return mount(nullptr, ReadOnlyFolder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

void UnmountSmallTmpfs() {
  if (!ReadOnlyFolder.empty()) {
    umount(ReadOnlyFolder.c_str());
    rmdir(ReadOnlyFolder.c_str());
  }
  if (FullDiskFolder.empty()) return;
  umount(FullDiskFolder.c_str());
  rmdir(FullDiskFolder.c_str());
}

bool BindMountFile(const QByteArray& Source, const QByteArray& Target) {
  return mount(Source.constData(), Target.constData(), nullptr, MS_BIND, nullptr) == 0;
}
void Unmount(const QByteArray& Target) { umount(Target.constData()); }
#else
void MountSmallTmpfs() {
  NoDiskReason = "a small disk is made in a Linux mount namespace, which this system does not have";
}
void UnmountSmallTmpfs() {}
bool PutOnReadOnlyDisk(const std::map<std::string, std::vector<uint8_t>>&) { return false; }
bool BindMountFile(const QByteArray&, const QByteArray&) {
  errno = ENOSYS;
  return false;
}
void Unmount(const QByteArray&) {}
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
  EXPECT_EQ(Dialogs.Errors[0], QStringLiteral("Unable to write file \"%1\"\nNo space left on device").arg(rom));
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
  EXPECT_EQ(Dialogs.Errors[0], QStringLiteral("Unable to write file \"%1\"\nNo space left on device").arg(second));
  EXPECT_TRUE(Dialogs.Messages.empty());  // no success message
  EXPECT_EQ(ReadFile(first), small);
  EXPECT_EQ(ReadFile(second), Text("the good earlier file"));
  // The manifest, small enough to fit, lists only the file written whole.
  EXPECT_EQ(Disk.entryList(QDir::Files | QDir::Hidden, QDir::Name),
            QStringList({"filler", "game.0000.smc", "game.0001.smc", "game.smc.manifest.json"}));
  EXPECT_EQ(ManifestIn(Disk.path(), Window->RomFileName()).Files, EntriesOf(Disk.path(), {"game.0000.smc"}));
}

// The window names the system's reason on the line after its message.
TEST_F(DiskFullTest, CloseRomOntoAReadOnlyDiskSaysWhy) {
  const std::vector<uint8_t> image = ImageWithArchives({{.Bytes = Text("stored bytes"), .Raw = true}});
  if (!PutOnReadOnlyDisk({{"game.smc", image}, {"insert.bin", Text("new bytes")}}))
    GTEST_SKIP() << "no read-only disk";
  const QString rom = QString::fromStdString(ReadOnlyFolder + "/game.smc");
  Dialogs.OpenAnswers.push_back(rom);
  Form().miOpen->trigger();
  ASSERT_TRUE(Dialogs.Errors.empty());  // read fine
  Dialogs.SaveAnswers.push_back(rom);
  Form().miClose->trigger();
  ASSERT_EQ(Dialogs.Errors.size(), 1u);
  EXPECT_EQ(Dialogs.Errors[0], QStringLiteral("Unable to open file \"%1\"\nRead-only file system").arg(rom));
  EXPECT_EQ(ReadFile(rom), image);

  // The command line says the same after its message.
  QProcess process;
  process.start(QStringLiteral(BRIMHOLT_ARCHIVE),
                {QStringLiteral("replace"), rom, QStringLiteral("0"), QString::fromStdString(ReadOnlyFolder + "/insert.bin"),
                 QStringLiteral("--raw"), QStringLiteral("--in-place")});
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 1);
  EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()),
            QStringLiteral("brimholt-archive: Unable to open file \"%1\": Read-only file system\n").arg(rom));
}

// Every output of a command line run is staged before any is put in place:
// with the disk too full for the last, none is written and the ROM is as it was.
TEST_F(DiskFullTest, OutputsOntoAFullDiskAreWrittenNone) {
  // About 192 KiB: one copy fits beside it, two do not.
  const std::vector<uint8_t> image = ImageWithArchives({{.Bytes = Text("stored bytes"), .Raw = true}});
  const QString rom = Disk.filePath("game.smc");
  WriteFile(rom, image);
  WriteFile(Disk.filePath("insert.bin"), Text("new bytes"));
  WriteFile(Disk.filePath("out.smc"), Text("the old out.smc"));
  FillDisk(image.size() + image.size() / 2);
  const auto snapshot = [&] {
    std::map<QString, std::vector<uint8_t>> files;
    for (const QString& name : Disk.entryList(QDir::Files | QDir::Hidden)) files[name] = ReadFile(Disk.filePath(name));
    return files;
  };
  const auto before = snapshot();
  QProcess process;
  process.setWorkingDirectory(Disk.path());
  process.start(QStringLiteral(BRIMHOLT_ARCHIVE), {QStringLiteral("replace"), QStringLiteral("game.smc"), QStringLiteral("0"),
                                                   QStringLiteral("insert.bin"), QStringLiteral("--raw"),
                                                   QStringLiteral("-o"), QStringLiteral("out.smc"), QStringLiteral("--in-place")});
  ASSERT_TRUE(process.waitForFinished(60000));
  const QString err = QString::fromUtf8(process.readAllStandardError());
  EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
  EXPECT_TRUE(err.endsWith(QStringLiteral(": No space left on device\n"))) << err.toStdString();
  EXPECT_EQ(snapshot(), before);
}

// A rename that fails after another output is in place (here: the second
// output is a mount point, which no rename can replace) names the output
// already in place after the system's reason; the ROM, renamed last, is untouched.
TEST_F(DiskFullTest, ARenameThatFailsAfterOthersNamesThoseInPlace) {
  const std::vector<uint8_t> image = ImageWithArchives({{.Bytes = Text("stored bytes"), .Raw = true}});
  WriteFile(PathOf("game.smc"), image);
  WriteFile(PathOf("insert.bin"), Text("new bytes"));
  WriteFile(PathOf("mounted.smc"), Text("a mount point"));
  WriteFile(PathOf("source"), Text("mounted over it"));
  const QByteArray mountPoint = QFile::encodeName(PathOf("mounted.smc"));
  if (!BindMountFile(QFile::encodeName(PathOf("source")), mountPoint))
    GTEST_SKIP() << "cannot bind-mount a file: " << std::strerror(errno);
  QProcess process;
  process.setWorkingDirectory(Dir.path());
  process.start(QStringLiteral(BRIMHOLT_ARCHIVE),
                {QStringLiteral("replace"), QStringLiteral("game.smc"), QStringLiteral("0"), QStringLiteral("insert.bin"),
                 QStringLiteral("--raw"), QStringLiteral("-o"), QStringLiteral("first.smc"), QStringLiteral("-o"),
                 QStringLiteral("mounted.smc"), QStringLiteral("--in-place")});
  const bool finished = process.waitForFinished(60000);
  Unmount(mountPoint);
  ASSERT_TRUE(finished);
  EXPECT_EQ(process.exitCode(), 1);
  EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()),
            QStringLiteral("brimholt-archive: Unable to write file \"mounted.smc\": Device or resource busy; "
                           "already in place: \"first.smc\"\n"));
  EXPECT_TRUE(QFile::exists(PathOf("first.smc")));
  EXPECT_EQ(ReadFile(PathOf("game.smc")), image);
  EXPECT_EQ(ReadFile(PathOf("mounted.smc")), Text("a mount point"));
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            QStringList({"first.smc", "game.smc", "insert.bin", "mounted.smc", "source"}));
}

}  // namespace

int main(int argc, char* argv[]) {
  MountSmallTmpfs();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int result = 0;
  {
    const TTemporarySettings settings;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  UnmountSmallTmpfs();
  return result;
}
