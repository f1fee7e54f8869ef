// What the command line leaves on the disk when things go wrong: an output
// that cannot be written, two outputs naming one file, another writer of the
// ROM, an interrupting signal, a name that is not UTF-8, a full standard
// output.
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <poll.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <map>

#include "system/filestore.h"
#include "document/manifest.h"
#include "system/outputset.h"
#include "system/platformfiles.h"
#include "system/romfile.h"
#include "support/greedystream.h"
#include "support/interruptedfiles.h"
#include "programlines.h"
#include "support/windowfixture.h"

using clitest::Args;

namespace {

struct TProgramRun {
  bool Finished = false;
  bool Crashed = false;  // ended by a signal, which Code then is
  int Code = -1;
  QString Err;
};

TProgramRun Finish(QProcess& Process) {
  TProgramRun run;
  run.Finished = Process.waitForFinished(120000);
  run.Crashed = Process.exitStatus() == QProcess::CrashExit;
  run.Code = Process.exitCode();
  run.Err = clitest::Lines(Process.readAllStandardError());
  return run;
}

// Every entry below Folder (hidden ones too), by relative path, with its
// bytes: the disk "as it was" to compare with.
std::map<QString, std::vector<uint8_t>> Tree(const QString& Folder) {
  std::map<QString, std::vector<uint8_t>> tree;
  QDirIterator it(Folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    tree[QDir(Folder).relativeFilePath(path)] = QFileInfo(path).isFile() ? ReadFile(path) : std::vector<uint8_t>{};
  }
  return tree;
}

class FileSafetyTest : public WindowTest {
 protected:
  QString RomPath;
  std::vector<uint8_t> Image = ImageWithArchives(
      {{.Bytes = GreedyStream(Text("hello hello hello hello world"))}, {.Bytes = Text("zz raw bytes"), .Raw = true}},
      4096);

  void SetUp() override {
    RomPath = PathOf(QStringLiteral("game.smc"));
    WriteFile(RomPath, Image);
    WriteFile(PathOf(QStringLiteral("insert.bin")), Text("a new archive"));
  }

  void Start(QProcess& Process, const QStringList& Arguments) {
    Process.setWorkingDirectory(Dir.path());
    Process.start(QStringLiteral(BRIMHOLT_ARCHIVE), Arguments);
    ASSERT_TRUE(Process.waitForStarted());
  }
  TProgramRun Run(const QStringList& Arguments) {
    QProcess process;
    Start(process, Arguments);
    return Finish(process);
  }
  // Through the shell, for arguments and redirections QProcess cannot give.
  TProgramRun RunShell(const QString& Script) {
    QProcess process;
    process.setWorkingDirectory(Dir.path());
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), Script, QStringLiteral(BRIMHOLT_ARCHIVE)});
    return Finish(process);
  }
};

// Each output set fails somewhere (a missing folder for the patch or for the
// second image, a folder where a file goes, a file where a folder goes): the
// command fails with the system's reason and the disk is byte for byte as it
// was, the ROM written in place included.
TEST_F(FileSafetyTest, AnOutputThatFailsLeavesTheDiskAsItWas) {
  struct TCase {
    QStringList Arguments;
    QString Reason;
  };
#ifdef _WIN32
  const QString noFolder = SystemErrorText(ERROR_PATH_NOT_FOUND), underAFile = noFolder;
#else
  const QString noFolder = QStringLiteral("No such file or directory"), underAFile = QStringLiteral("Not a directory");
#endif
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("afolder")));
  WriteFile(PathOf(QStringLiteral("plainfile")), Text("plain"));
  WriteFile(PathOf(QStringLiteral("ok.smc")), Text("the old ok.smc"));
  const TCase cases[] = {
      {Args({"replace", "game.smc", "1", "insert.bin", "--raw", "--in-place", "--patch", "no-such-dir/hack.bps"}),
       noFolder},
      {Args({"replace", "game.smc", "1", "insert.bin", "--raw", "-o", "ok.smc", "-o", "no-such-dir/x.smc"}),
       noFolder},
      {Args({"replace", "game.smc", "1", "insert.bin", "--in-place", "-o", "ok.smc", "-o", "afolder"}),
       QStringLiteral("Is a directory")},
      {Args({"replace", "game.smc", "1", "insert.bin", "--in-place", "--patch", "plainfile/x.ips"}),
       underAFile},
  };
  const auto before = Tree(Dir.path());
  for (const TCase& c : cases) {
    const TProgramRun run = Run(c.Arguments);
    EXPECT_EQ(run.Code, 1) << c.Arguments.join(u' ').toStdString();
    EXPECT_TRUE(run.Err.trimmed().endsWith(QStringLiteral(": ") + c.Reason)) << run.Err.toStdString();
    EXPECT_EQ(Tree(Dir.path()), before) << c.Arguments.join(u' ').toStdString();
  }
}

