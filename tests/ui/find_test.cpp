// Find in Archives: enabled as Extract & Decompress All, its hits for a
// known text, a hit shown in the list and the viewer, a table's encodings,
// a pattern refused, and the hits cleared when the image changes.
#include <QTest>

#include "drawing/hexdump.h"
#include "support/greedystream.h"
#include "ui/archiveviewer.h"
#include "ui/finddialog.h"
#include "support/windowfixture.h"

namespace {

// 0: raw bytes (first word 0); 1 and 2: streams, the hero at 0x13 of the
// second one, past its first line in the viewer; 2 also in a table's encoding.
std::vector<uint8_t> FindImage() {
  // The two streams spell the word differently: archive 1 as ASCII at offsets 0x02 and 0x11,
  // archive 2 as 87 84 91 8E behind nineteen filler bytes, 0x10 to 0x22. The filler rises by one
  // per byte, so it cannot match the up and down steps of the word in a relative search.
  return ImageWithArchives({{.Bytes = Bytes({0, 0, 'x', 'y'}), .Raw = true},
                            {.Bytes = GreedyStream(Text("a hero, a second hero"))},
                            {.Bytes = GreedyStream(Bytes({0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
                                                          0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22,
                                                          0x87, 0x84, 0x91, 0x8E}))}},
                           4096);
}

class FindTest : public WindowTest {
 protected:
  void SetUp() override { OpenRom(FindImage()); }

  // Opens the dialog through the menu action, as a user would. It returns a reference, so the
  // check is EXPECT_NE: the fatal ASSERT macros compile only in functions returning void.
  TFindDialog& OpenFind() {
    Form().miFindInArchives->trigger();
    EXPECT_NE(Window->FindDialog(), nullptr);
    return *Window->FindDialog();
  }

  // Types Pattern as Kind and presses Find.
  void Find(TFindDialog& Dialog, const QString& Pattern, TFindDialog::TKind Kind) {
    // The kind's enum value serves as the box's index, so the entries of the box must stay in the
    // order of TKind.
    Dialog.KindBox().setCurrentIndex(static_cast<int>(Kind));
    Dialog.PatternEdit().setText(Pattern);
    // The tests read the hit list right after this call, so the search has to finish within the
    // click.
    QTest::mouseClick(&Dialog.FindButton(), Qt::LeftButton);
  }

  // The hits listed: each row's texts.
  static std::vector<QStringList> Rows(TFindDialog& Dialog) {
    // Reads the display texts through the model, so hits are compared as the list shows them:
    // archive number, offset, then the bytes found.
    std::vector<QStringList> rows;
    const QAbstractItemModel& model = *Dialog.HitList().model();
    for (int row = 0; row < model.rowCount(); ++row) {
      QStringList texts;
      for (int column = 0; column < model.columnCount(); ++column) texts << model.index(row, column).data().toString();
      rows.push_back(texts);
    }
    return rows;
  }
};

TEST_F(FindTest, IsEnabledWithARomAndHasItsShortcut) {
  EXPECT_TRUE(Form().miFindInArchives->isEnabled());
  EXPECT_EQ(Form().miFindInArchives->text(), QStringLiteral("F&ind in Archives..."));
  EXPECT_EQ(Form().miFindInArchives->shortcuts(), QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+F"))});
  // The empty answer stands for a cancelled save dialog. The ROM is closed all the same, which the
  // disabled action below shows.
  Dialogs.SaveAnswers.push_back(std::nullopt);
  Form().miClose->trigger();
  EXPECT_FALSE(Form().miFindInArchives->isEnabled());
}

TEST_F(FindTest, ListsTheHitsAndShowsAChosenOneInTheViewer) {
  Window->show();
  TFindDialog& dialog = OpenFind();
  EXPECT_EQ(dialog.windowModality(), Qt::NonModal);
  Find(dialog, QStringLiteral("hero"), TFindDialog::TKind::Text);
  EXPECT_TRUE(Dialogs.Errors.empty());
  EXPECT_EQ(Dialogs.ProgressTexts.back(), QStringLiteral("Searching the archives..."));
  // Offsets count unpacked bytes: "a " puts the first hit at 2, and the second follows seventeen
  // bytes, at 0x11. The byte column runs past the four bytes matched, here to the end of the text.
  // Archive 2 gives no row because its word is not in ASCII.
  ASSERT_EQ(Rows(dialog),
            (std::vector<QStringList>{{"001", "0x0002", HexBytesText(Text("hero, a second hero"))},
                                      {"001", "0x0011", HexBytesText(Text("hero"))}}));
  EXPECT_EQ(dialog.StatusText(), QStringLiteral("2 hits."));

  // Making a row current is enough to select the archive in the main list and open the viewer; no
  // double click is needed.
  dialog.HitList().setCurrentIndex(dialog.HitList().model()->index(1, 0));
  EXPECT_EQ(Form().lvArchives->selectionModel()->selectedRows().constFirst().row(), 1);
  ASSERT_NE(Window->Viewer(), nullptr);
  TArchiveViewer& viewer = *Window->Viewer();
  EXPECT_TRUE(viewer.isVisible());
  EXPECT_EQ(viewer.Archive(), 1);
  // The cursor on the hit's first byte, on the hex view's second line.
  EXPECT_EQ(viewer.HexCursorPosition(), static_cast<int>(HexTextPosition(0x11)) + 2);
  // 0x68 is the "h" of the second "hero". The cursor checked above stands just behind these two
  // digits.
  EXPECT_EQ(viewer.HexText().mid(static_cast<int>(HexTextPosition(0x11)), 2), QStringLiteral("68"));
  EXPECT_FALSE(viewer.StoredBox().isChecked());
}

TEST_F(FindTest, FindsEveryEncodingOfATableAndARelativeWord) {
  const QString table = PathOf(QStringLiteral("game.tbl"));
  // Each letter has two codes, and 8784 also stands for "he". Archive 2's 87 84 91 8E can
  // therefore be read as h-e-r-o or as he-r-o, yet it must be listed once: three rows with the two
  // ASCII hits, not four.
  WriteFile(table, Text("87=h\n84=e\n91=r\n8E=o\n8784=he\n68=h\n65=e\n72=r\n6F=o\n"));
  TFindDialog& dialog = OpenFind();
  Dialogs.OpenAnswers.push_back(table);
  dialog.KindBox().setCurrentIndex(static_cast<int>(TFindDialog::TKind::Table));
  // The kind is set to Table before this check, and the file answer is queued before the click,
  // since a disabled button ignores clicks and the file dialog takes its answer while the click is
  // handled.
  ASSERT_TRUE(dialog.TableButton().isEnabled());
  QTest::mouseClick(&dialog.TableButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.TableEdit().text(), table);
  Find(dialog, QStringLiteral("hero"), TFindDialog::TKind::Table);
  std::vector<QStringList> rows = Rows(dialog);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].mid(0, 2), (QStringList{"002", "0x0013"}));

