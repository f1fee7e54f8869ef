// The file store: what it agrees to read, reads whose length does not hold,
// and the two ways of writing (flushed file by file, or as a batch).
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

#include "system/filestore.h"
#include "system/operationerror.h"
#include "support/specialfiles.h"
#include "support/testbytes.h"

// Messages in failures as text.
void PrintTo(const QString& Text, std::ostream* Out) { *Out << Text.toStdString(); }

namespace {

using testbytes::Text;

void PutFile(const QString& Path, const std::vector<uint8_t>& Bytes) {
  QFile file(Path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<qint64>(Bytes.size())),
            static_cast<qint64>(Bytes.size()));
}

std::vector<uint8_t> FileBytes(const QString& Path) {
  QFile file(Path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray all = file.readAll();
  return std::vector<uint8_t>(all.begin(), all.end());
}

QString ErrorOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const TOperationError& error) {
    return error.Message();
  }
  return QStringLiteral("(no error)");
}

// QFile::link makes a shell shortcut on Windows: a file of its own, not a link.
constexpr const char* NoSymbolicLinks = "needs a symbolic link, which QFile::link does not make on Windows";

class FileStoreTest : public ::testing::Test {
 protected:
  QTemporaryDir Dir;
  QString PathOf(const QString& Name) const { return Dir.filePath(Name); }
  QStringList Entries() const { return QDir(Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden, QDir::Name); }
};

// A read that waited would hang here; the test's ctest timeout turns that into a failure.
TEST_F(FileStoreTest, OnlyRegularFilesAreReadAndNothingWaits) {
  if (!HasSpecialFiles) GTEST_SKIP() << NoSpecialFiles;
  const TSpecialFiles special(Dir.path());
  ASSERT_TRUE(QFile::link(PathOf("nothing"), PathOf("dangling")));

  for (const QString& path : special.Paths() + QStringList({PathOf("dangling"), QString()})) {
    int64_t length = -1;
    EXPECT_EQ(ErrorOf([&] { ReadWholeFile(path, 1 << 20, length); }), UnableToOpenFileMessage(path))
        << path.toStdString();
  }
}

TEST_F(FileStoreTest, ARegularFileOrALinkToItIsReadWhole) {
#ifdef _WIN32
  GTEST_SKIP() << NoSymbolicLinks;
#endif
  const std::vector<uint8_t> bytes = Text("exact bytes");
  PutFile(PathOf("game.smc"), bytes);
  ASSERT_TRUE(QFile::link(PathOf("game.smc"), PathOf("link.smc")));

  for (const QString& path : {PathOf("game.smc"), PathOf("link.smc")}) {
    int64_t length = -1;
    EXPECT_EQ(ReadWholeFile(path, 100, length), bytes);
    EXPECT_EQ(length, static_cast<int64_t>(bytes.size()));
    // One byte over the limit: the length is told, nothing is read.
    EXPECT_EQ(ReadWholeFile(path, length - 1, length), std::nullopt);
    EXPECT_EQ(length, static_cast<int64_t>(bytes.size()));
  }
  PutFile(PathOf("empty"), {});
  int64_t length = -1;
  EXPECT_EQ(ReadWholeFile(PathOf("empty"), 0, length), std::vector<uint8_t>{});
  EXPECT_EQ(length, 0);
}

// The length taken before the read against the bytes the file really holds:
// it shrank (fewer) or grew (more) in between.
TEST(ReadExactLengthTest, ALengthThatChangedIsAnError) {
  struct TCase {
    const char* Content;
    int64_t Length;
    bool Fails;
  };
  for (const TCase& c : {TCase{"0123456789", 10, false}, TCase{"", 0, false}, TCase{"0123456789", 9, true},
                         TCase{"0123456789", 11, true}, TCase{"0", 0, true}, TCase{"", 1, true}}) {
    QByteArray content(c.Content);
    QBuffer device(&content);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    const QString path = QStringLiteral("/some/file.bin");
    if (c.Fails) {
      const QString error = ErrorOf([&] { ReadExactLength(device, c.Length, path); });
      EXPECT_EQ(error, QStringLiteral("Unable to read file \"/some/file.bin\": its length changed while it was "
                                      "read (it was %1 bytes long when the read began).")
                           .arg(c.Length))
          << c.Content << " " << c.Length;
    } else {
      EXPECT_EQ(ReadExactLength(device, c.Length, path), std::vector<uint8_t>(content.begin(), content.end()));
    }
  }
}

