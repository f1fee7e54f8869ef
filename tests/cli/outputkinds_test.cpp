// Outputs that are not plain files (devices, FIFOs, sockets, the standard
// output), names that are the system's bytes and no text, the ROM named as
// its own patch, reports that cannot be printed, a reader of the output that
// goes away, links and nodes planted in a folder, and files the user may not
// write: what the command line does with each, run as a process through the
// shell.
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "document/manifest.h"
#include "support/greedystream.h"
#include "support/qtfiles.h"
#include "support/romimagebuilder.h"
#include "support/specialfiles.h"

using namespace qttest;
using namespace romtest;

namespace {

#ifdef _WIN32

TEST(OutputKindsTest, NeedsPosixNodes) {
  GTEST_SKIP() << "devices, FIFOs, sockets, signals and names that are no text are POSIX's";
}

#else

struct TShellRun {
  int Status = -1;  // as the shell reports it: 128 + N for a program ended by signal N
  QByteArray Out;
  QString Err;
};

// The node at Path itself (a link not followed): what must survive a write.
struct TNode {
  dev_t Device = 0;
  ino_t Inode = 0;
  mode_t Mode = 0;
  friend bool operator==(const TNode&, const TNode&) = default;
};

std::optional<TNode> NodeAt(const QString& Path) {
  struct stat status {};
  if (::lstat(QFile::encodeName(Path).constData(), &status) != 0) return std::nullopt;
  return TNode{status.st_dev, status.st_ino, status.st_mode};
}

class OutputKindsTest : public ::testing::Test {
 protected:
  QTemporaryDir Dir;
  std::vector<uint8_t> Image = ImageWithArchives(
      {{.Bytes = GreedyStream(Text("hello hello hello hello world"))}, {.Bytes = Text("zz raw bytes"), .Raw = true}},
      4096);

  void SetUp() override {
    WriteFile(PathOf("game.smc"), Image);
    WriteFile(PathOf("insert.bin"), Text("a new archive"));
  }

  QString PathOf(const char* Name) const { return Dir.filePath(QString::fromUtf8(Name)); }

  // Script run by bash in the test folder, the program as $0 ("$0" ...).
  TShellRun Shell(const QString& Script) {
    QProcess process;
    process.setWorkingDirectory(Dir.path());
    process.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), Script, QStringLiteral(BRIMHOLT_ARCHIVE)});
    TShellRun run;
    if (!process.waitForFinished(120000)) return run;
    run.Status = process.exitStatus() == QProcess::CrashExit ? 128 + process.exitCode() : process.exitCode();
    run.Out = process.readAllStandardOutput();
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
  }
  // The bytes a run writes to a plain file: what a stream must get.
  std::vector<uint8_t> Expected(const QString& Command, const char* Output, const char* Suffix) {
    const QString name = QStringLiteral("ref") + QLatin1String(Suffix);
    const TShellRun run = Shell(QStringLiteral("\"$0\" %1 %2 %3").arg(Command, QLatin1String(Output), name));
    EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
    std::vector<uint8_t> bytes = ReadFile(Dir.filePath(name));
    QFile::remove(Dir.filePath(name));
    return bytes;
  }
};