#ifdef _WIN32

TEST_F(FileSafetyTest, TwoOutputsNamingOneFileAreAUsageError) {
  GTEST_SKIP() << "the cases are symbolic and hard links, made here with POSIX calls";
}
TEST_F(FileSafetyTest, AnArgumentThatIsNotUtf8IsAUsageErrorNamingIt) {
  GTEST_SKIP() << "Windows hands a program its arguments in UTF-16: none can be invalid UTF-8";
}
TEST_F(FileSafetyTest, AWriteErrorOnStandardOutputFailsTheCommand) {
  GTEST_SKIP() << "needs /dev/full, a Linux device";
}

#else

TEST_F(FileSafetyTest, TwoOutputsNamingOneFileAreAUsageError) {
  WriteFile(PathOf(QStringLiteral("target.smc")), Text("target"));
  ASSERT_TRUE(QFile::link(PathOf(QStringLiteral("target.smc")), PathOf(QStringLiteral("link.smc"))));
  ASSERT_EQ(::link(QFile::encodeName(PathOf(QStringLiteral("target.smc"))).constData(),
                   QFile::encodeName(PathOf(QStringLiteral("hard.smc"))).constData()),
            0);
  ASSERT_EQ(::link(QFile::encodeName(RomPath).constData(), QFile::encodeName(PathOf(QStringLiteral("rom.bps"))).constData()),
            0);
  const auto before = Tree(Dir.path());
  for (const QStringList& outputs : {Args({"-o", "x.bps", "--patch", "x.bps"}), Args({"-o", "a.smc", "-o", "./a.smc"}),
                                     Args({"-o", "link.smc", "-o", "target.smc"}),
                                     Args({"-o", "hard.smc", "-o", "target.smc"}),
                                     Args({"-o", "link.smc", "--patch", "target.smc.bps", "-o", "hard.smc"}),
                                     Args({"--in-place", "-o", "out.smc", "--patch", "rom.bps"})}) {
    const TProgramRun run = Run(Args({"replace", "game.smc", "1", "insert.bin", "--raw"}) + outputs);
    EXPECT_EQ(run.Code, 2) << outputs.join(u' ').toStdString() << run.Err.toStdString();
    EXPECT_EQ(Tree(Dir.path()), before) << outputs.join(u' ').toStdString();
  }
  // The ROM named by -o as well as by --in-place is one write.
  const TProgramRun run = Run(Args({"replace", "game.smc", "1", "insert.bin", "--raw", "--in-place", "-o", "game.smc"}));
  EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
  EXPECT_NE(ReadFile(RomPath), Image);
}

TEST_F(FileSafetyTest, AnArgumentThatIsNotUtf8IsAUsageErrorNamingIt) {
  const auto before = Tree(Dir.path());
  const TProgramRun run =
      RunShell(QStringLiteral("exec \"$0\" replace game.smc 1 insert.bin -o \"$(printf 'out\\377.smc')\""));
  EXPECT_EQ(run.Code, 2);
  EXPECT_TRUE(run.Err.startsWith(QStringLiteral("brimholt-archive: argument \"out\\xff.smc\" is not valid UTF-8")))
      << run.Err.toStdString();
  EXPECT_EQ(Tree(Dir.path()), before);
}

TEST_F(FileSafetyTest, AWriteErrorOnStandardOutputFailsTheCommand) {
  const TProgramRun run = RunShell(QStringLiteral("exec \"$0\" list game.smc > /dev/full"));
  EXPECT_EQ(run.Code, 1);
  EXPECT_EQ(run.Err, QStringLiteral("brimholt-archive: write error on standard output: No space left on device\n"));
  // For find, 1 means no hits: hits that were not written are a failure, 2.
  const TProgramRun find = RunShell(QStringLiteral("exec \"$0\" find game.smc --hex '?\?' > /dev/full"));
  EXPECT_EQ(find.Code, 2);
  EXPECT_EQ(find.Err, QStringLiteral("brimholt-archive: write error on standard output: No space left on device\n"));
}

#endif

