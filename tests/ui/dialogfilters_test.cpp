// The name filters of the file dialogs: the ones each command offers through
// the dialog seam, and the real save dialog adding the chosen filter's
// extension to a name typed without one.
#include <QFileDialog>

#include "modaldriver.h"
#include "ui/qtuserdialogs.h"
#include "support/windowfixture.h"

namespace {

// Checks file dialog filters at two levels. CommandFiltersTest triggers menu commands against
// scripted dialogs and compares the filters and proposed names they recorded. SaveDialogFilterTest
// opens real Qt dialogs through TQtUserDialogs, with a step queued in Driver beforehand to answer
// the modal dialog while the call blocks. The order within these lists matters: the first filter
// is the one expected to be chosen at the start, and the typed-name cases pick from Patches by
// index.
const QStringList AllFiles{QStringLiteral("All Files (*)")};
const QStringList RomImages{QStringLiteral("ROM images (*.smc *.sfc *.bin)"), QStringLiteral("All Files (*)")};
const QStringList Patches{QStringLiteral("BPS patches (*.bps)"), QStringLiteral("IPS patches (*.ips)")};

class CommandFiltersTest : public WindowTest {};

TEST_F(CommandFiltersTest, OpenRomOffersRomImagesThenAllFiles) {
  OpenRom(ImageWithArchives(Generate({{.Size = 8}})));
  EXPECT_EQ(Dialogs.OpenFilters, std::vector<QStringList>{RomImages});
}

TEST_F(CommandFiltersTest, CreatePatchOffersBothFormatsAndTheOthersEveryFile) {
  OpenRom(ImageWithArchives(Generate({{.Size = 8}})));
  SelectRow(0);
  // One cancelled answer per dialog: three saves and one open. Close ROM comes last because
  // cancelling its save still closes an unchanged ROM.
  Dialogs.SaveAnswers = {std::nullopt, std::nullopt, std::nullopt};
  Dialogs.OpenAnswers = {std::nullopt};
  Form().miCreatePatch->trigger();
  Form().miExtractDecompress->trigger();
  Form().miCompressReplace->trigger();
  Form().miClose->trigger();

  EXPECT_EQ(Dialogs.SaveProposals, (std::vector<QString>{QStringLiteral("game.bps"), QStringLiteral("game.0000.smc"),
                                                        QStringLiteral("game.smc")}));
  EXPECT_EQ(Dialogs.SaveFilters, (std::vector<QStringList>{Patches, AllFiles, AllFiles}));
  // The first entry comes from OpenRom above, the second from Compress & Replace.
  EXPECT_EQ(Dialogs.OpenFilters, (std::vector<QStringList>{RomImages, AllFiles}));
}

// Qt's own save dialog, answered as it opens.
class SaveDialogFilterTest : public ::testing::Test {
 protected:
  QTemporaryDir Dir;
  TModalDriver Driver;
  TQtUserDialogs Dialogs;
  // Filled by the step while the dialog is open, so they mean something only once the Execute call
  // has returned.
  QStringList Offered;
  QString FirstChosen;

  // Notes the filters offered, chooses Filter and types Name.
  TModalDriver::TStep Type(const QString& Name, const QString& Filter) {
    // Name and Filter are captured by value, as the step runs after Type has returned and the
    // caller's temporaries are gone.
    return [this, Name, Filter](QWidget& Modal) {
      auto& dialog = dynamic_cast<QFileDialog&>(Modal);
      Offered = dialog.nameFilters();
      // Must be read before selectNameFilter below changes it.
      FirstChosen = dialog.selectedNameFilter();
      if (!Filter.isEmpty()) dialog.selectNameFilter(Filter);
      dialog.selectFile(Dir.filePath(Name));
      // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so
      // QFileDialog's own version still runs.
      static_cast<QDialog&>(dialog).accept();
    };
  }
};

struct TTypedNameCase {
  const char* Name;
  const char* Typed;
  // An index: 0 is BPS, 1 is IPS.
  int Filter;  // of Patches
  const char* Saved;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const TTypedNameCase& Case, std::ostream* Out) { *Out << Case.Name; }

class TypedNameTest : public SaveDialogFilterTest, public ::testing::WithParamInterface<TTypedNameCase> {};

TEST_P(TypedNameTest, TheTypedExtensionOrElseTheChosenFiltersDecides) {
  const TTypedNameCase& c = GetParam();
  Driver.Then(Type(QString::fromUtf8(c.Typed), Patches[c.Filter]));
  // Goes in as the proposed name and comes back as the full path chosen.
  QString name = QStringLiteral("game.bps");
  ASSERT_TRUE(Dialogs.ExecuteSave(name, Patches));
  ASSERT_TRUE(Driver.Done());
  EXPECT_EQ(Offered, Patches);
  EXPECT_EQ(FirstChosen, Patches[0]);
  EXPECT_EQ(name, Dir.filePath(QString::fromUtf8(c.Saved)));
}

// Name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Names, TypedNameTest,
    ::testing::Values(TTypedNameCase{"BareNameUnderBps", "hack", 0, "hack.bps"},
                      TTypedNameCase{"BareNameUnderIps", "hack", 1, "hack.ips"},
                      TTypedNameCase{"TypedBpsUnderIps", "hack.bps", 1, "hack.bps"},
                      TTypedNameCase{"TypedIpsUnderBps", "hack.IPS", 0, "hack.IPS"},
                      TTypedNameCase{"OtherExtensionStays", "hack.txt", 0, "hack.txt"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(SaveDialogFilterTest, WithoutFiltersEveryFileIsOfferedAndNoExtensionAdded) {
  // The empty Filter leaves the dialog's own choice alone.
  Driver.Then(Type(QStringLiteral("image"), QString()));
  QString name = QStringLiteral("game.smc");
  ASSERT_TRUE(Dialogs.ExecuteSave(name));
  ASSERT_TRUE(Driver.Done());
  EXPECT_EQ(Offered, AllFiles);
  EXPECT_EQ(name, Dir.filePath(QStringLiteral("image")));
}

TEST_F(SaveDialogFilterTest, TheOpenDialogOffersItsFiltersAndAddsNothing) {
  Driver.Then(Type(QStringLiteral("game"), QString()));
  QString name;
  ASSERT_TRUE(Dialogs.ExecuteOpen(name, RomImages));
  ASSERT_TRUE(Driver.Done());
  EXPECT_EQ(Offered, RomImages);
  EXPECT_EQ(FirstChosen, RomImages[0]);
  // The chosen filter lists three extensions, yet the name comes back bare and not as "game.smc".
  EXPECT_EQ(name, Dir.filePath(QStringLiteral("game")));
}

}  // namespace