// Every output option into each kind of stream: the node is the same node
// afterwards and the stream got exactly the bytes a file would have.
TEST_F(OutputKindsTest, AStreamAtAnOutputIsWrittenIntoAndKept) {
  const struct {
    const char* Command;
    const char* Option;
    const char* Suffix;  // a patch's name tells its format
  } outputs[] = {
      {"replace game.smc 1 insert.bin --raw", "-o", ".smc"},
      {"replace game.smc 1 insert.bin --raw", "--patch", ".bps"},
      {"render game.smc 0", "-o", ".png"},
  };
  for (const auto& output : outputs) {
    SCOPED_TRACE(std::string(output.Command) + " " + output.Option);
    const QString command = QString::fromUtf8(output.Command);
    const std::vector<uint8_t> expected = Expected(command, output.Option, output.Suffix);
    ASSERT_FALSE(expected.empty());

    // A FIFO with a reader behind it.
    const QString fifo = QStringLiteral("fifo") + QLatin1String(output.Suffix);
    ASSERT_EQ(::mkfifo(QFile::encodeName(Dir.filePath(fifo)).constData(), 0600), 0);
    const std::optional<TNode> fifoNode = NodeAt(Dir.filePath(fifo));
    TShellRun run = Shell(QStringLiteral("cat %1 > got & \"$0\" %2 %3 %1; status=$?; wait; exit $status")
                              .arg(fifo, command, QLatin1String(output.Option)));
    EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
    EXPECT_EQ(NodeAt(Dir.filePath(fifo)), fifoNode);
    EXPECT_EQ(ReadFile(PathOf("got")), expected);

    // The standard output ("-", where a patch is BPS), and for an image a
    // link to it (a patch's name must tell its format).
    const bool image = std::string_view(output.Option) == "-o";
    for (const char* name : {"-", image ? "/dev/stdout" : "-"}) {
      run = Shell(QStringLiteral("\"$0\" %1 %2 %3 > got").arg(command, QLatin1String(output.Option), QLatin1String(name)));
      EXPECT_EQ(run.Status, 0) << name << run.Err.toStdString();
      EXPECT_EQ(ReadFile(PathOf("got")), expected) << name;
    }

    // A character device (the null device's numbers), made where only an
    // administrator may.
    if (::geteuid() == 0) {
      const QString device = QStringLiteral("null") + QLatin1String(output.Suffix);
      ASSERT_EQ(::mknod(QFile::encodeName(Dir.filePath(device)).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
      const std::optional<TNode> deviceNode = NodeAt(Dir.filePath(device));
      run = Shell(QStringLiteral("\"$0\" %1 %2 %3").arg(command, QLatin1String(output.Option), device));
      EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
      EXPECT_EQ(NodeAt(Dir.filePath(device)), deviceNode);
    }
  }
  if (::geteuid() != 0) GTEST_SKIP() << "the device case needs an administrator to make a device (mknod)";
}

// A socket is refused with the system's reason and left in place; a full
// device fails the command; "-" takes one output only, and not with a report.
TEST_F(OutputKindsTest, SocketsFullDevicesAndASecondStandardOutputAreRefused) {
  const TSpecialFiles special(Dir.path());
  const std::optional<TNode> socket = NodeAt(PathOf("socket"));
  TShellRun run = Shell(QStringLiteral("\"$0\" replace game.smc 1 insert.bin -o socket"));
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, QStringLiteral("brimholt-archive: Unable to open file \"socket\": No such device or address\n"));
  EXPECT_EQ(NodeAt(PathOf("socket")), socket);

  run = Shell(QStringLiteral("\"$0\" render game.smc 0 -o /dev/full"));
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, QStringLiteral("brimholt-archive: Unable to write file \"/dev/full\": No space left on device\n"));

  const struct {
    const char* Script;
    int Status;
  } misuses[] = {
      {"\"$0\" replace game.smc 1 insert.bin -o - --patch -", 2},
      {"\"$0\" replace game.smc 1 insert.bin -o - -o -", 2},
      {"\"$0\" extract game.smc -o -", 2},
      {"mkdir -p files && \"$0\" pack game.smc files -o -", 2},
  };
  for (const auto& misuse : misuses) {
    run = Shell(QString::fromUtf8(misuse.Script));
    EXPECT_EQ(run.Status, misuse.Status) << misuse.Script;
    EXPECT_TRUE(run.Out.isEmpty()) << misuse.Script;
  }
  EXPECT_EQ(ReadFile(PathOf("game.smc")), Image);
}

// Extraction onto a name that holds a device or a FIFO stops there: the node
// stays, the files before it are whole and in the manifest.
TEST_F(OutputKindsTest, ExtractionOntoANodeStopsThereWithTheFilesBeforeIt) {
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("out")));
  const QString target = PathOf("out/game.0001.smc");
  const QByteArray native = QFile::encodeName(target);
  const bool device = ::geteuid() == 0;
  ASSERT_EQ(device ? ::mknod(native.constData(), S_IFCHR | 0666, makedev(1, 3)) : ::mkfifo(native.constData(), 0600), 0);
  const std::optional<TNode> node = NodeAt(target);
  const TShellRun run = Shell(QStringLiteral("\"$0\" extract game.smc -o out"));
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(run.Err.endsWith(QStringLiteral("brimholt-archive: Unable to open file \"out/game.0001.smc\": Not a "
                                              "regular file\n")))
      << run.Err.toStdString();
  EXPECT_EQ(NodeAt(target), node);
  const TManifestFile manifest = ReadManifest(PathOf("out"), QStringLiteral("game.smc"));
  ASSERT_EQ(manifest.State, TManifestState::Read);
  QStringList listed;
  for (const auto& [name, entry] : manifest.Manifest.Files) listed << name;
  EXPECT_EQ(listed, QStringList({QStringLiteral("game.0000.dec.smc"), QStringLiteral("game.0000.smc")}));
  EXPECT_EQ(ManifestEntryOf(ReadFile(PathOf("out/game.0000.smc"))), manifest.Manifest.Files.at(QStringLiteral("game.0000.smc")));
  if (!device) GTEST_SKIP() << "only the FIFO case ran: a device needs an administrator (mknod)";
}