// This test takes the lock as the first writer: the program, the second,
// is refused at once and writes nothing, a reader is not held up, and the
// first writer's result is what the file holds in the end.
TEST_F(FileSafetyTest, ASecondWriterInPlaceIsRefused) {
  const TRomFileLock first(RomPath);
  const TProgramRun second = Run(Args({"replace", "game.smc", "1", "insert.bin", "--raw", "--in-place"}));
  EXPECT_EQ(second.Code, 1);
  EXPECT_EQ(second.Err,
            QStringLiteral("brimholt-archive: \"game.smc\" is being changed by another program; nothing was written\n"));
  EXPECT_EQ(ReadFile(RomPath), Image);
  EXPECT_EQ(Run(Args({"list", "game.smc"})).Code, 0);

  const std::vector<uint8_t> firstResult = Text("the first writer's image");
  TOutputSet outputs;
  outputs.AddInPlace(first, firstResult);
  outputs.Write();
  EXPECT_EQ(ReadFile(RomPath), firstResult);
}

#ifdef _WIN32

TEST_F(FileSafetyTest, AnInterruptedExtractionLeavesOnlyWholeFiles) {
  GTEST_SKIP() << "a console's Ctrl-C reaches every process of the console, the test runner's too: "
                  "it cannot be sent to the program alone here (nor is there inotify to time it)";
}
TEST_F(FileSafetyTest, AnInterruptedPackInPlaceChangesNothing) {
  GTEST_SKIP() << "a console's Ctrl-C reaches every process of the console, the test runner's too: "
                  "it cannot be sent to the program alone here (nor is there inotify to time it)";
}
TEST_F(FileSafetyTest, ExtractionReplacesALinkAtItsTarget) {
  GTEST_SKIP() << "QFile::link makes a shortcut on Windows, a regular file, not a symbolic link";
}
TEST_F(FileSafetyTest, TheRomInPlaceKeepsFollowingItsLink) {
  GTEST_SKIP() << "QFile::link makes a shortcut on Windows, a regular file, not a symbolic link";
}

#else

// Watches Folder and sends Signal to Process once the first file there that
// Wanted accepts is complete (closed after writing, or renamed into place).
// False when the program ended first.
bool InterruptAfterFirstFile(QProcess& Process, const QString& Folder, uint32_t Events,
                             const std::function<bool(const QString&)>& Wanted, int Signal,
                             const std::function<void()>& StartIt) {
  const TFolderWatch watch(Folder, Events);
  if (!watch.Watching()) return false;
  StartIt();
  return watch.SignalAtName(static_cast<pid_t>(Process.processId()), Signal, Wanted,
                            [&] { return Process.state() != QProcess::NotRunning; });
}

TEST_F(FileSafetyTest, AnInterruptedExtractionLeavesOnlyWholeFiles) {
  // Many archives, so that the signal comes long before the last.
  std::vector<TArchiveShape> shapes(3000, TArchiveShape{.Size = 2000, .Raw = true});
  const std::vector<TStoredArchive> archives = Generate(shapes);
  WriteFile(PathOf(QStringLiteral("big.smc")), ImageWithArchives(archives));
  const QString out = PathOf(QStringLiteral("out"));
  ASSERT_TRUE(QDir().mkpath(out));
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const QString& name : QDir(out).entryList(QDir::Files | QDir::Hidden)) QFile::remove(QDir(out).filePath(name));
    QProcess process;
    const bool sent = InterruptAfterFirstFile(process, out, IN_CREATE | IN_MOVED_TO, ArchiveFarAhead, signal,
                                              [&] { Start(process, Args({"extract", "big.smc", "-o", "out"})); });
    ASSERT_TRUE(sent) << "the extraction ended before the signal";
    const TProgramRun run = Finish(process);
    EXPECT_TRUE(run.Crashed) << signal;
    EXPECT_EQ(run.Code, signal);
    EXPECT_EQ(TemporariesIn(Dir.path()), QStringList());
    QStringList written = QDir(out).entryList(QDir::Files | QDir::Hidden);
    // The manifest, written by the clean-up, lists exactly the files whole.
    ASSERT_TRUE(written.removeOne(QStringLiteral("big.smc.manifest.json"))) << signal;
    const TManifestFile manifest = ReadManifest(out, QStringLiteral("big.smc"));
    ASSERT_EQ(manifest.State, TManifestState::Read);
    QStringList listed;
    for (const auto& [name, entry] : manifest.Manifest.Files) listed << name;
    written.sort();
    EXPECT_EQ(listed, written) << signal;
    EXPECT_GE(written.size(), 1);
    EXPECT_LT(written.size(), static_cast<qsizetype>(archives.size()));
    // Exactly the archives before the stop, though later ones were written
    // (and put at their names) ahead; the names printed are those, in order,
    // but for the last one when the signal came before it was printed.
    // (An archive whose first word looks like a stream's has an unpacked
    // copy too.)
    QStringList inOrder;
    for (int i = 0; inOrder.size() < written.size(); ++i) {
      const QString name = QStringLiteral("big.%1.smc").arg(i, 4, 10, QChar(u'0'));
      const QString unpacked = QStringLiteral("big.%1.dec.smc").arg(i, 4, 10, QChar(u'0'));
      ASSERT_TRUE(written.contains(name)) << name.toStdString() << " is missing, after " << i << " archives";
      inOrder << name;
      if (written.contains(unpacked)) inOrder << unpacked;
    }
    QStringList sorted = inOrder;
    sorted.sort();
    EXPECT_EQ(written, sorted) << signal;
    QStringList printed = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (QString& line : printed) line = QFileInfo(line).fileName();
    if (printed.size() < inOrder.size()) inOrder.removeLast();
    EXPECT_EQ(printed, inOrder) << signal;
    for (const QString& name : written) {
      if (name.contains(QStringLiteral(".dec."))) continue;  // an unpacked copy, whose bytes are the decoder's
      const int index = name.section(u'.', 1, 1).toInt();
      EXPECT_EQ(ReadFile(QDir(out).filePath(name)), archives[static_cast<std::size_t>(index)].Bytes) << name.toStdString();
    }
  }
}

