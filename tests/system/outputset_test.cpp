// Outputs put in place together, the lock of a writer in place, the check
// that the ROM is still the file that was read, temporary names and the
// clean-up of an interrupted run.
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "system/filestore.h"
#include "system/interruption.h"
#include "system/operationerror.h"
#include "system/outputset.h"
#include "system/platformfiles.h"
#include "system/romfile.h"
#include "support/qtfiles.h"
#include "support/romimagebuilder.h"

using namespace qttest;
using romtest::Text;

namespace {

class OutputSetTest : public ::testing::Test {
 protected:
  QTemporaryDir Dir;
  QString PathOf(const QString& Name) const { return Dir.filePath(Name); }
  QStringList Entries() const {
    return QDir(Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  }
};

// Another program changes the ROM after it was locked and read: by a rename
// over it (which the lock does not see) or by writing it without the lock.
// The write in place is refused, no output is written, and the other
// program's bytes stay.
TEST_F(OutputSetTest, ARomChangedAfterItWasReadIsNotReplaced) {
  const QString rom = PathOf(QStringLiteral("game.smc"));
  const std::vector<uint8_t> theirs = Text("the other program's image, longer");
#ifdef _WIN32
  // There the lock keeps every other program from writing the file and from
  // renaming over it, since an open file cannot be replaced.
  WriteFile(rom, Text("as read"));
  WriteFile(PathOf(QStringLiteral("theirs")), theirs);
  {
    const TRomFileLock lock(rom);
    int error = 0;
    EXPECT_FALSE(RenameOver(NativeName(PathOf(QStringLiteral("theirs"))), NativeName(rom), error));
    EXPECT_EQ(ReadFile(rom), Text("as read"));
  }
#else
  for (const bool renamedOver : {true, false}) {
    WriteFile(rom, Text("as read"));
    QFile::remove(PathOf(QStringLiteral("out.smc")));
    const TRomFileLock lock(rom);
    ASSERT_EQ(ReadRomFile(rom).Image, Text("as read"));
    if (renamedOver) {
      WriteFile(PathOf(QStringLiteral("theirs")), theirs);
      int error = 0;
      ASSERT_TRUE(RenameOver(NativeName(PathOf(QStringLiteral("theirs"))), NativeName(rom), error))
          << SystemErrorText(error).toStdString();
    } else {
      WriteFile(rom, theirs);
    }
    const std::vector<uint8_t> ours = Text("our image");
    TOutputSet outputs;
    outputs.Add(PathOf(QStringLiteral("out.smc")), ours, TLinkAtTarget::Follow);
    outputs.AddInPlace(lock, ours);
    EXPECT_THROW(outputs.Write(), TFileBeingChanged) << renamedOver;
    EXPECT_EQ(ReadFile(rom), theirs);
    EXPECT_EQ(Entries(), QStringList({"game.smc"})) << renamedOver;
  }
#endif
}

TEST_F(OutputSetTest, OneWriterAtATimeHoldsTheLock) {
  const QString rom = PathOf(QStringLiteral("game.smc"));
  WriteFile(rom, Text("image"));
  {
    const TRomFileLock first(rom);
    try {
      const TRomFileLock second(rom);
      ADD_FAILURE() << "a second lock was taken";
    } catch (const TFileBeingChanged& error) {
      EXPECT_EQ(error.Message(), QStringLiteral("\"%1\" is being changed by another program; nothing was written").arg(rom));
    }
  }
  EXPECT_NO_THROW(TRomFileLock again(rom));  // released with the first
  try {
    const TRomFileLock missing(PathOf(QStringLiteral("missing.smc")));
    ADD_FAILURE() << "a missing file was locked";
  } catch (const TOperationError& error) {
#ifdef _WIN32
    const QString reason = SystemErrorText(ERROR_FILE_NOT_FOUND);
#else
    const QString reason = QStringLiteral("No such file or directory");
#endif
    EXPECT_EQ(error.WithReason(QStringLiteral(": ")),
              UnableToOpenFileMessage(PathOf(QStringLiteral("missing.smc"))) + QStringLiteral(": ") + reason);
  }
}

TEST_F(OutputSetTest, OutputsNamingOneFileAreFound) {
#ifdef _WIN32
  GTEST_SKIP() << "the cases are symbolic and hard links, made here with POSIX calls";
#else
  WriteFile(PathOf(QStringLiteral("a.bin")), Text("a"));
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("sub")));
  ASSERT_TRUE(QFile::link(PathOf(QStringLiteral("a.bin")), PathOf(QStringLiteral("link.bin"))));
  ASSERT_EQ(::link(QFile::encodeName(PathOf(QStringLiteral("a.bin"))).constData(),
                   QFile::encodeName(PathOf(QStringLiteral("hard.bin"))).constData()),
            0);
  const auto follow = TLinkAtTarget::Follow, replace = TLinkAtTarget::Replace;
  struct TCase {
    const char *A, *B;
    TLinkAtTarget ALinks, BLinks;
    bool Same;
  } cases[] = {
      {"a.bin", "a.bin", follow, replace, true},        {"sub/../new.bin", "new.bin", replace, replace, true},
      {"link.bin", "a.bin", follow, follow, true},      {"link.bin", "a.bin", replace, follow, false},
      {"hard.bin", "a.bin", replace, replace, true},    {"a.bin", "b.bin", follow, follow, false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(WriteTheSameFile(PathOf(QString::fromLatin1(c.A)), c.ALinks, PathOf(QString::fromLatin1(c.B)), c.BLinks),
              c.Same)
        << c.A << " " << c.B;
  }
#endif
}

TEST_F(OutputSetTest, TemporaryFilesAreHiddenBesideTheirTargetAndGoWhenNotPutInPlace) {
  for (const auto& [name, temporary] : std::vector<std::pair<const char*, bool>>{
           {".demo.0007.smc.tmp-a1b2c3", true}, {".x.tmp-zzzzzz", true}, {"demo.0007.smc.tmp-a1b2c3", false},
           {".demo.smc.tmp-a1b2c", false}, {".demo.smc.tmp-A1B2C3", false}, {".tmp-a1b2c3", false}}) {
    EXPECT_EQ(IsTemporaryFileName(QString::fromLatin1(name)), temporary) << name;
  }
  const QString target = PathOf(QStringLiteral("demo.0007.smc"));
  {
    const TStagedFile staged(target, Text("bytes"), TLinkAtTarget::Replace, false);
    // The temporary file is the one entry of the target's folder.
    const QStringList entries = Entries();
    ASSERT_EQ(entries.size(), 1) << entries.join(u' ').toStdString();
    const QString temporary = entries[0];
    EXPECT_TRUE(IsTemporaryFileName(temporary)) << temporary.toStdString();
    EXPECT_TRUE(temporary.startsWith(QStringLiteral(".demo.0007.smc.tmp-")));
    EXPECT_EQ(ReadFile(PathOf(temporary)), Text("bytes"));
    EXPECT_FALSE(QFile::exists(target));
  }
  EXPECT_EQ(Entries(), QStringList());
}

#ifdef _WIN32

// A replaced file keeps its hidden attribute, as POSIX keeps the mode; a
// read-only file is refused, as copy refuses it, and stays as it was.
TEST_F(OutputSetTest, AReplacedFileKeepsItsAttributes) {
  const QString path = PathOf(QStringLiteral("kept.smc"));
  WriteFile(path, Text("old"));
  const std::wstring wide = QDir::toNativeSeparators(path).toStdWString();
  ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
  WriteWholeFile(path, Text("new"), TLinkAtTarget::Follow);
  EXPECT_EQ(::GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(ReadFile(path), Text("new"));

  ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_THROW(WriteWholeFile(path, Text("newer"), TLinkAtTarget::Follow), TOperationError);
  EXPECT_EQ(ReadFile(path), Text("new"));
  ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that the folder can go
}

TEST_F(OutputSetTest, AReplacedFileKeepsItsOwner) {
  GTEST_SKIP() << "owners are POSIX's; Windows keeps a folder's inherited permissions";
}

TEST_F(OutputSetTest, AnInterruptedRunCleansUpAndEndsByTheSignal) {
  GTEST_SKIP() << "a console's Ctrl-C reaches every process of the console, the test runner's too: "
                  "it cannot be sent to one child process here";
}

#else

// As an administrator, a replaced file keeps its owner and group.
TEST_F(OutputSetTest, AReplacedFileKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only an administrator can give a file away";
  const QString path = PathOf(QStringLiteral("owned.smc"));
  WriteFile(path, Text("old"));
  const QByteArray native = QFile::encodeName(path);
  ASSERT_EQ(::chown(native.constData(), 1234, 5678), 0);
  WriteWholeFile(path, Text("new"), TLinkAtTarget::Follow);
  struct stat status {};
  ASSERT_EQ(::stat(native.constData(), &status), 0);
  EXPECT_EQ(status.st_uid, 1234u);
  EXPECT_EQ(status.st_gid, 5678u);
  EXPECT_EQ(ReadFile(path), Text("new"));
}

// An interrupting signal runs the clean-up steps, then removes the
// temporary files, then ends the program by that signal. Run in a child
// process, since the process ends.
TEST_F(OutputSetTest, AnInterruptedRunCleansUpAndEndsByTheSignal) {
  const QString marker = PathOf(QStringLiteral("manifest"));
  const QString target = PathOf(QStringLiteral("big.smc"));
  const auto interrupted = [&] {
    HandleInterruptions();
    const TStagedFile staged(target, Text("not yet in place"), TLinkAtTarget::Replace, false);
    // The step sees the temporary still there: it runs first.
    const TCleanupStep step([&] {
      WriteWholeFile(marker, Text(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString()));
    });
    ::kill(::getpid(), SIGTERM);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  };
  EXPECT_EXIT(interrupted(), ::testing::KilledBySignal(SIGTERM), "");
  ASSERT_TRUE(QFile::exists(marker));
  const QString seen = QString::fromUtf8(QByteArray(reinterpret_cast<const char*>(ReadFile(marker).data()),
                                                    static_cast<qsizetype>(ReadFile(marker).size())));
  EXPECT_TRUE(seen.startsWith(QStringLiteral(".big.smc.tmp-"))) << seen.toStdString();
  EXPECT_EQ(Entries(), QStringList({"manifest"}));
}

#endif

}  // namespace