// A working folder whose name is no UTF-8 (byte 0xE9) beside its twin with
// U+FFFD: every write goes to the folder the program runs in.
TEST_F(OutputKindsTest, AWorkingFolderNamedInBytesThatAreNoTextIsWrittenItself) {
  const QByteArray latin = QFile::encodeName(Dir.path()) + "/caf\xe9";
  const QByteArray twin = QFile::encodeName(Dir.path()) + "/caf\xef\xbf\xbd";
  // Made by the shell: a Qt name would be text.
  const TShellRun made = Shell(QStringLiteral(
      "for f in \"$(printf 'caf\\351')\" \"$(printf 'caf\\357\\277\\275')\"; do mkdir \"$f\" && cp game.smc \"$f/rom.smc\"; done && "
      "cp insert.bin \"$(printf 'caf\\351')/a.bin\""));
  ASSERT_EQ(made.Status, 0) << made.Err.toStdString();
  const TShellRun run = Shell(QStringLiteral(
      "cd \"$(printf 'caf\\351')\" && \"$0\" replace rom.smc 1 a.bin --raw --in-place && "
      "\"$0\" replace rom.smc 1 a.bin --raw -o out.smc && mkdir -p sub && \"$0\" extract rom.smc -q -o sub"));
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  const auto bytesOf = [](const QByteArray& Native) {
    std::ifstream file(Native.toStdString(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
  };
  EXPECT_NE(bytesOf(latin + "/rom.smc"), Image);
  EXPECT_EQ(bytesOf(latin + "/out.smc"), bytesOf(latin + "/rom.smc"));
  EXPECT_EQ(bytesOf(latin + "/sub/rom.0001.smc"), Text(std::string_view("a new archive\0", 14)));  // padded
  EXPECT_EQ(bytesOf(twin + "/rom.smc"), Image);
  EXPECT_EQ(Shell(QStringLiteral("ls -A \"$(printf 'caf\\357\\277\\275')\"")).Out, QByteArray("rom.smc\n"));
  Shell(QStringLiteral("rm -rf caf*"));  // names that a text form of the folder cannot remove
}

// The ROM is never its own patch, whatever its name says.
TEST_F(OutputKindsTest, ThePatchNamingTheRomIsAUsageError) {
  WriteFile(PathOf("game.bps"), Image);
  for (const char* script : {"\"$0\" replace game.bps 1 insert.bin --raw --patch game.bps",
                             "\"$0\" replace game.bps 1 insert.bin --raw --in-place --patch ./game.bps"}) {
    const TShellRun run = Shell(QString::fromUtf8(script));
    EXPECT_EQ(run.Status, 2) << script << run.Err.toStdString();
    EXPECT_EQ(ReadFile(PathOf("game.bps")), Image) << script;
  }
}

// The report comes once the outputs are in place: a standard output that
// cannot take it fails the run and says what was written; an output that
// fails leaves nothing printed as replaced.
TEST_F(OutputKindsTest, PacksReportIsPrintedOnlyOnceTheOutputsAreInPlace) {
  ASSERT_EQ(Shell(QStringLiteral("\"$0\" extract game.smc -q -o files")).Status, 0);
  WriteFile(PathOf("files/game.0001.smc"), Text("an edit"));

  TShellRun run = Shell(QStringLiteral("\"$0\" pack game.smc files -o /dev/full"));
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
  EXPECT_EQ(ReadFile(PathOf("game.smc")), Image);

  run = Shell(QStringLiteral("\"$0\" pack game.smc files --in-place --patch hack.bps >&-"));
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, QStringLiteral("brimholt-archive: game.smc and hack.bps were written, but the report could not "
                                    "be printed: Bad file descriptor\n"));
  EXPECT_NE(ReadFile(PathOf("game.smc")), Image);
  EXPECT_EQ(ReadManifest(PathOf("files"), QStringLiteral("game.smc")).Manifest.Files.at(QStringLiteral("game.0001.smc")),
            ManifestEntryOf(Text("an edit")));
}

// extract | head: the reader goes away after the first line. The program
// ends by SIGPIPE, cleaned up, with a manifest of exactly the files whole;
// started with SIGPIPE ignored, it sees the write error and exits 1 the same.
TEST_F(OutputKindsTest, AReaderGoneAwayEndsTheExtractionCleanedUp) {
  std::vector<TArchiveShape> shapes(3000, TArchiveShape{.Size = 200, .Raw = true});
  WriteFile(PathOf("big.smc"), ImageWithArchives(Generate(shapes)));
  const struct {
    const char* Setup;
    int Status;
  } cases[] = {{"", 141}, {"trap '' PIPE; ", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Setup);
    QDir(PathOf("out")).removeRecursively();
    const TShellRun run = Shell(QStringLiteral("%1\"$0\" extract big.smc -o out | head -1 > /dev/null; "
                                               "exit ${PIPESTATUS[0]}")
                                    .arg(QLatin1String(c.Setup)));
    EXPECT_EQ(run.Status, c.Status) << run.Err.toStdString();
    QStringList written = QDir(PathOf("out")).entryList(QDir::Files | QDir::Hidden);
    ASSERT_TRUE(written.removeOne(QStringLiteral("big.smc.manifest.json"))) << written.join(u' ').toStdString();
    QStringList listed;
    for (const auto& [name, entry] : ReadManifest(PathOf("out"), QStringLiteral("big.smc")).Manifest.Files) listed << name;
    written.sort();
    EXPECT_EQ(listed, written);
    EXPECT_LT(written.size(), 3000);
  }
}

// A link or a node planted at an archive's name in the folder: pack refuses
// it, naming it, and writes nothing; the linked file goes nowhere.
TEST_F(OutputKindsTest, PackRefusesALinkOrANodeInTheFolder) {
  ASSERT_EQ(Shell(QStringLiteral("\"$0\" extract game.smc -q -o files")).Status, 0);
  WriteFile(PathOf("secret"), Text("root's own"));
  const struct {
    const char* Make;
    const char* Problem;
  } cases[] = {
      {"ln -s ../secret files/game.0001.smc",
       "brimholt-archive: files/game.0001.smc is a symbolic link: put the file itself there\n"},
      {"mkfifo files/game.0001.smc", "brimholt-archive: files/game.0001.smc is not a regular file\n"},
  };
  for (const auto& c : cases) {
    const TShellRun run = Shell(QStringLiteral("rm -f files/game.0001.smc && %1 && \"$0\" pack game.smc files "
                                               "--in-place --patch share.bps")
                                    .arg(QLatin1String(c.Make)));
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, QLatin1String(c.Problem) + QStringLiteral("brimholt-archive: nothing was written\n"));
    EXPECT_EQ(ReadFile(PathOf("game.smc")), Image);
    EXPECT_FALSE(QFile::exists(PathOf("share.bps")));
  }
}

