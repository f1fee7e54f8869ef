// The window itself: its look, the list, the menu enabling rules, About, Exit.
#include <QAbstractItemModelTester>
#include <QFontInfo>
#include <QHeaderView>
#include <QMenuBar>
#include <QScreen>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>

#include "ui/finddialog.h"
#include "support/windowfixture.h"

namespace {

TEST_F(WindowTest, StartsWithOnlyOpenExitAndAboutAvailable) {
  EXPECT_EQ(MenuStates(), NoRomStates);
  EXPECT_TRUE(Form().miExit->isEnabled());
  EXPECT_TRUE(Form().miAbout->isEnabled());
  EXPECT_EQ(RowCount(), 0);
  EXPECT_EQ(StatusText(), QString());
  EXPECT_FALSE(Window->Rom().HasData());
}

TEST_F(WindowTest, ShortcutsOfDisabledCommandsDoNothing) {
  Window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  QApplication::setActiveWindow(Window.get());
  EXPECT_EQ(QApplication::focusWidget(), Form().lvArchives);  // the list has the focus at start
  for (Qt::Key key : {Qt::Key_W, Qt::Key_E, Qt::Key_R, Qt::Key_F})
    QTest::keyClick(Window.get(), key, Qt::ControlModifier);
  EXPECT_TRUE(Dialogs.AskedNothing());
  EXPECT_EQ(Window->FindDialog(), nullptr);

  // The same route with an enabled command does reach it.
  QTest::keyClick(Window.get(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(Dialogs.OpenProposals.size(), 1u);
}

// Sizes the code sets, not the form: the list and the status bar fill the
// fixed client area below the menu bar, and the window cannot be resized.
TEST_F(WindowTest, HasAFixedLayoutWithoutMinimizeOrMaximize) {
  EXPECT_EQ(Form().lvArchives->size(), QSize(352, 476));
  EXPECT_EQ(Form().sbMain->height(), 23);
  EXPECT_EQ(Window->minimumSize(), Window->maximumSize());  // not resizable
  EXPECT_EQ(Window->height() - Form().mmMain->sizeHint().height(), 499);
  EXPECT_FALSE(Window->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(Window->windowFlags() & Qt::WindowMaximizeButtonHint);
}

// Centred by its frame, title bar included, once that frame is known.
TEST_F(WindowTest, IsCentredOnTheDesktopWhenFirstShown) {
  Window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  QCoreApplication::processEvents();
  const QRect frame = Window->frameGeometry();
  ASSERT_NE(frame, Window->geometry()) << "the platform gives the window no frame";
  const QPoint offset = frame.center() - QGuiApplication::primaryScreen()->availableGeometry().center();
  EXPECT_LE(offset.manhattanLength(), 1) << offset.x() << ", " << offset.y();
}

// Lucida Console is seldom installed: the family chosen instead must draw
// with a fixed pitch too. The header cannot sort the list.
TEST_F(WindowTest, ListIsInAFixedPitchFontAndNeverSorted) {
  const QFont font = Form().lvArchives->font();
  EXPECT_EQ(font.pixelSize(), 13);
  EXPECT_TRUE(QFontInfo(font).fixedPitch()) << QFontInfo(font).family().toStdString();
  EXPECT_FALSE(Form().lvArchives->horizontalHeader()->sectionsClickable());
}

TEST_F(WindowTest, RowsShowNumberAddressSizeAndFirstWord) {
  // Archive 1 sits at relative 0x00FFFFF0, so its address needs seven digits;
  // its size wraps to 16 bits. The image holds only the directory and a little more.
  std::vector<uint8_t> image(DirectoryBase + 0x20, 0);
  const uint32_t words[] = {0x0000000C, 0x00FFFFF0, 0x00000010};
  for (std::size_t k = 0; k < 3; ++k) PutBE32(image, DirectoryBase + 4 * k, words[k]);
  image[DirectoryBase + 0xC] = 0xCD;
  image[DirectoryBase + 0xD] = 0xAB;
  OpenRom(image);

  ASSERT_EQ(RowCount(), 2);
  EXPECT_EQ(RowTexts(0), QStringList({"000", "0x03000C", "0xFFE4", "0xABCD"}));
  EXPECT_EQ(RowTexts(1), QStringList({"001", "0x102FFF0", "0x0020", "0x0000"}));
  EXPECT_EQ(StatusText(), QStringLiteral("Total archives size: %1 bytes").arg(0xFFE4 + 0x20));
}

TEST_F(WindowTest, HoveringAMenuItemKeepsTheTotalInTheStatusBar) {
  OpenRom(ImageWithArchives({{Bytes({1, 0})}}));
  QStatusTipEvent tip{QString()};
  QApplication::sendEvent(Window.get(), &tip);
  EXPECT_EQ(StatusText(), "Total archives size: 2 bytes");
}

TEST_F(WindowTest, ManyRowsAreNumberedWithAtLeastThreeDigits) {
  // Watches the model from here on; Fatal: a model that breaks the rules ends the run.
  QAbstractItemModelTester tester(&Window->ArchiveList(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  OpenRom(ImageWithArchives(std::vector<TStoredArchive>(1001, TStoredArchive{Bytes({0x34, 0x12})})));
  ASSERT_EQ(RowCount(), 1001);
  EXPECT_EQ(RowTexts(0)[0], "000");
  EXPECT_EQ(RowTexts(42)[0], "042");
  EXPECT_EQ(RowTexts(1000), QStringList({"1000", QString::asprintf("0x%.6X", DirectoryBase + 4 * 1002 + 2000), "0x0002", "0x1234"}));
  Dialogs.SaveAnswers.push_back(std::nullopt);
  Form().miClose->trigger();
  EXPECT_EQ(RowCount(), 0);
}

TEST_F(WindowTest, SelectionChangesEnableTheRowCommandsEvenWhenCleared) {
  OpenRom(ImageWithArchives({{Bytes({1, 0})}, {Bytes({2, 0})}}));
  EXPECT_EQ(MenuStates(), (TMenuStates{false, true, false, true, false}));

  SelectRow(1);
  EXPECT_EQ(MenuStates(), (TMenuStates{false, true, true, true, true}));

  ClearSelection();
  EXPECT_EQ(MenuStates(), (TMenuStates{false, true, true, true, true}));
  // With no row selected the two commands find nothing to work on.
  Dialogs.OpenProposals.clear();
  Form().miExtractDecompress->trigger();
  Form().miCompressReplace->trigger();
  EXPECT_TRUE(Dialogs.AskedNothing());
}

TEST_F(WindowTest, AboutShowsTwoLines) {
  Form().miAbout->trigger();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Text, "Developer: Quennick;\nDate: 03/26/2015.");
  EXPECT_EQ(Dialogs.Messages[0].Caption, "About");
  EXPECT_EQ(Dialogs.Messages[0].Icon, TMessageIcon::Information);
  EXPECT_EQ(Dialogs.Messages[0].Buttons, TMessageButtons::Ok);
}

TEST_F(WindowTest, ExitWithAnUnchangedRomClosesWithoutAQuestionOrAWrite) {
  OpenRom(ImageWithArchives({{Bytes({1, 0})}}));
  Window->show();
  Form().miExit->trigger();
  EXPECT_FALSE(Window->isVisible());
  EXPECT_TRUE(Dialogs.Messages.empty());
  EXPECT_TRUE(Dialogs.SaveProposals.empty());
}

TEST_F(WindowTest, ErrorBoxCanEndTheProgram) {
  Dialogs.OpenAnswers.push_back(PathOf("missing.smc"));
  Dialogs.ErrorAnswers.push_back(true);
  // The error box's "end" answer leaves the event loop; run one to see it end.
  QTimer::singleShot(0, Form().miOpen, &QAction::trigger);
  QTimer safetyNet;
  safetyNet.setSingleShot(true);
  QObject::connect(&safetyNet, &QTimer::timeout, [] { QCoreApplication::exit(0); });
  safetyNet.start(5000);
  EXPECT_EQ(QCoreApplication::exec(), EXIT_FAILURE);
  EXPECT_EQ(Dialogs.Errors.size(), 1u);
}

}  // namespace
