// Open ROM and Compress & Replace given a file that is not a regular file: a
// pipe, folder, socket or device is refused at once with the error box, the
// disk stays as it was and the window goes on working.
#include <QDirIterator>
#include <map>

#include "support/specialfiles.h"
#include "support/windowfixture.h"

namespace {

const std::vector<TStoredArchive> TwoArchives = {
    {.Bytes = Bytes({0x34, 0x12, 1, 2, 3, 4})},
    {.Bytes = Bytes({0xCD, 0xAB, 9, 10}), .Raw = true},
};

class NonRegularTest : public WindowTest {
 protected:
  void SetUp() override {
    if (!HasSpecialFiles) GTEST_SKIP() << NoSpecialFiles;
  }

  // Every entry of the test folder, with the bytes of each regular file.
  std::map<QString, std::vector<uint8_t>> Disk() const {
    std::map<QString, std::vector<uint8_t>> entries;
    QDirIterator it(Dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QFileInfo info(path);
      entries[path] = info.isFile() && !info.isSymLink() ? ReadFile(path) : std::vector<uint8_t>{};
    }
    return entries;
  }

  std::vector<uint8_t> Image() const { return {Window->Rom().Data(), Window->Rom().Data() + Window->Rom().Size()}; }

  // Made before the window is used; a read that waited on the pipe would hang
  // the test until its ctest timeout fails it.
  TSpecialFiles Special{Dir.path()};
};

TEST_F(NonRegularTest, OpenRomRefusesEachAndALaterOpenWorks) {
  const QString rom = PathOf("game.smc");
  const std::vector<uint8_t> image = ImageWithArchives(TwoArchives);
  WriteFile(rom, image);
  const auto disk = Disk();

  for (const QString& path : Special.Paths()) {
    Dialogs.OpenAnswers.push_back(path);
    Form().miOpen->trigger();
    ASSERT_FALSE(Dialogs.Errors.empty()) << path.toStdString();
    EXPECT_EQ(Dialogs.Errors.back().section(u'\n', 0, 0), QStringLiteral("Unable to open file \"%1\"").arg(path));
    EXPECT_EQ(MenuStates(), NoRomStates);
    EXPECT_EQ(RowCount(), 0);
    EXPECT_FALSE(Window->Rom().HasData());
  }
  EXPECT_EQ(Dialogs.Errors.size(), static_cast<std::size_t>(Special.Paths().size()));
  EXPECT_EQ(Disk(), disk);

  // A link to a good image opens it as the image itself would.
  ASSERT_TRUE(QFile::link(rom, PathOf("link.smc")));
  Dialogs.OpenAnswers.push_back(PathOf("link.smc"));
  Form().miOpen->trigger();
  EXPECT_EQ(Dialogs.Errors.size(), static_cast<std::size_t>(Special.Paths().size()));
  EXPECT_EQ(Window->RomFileName(), PathOf("link.smc"));
  EXPECT_EQ(RowCount(), 2);
  EXPECT_EQ(Image(), image);
}

TEST_F(NonRegularTest, CompressReplaceRefusesEachAndALaterReplaceWorks) {
  const std::vector<uint8_t> image = ImageWithArchives(TwoArchives);
  OpenRom(image);
  const auto disk = Disk();
  SelectRow(1);

  for (const QString& path : Special.Paths()) {
    Dialogs.OpenAnswers.push_back(path);
    Form().miCompressReplace->trigger();
    ASSERT_FALSE(Dialogs.Errors.empty()) << path.toStdString();
    EXPECT_EQ(Dialogs.Errors.back().section(u'\n', 0, 0), QStringLiteral("Unable to open file \"%1\"").arg(path));
  }
  EXPECT_EQ(Dialogs.Errors.size(), static_cast<std::size_t>(Special.Paths().size()));
  EXPECT_TRUE(Dialogs.Messages.empty());  // not even the compress question
  EXPECT_EQ(Image(), image);
  EXPECT_FALSE(Window->RomModified());
  EXPECT_EQ(Disk(), disk);

  // Through a link, a file replaces the archive (stored raw, as answered).
  WriteFile(PathOf("insert.bin"), Bytes({7, 7, 7, 7}));
  ASSERT_TRUE(QFile::link(PathOf("insert.bin"), PathOf("link.bin")));
  Dialogs.OpenAnswers.push_back(PathOf("link.bin"));
  Dialogs.MessageAnswers.push_back(TMessageAnswer::No);
  Form().miCompressReplace->trigger();
  EXPECT_EQ(Dialogs.Errors.size(), static_cast<std::size_t>(Special.Paths().size()));
  EXPECT_TRUE(Window->RomModified());
  const auto stored = Window->Rom().StoredBytes(1);
  EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.end()), Bytes({7, 7, 7, 7}));
}

}  // namespace