// A file the user may not write is refused as a shell's redirection refuses
// it, though the folder would let a rename replace it; an administrator, whom
// the system lets write it, writes it and it keeps its mode. The normal user
// is "nobody", the run's privileges dropped in the child.
TEST_F(OutputKindsTest, AFileTheUserMayNotWriteIsRefusedWithTheReason) {
  ASSERT_EQ(::chmod(QFile::encodeName(Dir.path()).constData(), 0755), 0);
  const QString shared = PathOf("shared");
  ASSERT_TRUE(QDir().mkdir(shared));
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
  for (const char* name : {"game.smc", "out.smc", "insert.bin"}) {
    const QString path = QDir(shared).filePath(QString::fromUtf8(name));
    WriteFile(path, std::string_view(name) == "insert.bin" ? Text("a new archive") : Image);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
  }
  const QString asNobody = QStringLiteral("setpriv --reuid=nobody --regid=nogroup --clear-groups ");
  if (::geteuid() == 0 && Shell(asNobody + QStringLiteral("true")).Status == 0) {
    for (const char* output : {"-o out.smc", "--in-place"}) {
      const TShellRun run = Shell(QStringLiteral("cd shared && %1\"$0\" replace game.smc 1 insert.bin --raw %2")
                                      .arg(asNobody, QLatin1String(output)));
      EXPECT_EQ(run.Status, 1) << output;
      const QString file = QLatin1String(output) == QLatin1String("--in-place") ? QStringLiteral("game.smc")
                                                                                : QStringLiteral("out.smc");
      EXPECT_EQ(run.Err, QStringLiteral("brimholt-archive: Unable to open file \"%1\": Permission denied\n").arg(file));
      EXPECT_EQ(ReadFile(QDir(shared).filePath(file)), Image);
    }
    const TShellRun unreadable =
        Shell(QStringLiteral("mkdir -m 0700 shared/files && %1\"$0\" pack shared/game.smc shared/files -o shared/x.smc")
                  .arg(asNobody));
    EXPECT_EQ(unreadable.Status, 1);
    EXPECT_EQ(unreadable.Err, QStringLiteral("brimholt-archive: Unable to read folder \"shared/files\": Permission "
                                             "denied\nbrimholt-archive: nothing was written\n"));
  }
  if (::geteuid() != 0) {
    const TShellRun run = Shell(QStringLiteral("cd shared && \"$0\" replace game.smc 1 insert.bin --raw -o out.smc"));
    EXPECT_EQ(run.Err, QStringLiteral("brimholt-archive: Unable to open file \"out.smc\": Permission denied\n"));
    GTEST_SKIP() << "the administrator's case needs root";
  }
  const TShellRun run = Shell(QStringLiteral("cd shared && \"$0\" replace game.smc 1 insert.bin --raw -o out.smc"));
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_NE(ReadFile(QDir(shared).filePath("out.smc")), Image);
  EXPECT_EQ(NodeAt(QDir(shared).filePath("out.smc"))->Mode & 07777, 0444u);
}