// Stopped while it writes its outputs (after the first is complete beside
// its target): no output is in place, the ROM is as it was, and no
// temporary file is left.
TEST_F(FileSafetyTest, AnInterruptedPackInPlaceChangesNothing) {
  std::vector<uint8_t> big = ImageWithArchives({{.Bytes = Text("stored as it is"), .Raw = true}}, 16 << 20);
  WriteFile(RomPath, big);
  const QString folder = PathOf(QStringLiteral("files"));
  ASSERT_TRUE(QDir().mkpath(folder));
  WriteFile(QDir(folder).filePath(QStringLiteral("game.0000.smc")), Text("an edit"));
  for (const int signal : {SIGINT, SIGTERM}) {
    QProcess process;
    QStringList arguments = Args({"pack", "game.smc", "files", "--in-place"});
    for (const char* out : {"o1.smc", "o2.smc", "o3.smc", "o4.smc", "o5.smc", "o6.smc"})
      arguments << QStringLiteral("-o") << QString::fromLatin1(out);
    const bool sent = InterruptAfterFirstFile(
        process, Dir.path(), IN_CLOSE_WRITE, [](const QString& Name) { return IsTemporaryFileName(Name); }, signal,
        [&] { Start(process, arguments); });
    ASSERT_TRUE(sent) << "the pack ended before the signal";
    const TProgramRun run = Finish(process);
    EXPECT_TRUE(run.Crashed);
    EXPECT_EQ(run.Code, signal);
    EXPECT_EQ(TemporariesIn(Dir.path()), QStringList());
    EXPECT_EQ(ReadFile(RomPath), big);
    EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("o1.smc"))));
  }
}

// Extraction replaces a link planted at a target's name, to a file or to
// nowhere, and never writes through it.
TEST_F(FileSafetyTest, ExtractionReplacesALinkAtItsTarget) {
  const QString shared = PathOf(QStringLiteral("shared"));
  ASSERT_TRUE(QDir().mkpath(shared));
  WriteFile(PathOf(QStringLiteral("victim.txt")), Text("victim"));
  ASSERT_TRUE(QFile::link(PathOf(QStringLiteral("victim.txt")), QDir(shared).filePath(QStringLiteral("game.0001.smc"))));
  ASSERT_TRUE(QFile::link(PathOf(QStringLiteral("created.txt")), QDir(shared).filePath(QStringLiteral("game.0000.smc"))));
  const TProgramRun run = Run(Args({"extract", "game.smc", "-o", "shared"}));
  ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
  EXPECT_EQ(ReadFile(PathOf(QStringLiteral("victim.txt"))), Text("victim"));
  EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("created.txt"))));
  const QFileInfo replaced(QDir(shared).filePath(QStringLiteral("game.0001.smc")));
  EXPECT_FALSE(replaced.isSymLink());
  EXPECT_EQ(ReadFile(replaced.filePath()), Text("zz raw bytes"));
  EXPECT_FALSE(QFileInfo(QDir(shared).filePath(QStringLiteral("game.0000.smc"))).isSymLink());
}

// The ROM saved in place keeps following its link: the user chose that file.
TEST_F(FileSafetyTest, TheRomInPlaceKeepsFollowingItsLink) {
  ASSERT_TRUE(QFile::link(RomPath, PathOf(QStringLiteral("linked.smc"))));
  const TProgramRun run = Run(Args({"replace", "linked.smc", "1", "insert.bin", "--raw", "--in-place"}));
  ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
  EXPECT_TRUE(QFileInfo(PathOf(QStringLiteral("linked.smc"))).isSymLink());
  EXPECT_NE(ReadFile(RomPath), Image);
}

#endif

}  // namespace