// A path is put into a message as it is, also when it holds a "%1" of its own.
TEST(ReadExactLengthTest, APathWithAPlaceMarkerIsQuotedAsItIs) {
  const QString path = QStringLiteral("/some/%1 %2/file.bin");
  QByteArray content("0123456789");
  QBuffer shorter(&content);
  ASSERT_TRUE(shorter.open(QIODevice::ReadOnly));
  EXPECT_EQ(ErrorOf([&] { ReadExactLength(shorter, 11, path); }),
            QStringLiteral("Unable to read file \"/some/%1 %2/file.bin\": its length changed while it was read (it "
                           "was 11 bytes long when the read began)."));
  QBuffer unreadable(&content);
  ASSERT_TRUE(unreadable.open(QIODevice::WriteOnly));
  EXPECT_TRUE(ErrorOf([&] { ReadExactLength(unreadable, 10, path); })
                  .startsWith(QStringLiteral("Unable to read file \"/some/%1 %2/file.bin\": 0 of 10 bytes were read (")));
}

// Both ways of writing behave alike apart from when the data reaches the disk
// and what they do with a link at the target's name.
struct TWriter {
  const char* Name;
  std::function<void(const QString&, const std::vector<uint8_t>&)> Write;
  bool FollowsLinks;
};
void PrintTo(const TWriter& Writer, std::ostream* Out) { *Out << Writer.Name; }

class WriterTest : public FileStoreTest, public ::testing::WithParamInterface<TWriter> {
 protected:
  void Write(const QString& Path, const std::vector<uint8_t>& Bytes) { GetParam().Write(Path, Bytes); }
};

