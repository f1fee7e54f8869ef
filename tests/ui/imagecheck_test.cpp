// The window and a file that is not an image of the game, or one behind a
// copier's header.
#include <QLabel>
#include <random>

#include "patch/bpspatch.h"
#include "support/greedystream.h"
#include "support/windowfixture.h"

namespace {

// A raw archive sits between two streams, so the row comparisons cover both kinds, and replacing
// archive 0 has archives behind it to move.
std::vector<uint8_t> BankedImage() {
  return InWholeBanks(ImageWithArchives({{.Bytes = GreedyStream(Text("abc abc abc abc"))},
                                         {.Bytes = Text("raw"), .Raw = true},
                                         {.Bytes = GreedyStream(Text("xyz xyz xyz"))}},
                                        64));
}

class ImageCheckTest : public WindowTest {
 protected:
  QString FreeText() const { return Window->findChild<QLabel*>(QStringLiteral("lbFree"))->text(); }
};

TEST_F(ImageCheckTest, OpeningAFileThatIsNoImageSaysSoHoweverItIsOpened) {
  // The fixed seed gives the same noise on each run and platform, as the standard defines this
  // generator's output. The row count checked below depends on these bytes.
  std::mt19937 random(35);
  std::vector<uint8_t> noise(300000);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
  const QString path = OpenRom(noise, QStringLiteral("noise.bin"));
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  // Copied, not referenced: the second opening appends to Messages, which may reallocate and leave
  // a reference dangling.
  const TMessageCall note = Dialogs.Messages[0];
  // The start and the end are compared separately, which leaves the reason between them free to
  // change.
  EXPECT_TRUE(note.Text.startsWith(QStringLiteral("The file \"%1\" does not look like a Brimholt ROM image: ").arg(path)))
      << note.Text.toStdString();
  EXPECT_TRUE(note.Text.endsWith(QStringLiteral(". It is shown as it is.")));
  EXPECT_EQ(note.Caption, "Open ROM");
  EXPECT_EQ(note.Icon, TMessageIcon::Information);
  EXPECT_EQ(note.Buttons, TMessageButtons::Ok);
  EXPECT_GT(RowCount(), 0);  // shown as it is

  // A ROM named when the program starts or dropped on the window: the same.
  Dialogs.SaveAnswers.push_back(std::nullopt);
  Form().miClose->trigger();
  Window->OpenNamedRom(path);
  // The list is not cleared in between, so the second opening must add exactly one note.
  ASSERT_EQ(Dialogs.Messages.size(), 2u);
  EXPECT_EQ(Dialogs.Messages[1].Text, note.Text);
}

TEST_F(ImageCheckTest, AnImageEmptyOrHeaderedOpensWithoutANote) {
  const std::vector<uint8_t> image = BankedImage();
  for (const std::vector<uint8_t>& file : {image, WithCopierHeader(image, 0x55, true), std::vector<uint8_t>()}) {
    OpenRom(file);
    // Messages is not cleared between the passes, so a note from an earlier file would show up
    // here too. The streamed text is evaluated only when the check fails, so an empty list is not
    // indexed.
    EXPECT_TRUE(Dialogs.Messages.empty()) << Dialogs.Messages[0].Text.toStdString();
    Dialogs.SaveAnswers.push_back(std::nullopt);
    Form().miClose->trigger();
  }
}

TEST_F(ImageCheckTest, AHeaderedImageIsShownAndSavedAsTheImageBehindTheHeader) {
  const std::vector<uint8_t> image = BankedImage();
  const std::vector<uint8_t> file = WithCopierHeader(image, 0x55, true);
  // The plain image is opened first to record the rows and the free space that the headered file
  // must reproduce.
  OpenRom(image, QStringLiteral("plain.smc"));
  std::vector<QStringList> rows;
  for (int row = 0; row < RowCount(); ++row) rows.push_back(RowTexts(row));
  const QString free = FreeText();
  Dialogs.SaveAnswers.push_back(std::nullopt);
  Form().miClose->trigger();

  OpenRom(file);
  for (int row = 0; row < RowCount(); ++row) EXPECT_EQ(RowTexts(row), rows[static_cast<std::size_t>(row)]);
  // The header may add its own remark to the label but must not count towards the free space.
  EXPECT_EQ(FreeText(), free + QStringLiteral(" \u00B7 Header: 512 bytes"));

  // A replacement, taken back and made again, then Close ROM.
  WriteFile(PathOf("edit.bin"), Text("a longer edit that moves the archives behind it"));
  SelectRow(0);
  Dialogs.OpenAnswers.push_back(PathOf("edit.bin"));
  Dialogs.MessageAnswers.push_back(TMessageAnswer::Yes);
  Form().miCompressReplace->trigger();
  ASSERT_EQ(Dialogs.Messages.back().Text, "Data was successfully compressed and inserted!");
  const std::vector<uint8_t> replaced = LoadedImage();
  Form().miUndo->trigger();
  // The loaded image equals the one without a header, so undo works on the image alone.
  EXPECT_EQ(LoadedImage(), image);
  Form().miRedo->trigger();
  // Create Patch: between the images, as patches are shared.
  Dialogs.SaveAnswers.push_back(PathOf("edit.bps"));
  Form().miCreatePatch->trigger();
  // The patch is applied to the headerless image. Had it been made from the file, its contents
  // would lie 512 bytes further on and the result would differ.
  EXPECT_EQ(ApplyBpsPatch(ReadFile(PathOf("edit.bps")), image).Bytes, replaced);
  Dialogs.SaveAnswers.push_back(PathOf("saved.smc"));
  Form().miClose->trigger();
  // Saving puts the same header, filled with 0x55, back in front of the edited image.
  EXPECT_EQ(ReadFile(PathOf("saved.smc")), WithCopierHeader(replaced, 0x55, true));
  // The longer archive takes its room from the free space, so the image does not grow.
  EXPECT_EQ(replaced.size(), image.size());
}

}  // namespace