  // A relative search compares the steps between letters: H to E is -3, E to R +13, R to O -3.
  // Lower-case ASCII 68 65 72 6F has the same steps, so the upper-case pattern finds both words of
  // archive 1 too.
  Find(dialog, QStringLiteral("HERO"), TFindDialog::TKind::Relative);
  rows = Rows(dialog);
  ASSERT_EQ(rows.size(), 3u);
  // H is the seventh letter after A, so a first byte of 0x87 puts A at 0x80.
  EXPECT_EQ(rows[2][2], QStringLiteral("A=0x80  ") + HexBytesText(Bytes({0x87, 0x84, 0x91, 0x8E})));
}

TEST_F(FindTest, RefusesAPatternInTheErrorBox) {
  TFindDialog& dialog = OpenFind();
  // "12" is a valid byte, so the message must quote the lone digit and not the whole pattern.
  Find(dialog, QStringLiteral("12 3"), TFindDialog::TKind::Hex);
  EXPECT_EQ(Dialogs.Errors, std::vector<QString>{QStringLiteral("\"3\" is not a byte: bytes are two hexadecimal digits or ??.")});
  EXPECT_EQ(dialog.HitList().model()->rowCount(), 0);
}

TEST_F(FindTest, AChangeOfTheImageClearsTheHits) {
  TFindDialog& dialog = OpenFind();
  // 78 79 is "xy", which only archive 0 holds at this point.
  Find(dialog, QStringLiteral("78 79"), TFindDialog::TKind::Hex);
  ASSERT_EQ(dialog.HitList().model()->rowCount(), 1);
  const QString path = PathOf(QStringLiteral("new.bin"));
  WriteFile(path, Text("xy again"));
  SelectRow(2);
  Dialogs.OpenAnswers.push_back(path);
  Dialogs.MessageAnswers.push_back(TMessageAnswer::No);
  Form().miCompressReplace->trigger();
  // Without a real change to the image, the empty list checked next would prove nothing.
  ASSERT_TRUE(Window->RomModified());
  EXPECT_EQ(dialog.HitList().model()->rowCount(), 0);

  Find(dialog, QStringLiteral("xy"), TFindDialog::TKind::Text);
  // One hit in archive 0 and one in the replaced archive 2, so the list is filled again before
  // Undo, which must clear it as the replacement did.
  EXPECT_EQ(dialog.HitList().model()->rowCount(), 2);
  Form().miUndo->trigger();
  EXPECT_EQ(dialog.HitList().model()->rowCount(), 0);
}

}  // namespace