TEST_P(WriterTest, CreatesAndReplacesFilesWithNothingLeftBeside) {
#ifdef _WIN32
  GTEST_SKIP() << NoSymbolicLinks;
#endif
  Write(PathOf("new.bin"), Text("first"));
  EXPECT_EQ(FileBytes(PathOf("new.bin")), Text("first"));
  Write(PathOf("empty.bin"), {});
  EXPECT_TRUE(QFile::exists(PathOf("empty.bin")));
  EXPECT_EQ(QFileInfo(PathOf("empty.bin")).size(), 0);

  // A replaced file keeps its permissions.
  ASSERT_TRUE(QFile::setPermissions(PathOf("new.bin"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner | QFileDevice::ReadOther));
  const QFileDevice::Permissions odd = QFile::permissions(PathOf("new.bin"));
  Write(PathOf("new.bin"), Text("second"));
  EXPECT_EQ(FileBytes(PathOf("new.bin")), Text("second"));
  EXPECT_EQ(QFile::permissions(PathOf("new.bin")), odd);
  EXPECT_EQ(Entries(), QStringList({"empty.bin", "new.bin"}));
}

// A link planted at the target's name, to a file or to nowhere: followed, the
// file it names gets the bytes; replaced, the link becomes the file and what
// it pointed at is untouched (and a dangling link creates nothing).
TEST_P(WriterTest, ALinkAtTheTargetIsFollowedOrReplaced) {
#ifdef _WIN32
  GTEST_SKIP() << NoSymbolicLinks;
#endif
  PutFile(PathOf("victim.txt"), Text("victim"));
  ASSERT_TRUE(QFile::link(PathOf("victim.txt"), PathOf("link.bin")));
  ASSERT_TRUE(QFile::link(PathOf("nowhere.txt"), PathOf("dangling.bin")));
  Write(PathOf("link.bin"), Text("through the link"));
  Write(PathOf("dangling.bin"), Text("through the dangling link"));
  if (GetParam().FollowsLinks) {
    EXPECT_TRUE(QFileInfo(PathOf("link.bin")).isSymLink());
    EXPECT_EQ(FileBytes(PathOf("victim.txt")), Text("through the link"));
    EXPECT_EQ(FileBytes(PathOf("nowhere.txt")), Text("through the dangling link"));
  } else {
    EXPECT_FALSE(QFileInfo(PathOf("link.bin")).isSymLink());
    EXPECT_FALSE(QFileInfo(PathOf("dangling.bin")).isSymLink());
    EXPECT_EQ(FileBytes(PathOf("link.bin")), Text("through the link"));
    EXPECT_EQ(FileBytes(PathOf("dangling.bin")), Text("through the dangling link"));
    EXPECT_EQ(FileBytes(PathOf("victim.txt")), Text("victim"));
    EXPECT_FALSE(QFileInfo::exists(PathOf("nowhere.txt")));
  }
}

TEST_P(WriterTest, APlaceThatCannotHoldTheFileIsRefusedAndLeftAsItWas) {
  ASSERT_TRUE(QDir(Dir.path()).mkdir("folder"));
  PutFile(PathOf("plain"), Text("plain"));
  for (const QString& bad : {PathOf("folder"), PathOf("nofolder/out.bin"), PathOf("plain/out.bin"), QString()}) {
    EXPECT_EQ(ErrorOf([&] { Write(bad, Text("bytes")); }), UnableToOpenFileMessage(bad)) << bad.toStdString();
  }
  EXPECT_EQ(Entries(), QStringList({"folder", "plain"}));
  EXPECT_TRUE(QDir(PathOf("folder")).isEmpty());
  EXPECT_EQ(FileBytes(PathOf("plain")), Text("plain"));
}

INSTANTIATE_TEST_SUITE_P(
    BothWays, WriterTest,
    ::testing::Values(TWriter{"FlushedFollowingLinks",
                              [](const QString& Path, const std::vector<uint8_t>& Bytes) {
                                WriteWholeFile(Path, Bytes, TLinkAtTarget::Follow);
                              },
                              true},
                      TWriter{"Flushed", [](const QString& Path, const std::vector<uint8_t>& Bytes) {
                                WriteWholeFile(Path, Bytes);
                              },
                              false},
                      TWriter{"Batch",
                              [](const QString& Path, const std::vector<uint8_t>& Bytes) {
                                TWriteBatch batch;
                                batch.WriteWholeFile(Path, Bytes);
                                batch.Sync();
                              },
                              false}),
    [](const ::testing::TestParamInfo<TWriter>& Info) { return std::string(Info.param.Name); });

TEST_F(FileStoreTest, ABatchWritesIntoSeveralFoldersAndSyncsThemAll) {
  ASSERT_TRUE(QDir(Dir.path()).mkdir("a"));
  ASSERT_TRUE(QDir(Dir.path()).mkdir("b"));
  TWriteBatch batch;
  batch.WriteWholeFile(PathOf("a/1.bin"), Text("one"));
  batch.WriteWholeFile(PathOf("b/2.bin"), Text("two"));
  batch.WriteWholeFile(PathOf("a/1.bin"), Text("one again"));
  batch.Sync();
  // The batch can go on after a sync.
  batch.WriteWholeFile(PathOf("b/3.bin"), Text("three"));
  batch.Sync();
  EXPECT_EQ(FileBytes(PathOf("a/1.bin")), Text("one again"));
  EXPECT_EQ(FileBytes(PathOf("b/2.bin")), Text("two"));
  EXPECT_EQ(FileBytes(PathOf("b/3.bin")), Text("three"));
  EXPECT_EQ(QDir(PathOf("a")).entryList(QDir::Files), QStringList({"1.bin"}));
  EXPECT_EQ(QDir(PathOf("b")).entryList(QDir::Files), QStringList({"2.bin", "3.bin"}));
}

}  // namespace