// info and diff read only what the directory can reach: a 2000 MiB file
// (sparse: the image, then zeros) in a run limited to 1 GiB of memory.
TEST_F(OutputKindsTest, InfoAndDiffOfAHugeFileReadOnlyWhatTheDirectoryReaches) {
  if (Shell(QStringLiteral("ulimit -v 1048576 && \"$0\" --version")).Status != 0)
    GTEST_SKIP() << "the program does not start in 1 GiB of address space (a sanitizer's build reserves more)";
  const TShellRun run = Shell(QStringLiteral("cp game.smc huge.smc && truncate -s 2000M huge.smc && ulimit -v 1048576 && "
                                             "\"$0\" info huge.smc && \"$0\" diff huge.smc game.smc"));
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Out.contains("\nSize: 2097152000 bytes\nArchives: 2\n")) << run.Out.toStdString();
  QFile::remove(PathOf("huge.smc"));
}

// A folder that cannot be made gives the system's reason; a name holding a
// line break is printed with it escaped, so that it forges no line.
TEST_F(OutputKindsTest, ReasonsAndNamesAsPrinted) {
  WriteFile(PathOf("plain"), Text("a file"));
  TShellRun run = Shell(QStringLiteral("\"$0\" extract game.smc -o plain/sub"));
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, QStringLiteral("brimholt-archive: Unable to make folder \"plain/sub\": Not a directory\n"));

  WriteFile(PathOf("a\nFree: 999999 bytes"), Image);
  run = Shell(QStringLiteral("\"$0\" info $'a\\nFree: 999999 bytes'"));
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Out.startsWith("File: \"a\\nFree: 999999 bytes\"\n")) << run.Out.toStdString();
  EXPECT_EQ(run.Out.count("Free: "), 2);  // the name's, escaped on the File line, and the real one
  run = Shell(QStringLiteral("\"$0\" dump $'a\\nFree: 999999 bytes' 99"));
  EXPECT_EQ(run.Status, 2);
  EXPECT_TRUE(run.Err.startsWith(QStringLiteral("brimholt-archive: no archive 99 in \"a\\nFree: 999999 bytes\""))) << run.Err.toStdString();
}

#endif

}  // namespace
