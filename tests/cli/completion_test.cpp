// The bash completion of brimholt-archive, run in bash over a small ROM with
// the built program on PATH: commands, options, ROM files, archive numbers.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/qtfiles.h"
#include "support/romimagebuilder.h"

using namespace qttest;
using namespace romtest;

namespace {

// Each test fills a temporary folder, starts a real bash there with the completion script sourced,
// and compares what it offers with a sorted list. A row of the table at the end reaches Offered,
// which quotes its words into a shell command, and Bash, which runs that command and returns the
// output as text. The expected names and numbers depend on the files SetUp writes, so a change
// there has to be matched in the table.
struct TCompletionCase {
  const char* Name;
  // Offered puts the program's name in front, so it is left out here. An empty last word stands
  // for a Tab pressed before anything is typed.
  QStringList Words;     // the command line, the word being completed last
  QStringList Expected;  // what is offered, sorted
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be shown as raw bytes.
void PrintTo(const TCompletionCase& Case, std::ostream* Out) { *Out << Case.Name; }

class CompletionTest : public ::testing::TestWithParam<TCompletionCase> {
 protected:
  QTemporaryDir Dir;

  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the completion is a bash script, installed with the Linux package only";
#endif
    // Twelve archives are numbered 000 to 011, so the prefix 01 matches just 010 and 011, while 00
    // matches the ten from 000 to 009.
    std::vector<TArchiveShape> shapes(12, TArchiveShape{.Size = 40});
    WriteFile(Dir.filePath(QStringLiteral("game.smc")), ImageWithArchives(Generate(shapes)));
    // Expected among the ROM files despite its capitals and contents, so the choice has to go by
    // extension, in either case.
    WriteFile(Dir.filePath(QStringLiteral("other.SFC")), Text("not read"));
    WriteFile(Dir.filePath(QStringLiteral("notes.txt")), Text("not a ROM"));
    for (const char* name : {"hack.bps", "old.IPS", "tiles.png"}) WriteFile(Dir.filePath(QString::fromLatin1(name)), Text("x"));
    QDir(Dir.path()).mkdir(QStringLiteral("files"));
  }

  // Runs Script in bash, in the folder, after sourcing the completion, with
  // c WORD... printing what completing the last word offers, one a line, sorted.
  QString Bash(const QString& Script) {
    QProcess bash;
    bash.setWorkingDirectory(Dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The built program's folder goes first so that it wins over an installed copy; the rest of
    // PATH stays for tools such as sort.
    environment.insert(QStringLiteral("PATH"), QFileInfo(QStringLiteral(BRIMHOLT_ARCHIVE)).absolutePath() + u':' +
                                                   environment.value(QStringLiteral("PATH")));
    bash.setProcessEnvironment(environment);
    // The c function sets what bash itself sets at a Tab press: for "c brimholt-archive extract
    // ''" there are three words and COMP_CWORD is 2. The count is tested first because printf with
    // no arguments would still print an empty line.
    const QString prelude = QStringLiteral(
        "source \"$1\" || exit 1\n"
        "c() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _brimholt_archive;"
        " ((${#COMPREPLY[@]})) && printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort; }\n");
    // After -c and its script, the next argument becomes $0 and the one after it $1, the path that
    // the prelude sources.
    bash.start(QStringLiteral("bash"), {QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-c"),
                                        prelude + Script, QStringLiteral("bash"), QStringLiteral(COMPLETION_SCRIPT)});
    // Text rather than an empty result, so that a hang cannot pass a case that expects no offers.
    if (!bash.waitForFinished(60000)) return QStringLiteral("(bash did not finish)");
    // Errors are appended to the offers, so a message from the script breaks an exact comparison.
    return QString::fromUtf8(bash.readAllStandardOutput()) + QString::fromUtf8(bash.readAllStandardError());
  }

  QStringList Offered(const QStringList& Words) {
    QStringList quoted;
    // The quotes keep an empty word as an argument and stop expansion; a word holding a single
    // quote itself would break the command.
    for (const QString& word : Words) quoted << u'\'' + word + u'\'';
    return Bash(QStringLiteral("c brimholt-archive ") + quoted.join(u' ')).split(u'\n', Qt::SkipEmptyParts);
  }
};

TEST_F(CompletionTest, IsRegisteredForTheProgram) {
  // The other tests call the function directly, so only this one shows that bash would call it for
  // the program.
  EXPECT_EQ(Bash(QStringLiteral("complete -p brimholt-archive")),
            QStringLiteral("complete -F _brimholt_archive brimholt-archive\n"));
}

TEST_F(CompletionTest, OffersEveryCommandOfTheHelp) {
  const QStringList offered = Offered({QString()});
  for (const char* command : {"list", "extract", "replace", "pack"})
    EXPECT_TRUE(offered.contains(QString::fromLatin1(command))) << command;
  for (const QString& word : offered) EXPECT_FALSE(word.startsWith(u'-') || word.isEmpty()) << word.toStdString();
}

TEST_P(CompletionTest, OffersWhatTheWordCanBe) {
  // Whole lists are compared, so an offer too many fails as well as one missing.
  EXPECT_EQ(Offered(GetParam().Words), GetParam().Expected);
}

QStringList L(std::initializer_list<const char*> Items) {
  QStringList list;
  for (const char* item : Items) list << QString::fromUtf8(item);
  return list;
}

// The names become test names, so they must be unique and hold no spaces or dashes. Several rows
// check that an option's value is not counted as an operand: in "replace game.smc -o out.smc 01",
// out.smc belongs to -o, and 01 is still completed as an archive number.
INSTANTIATE_TEST_SUITE_P(
    Words, CompletionTest,
    ::testing::Values(
        TCompletionCase{"CommandByPrefix", L({"ex"}), L({"extract"})},
        TCompletionCase{"CommandAfterHelp", L({"help", "di"}), L({"diff"})},
        TCompletionCase{"ProgramOptions", L({"--"}), L({"--help", "--version"})},
        TCompletionCase{"RomFilesAndFolders", L({"extract", ""}), L({"files", "game.smc", "other.SFC"})},
        TCompletionCase{"ArchiveNumbersOfTheRom", L({"extract", "game.smc", "01"}), L({"010", "011"})},
        TCompletionCase{"MoreArchiveNumbers", L({"extract", "game.smc", "003", "00"}),
                        L({"000", "001", "002", "003", "004", "005", "006", "007", "008", "009"})},
        TCompletionCase{"NumbersAfterAnOptionsValue", L({"replace", "game.smc", "-o", "out.smc", "01"}),
                        L({"010", "011"})},
        TCompletionCase{"NoNumbersOfAMissingRom", L({"extract", "missing.smc", "0"}), L({})},
        TCompletionCase{"FolderForDir", L({"extract", "game.smc", "-o", ""}), L({"files"})},
        TCompletionCase{"AnyFileToReplaceWith", L({"replace", "game.smc", "3", ""}),
                        L({"files", "game.smc", "hack.bps", "notes.txt", "old.IPS", "other.SFC", "tiles.png"})},
        TCompletionCase{"ValuesAnOptionLists", L({"render", "game.smc", "3", "--bpp", ""}), L({"1", "2", "3", "4", "8", "8l"})},
        TCompletionCase{"ValuesByPrefix", L({"render", "game.smc", "3", "--bpp", "8"}), L({"8", "8l"})},
        TCompletionCase{"ArchiveNumbersForThePalette", L({"render", "game.smc", "3", "--palette", "01"}), L({"010", "011"})},
        TCompletionCase{"PicturesToRenderTo", L({"render", "game.smc", "3", "-o", ""}), L({"files", "tiles.png"})},
        TCompletionCase{"PatchesToWrite", L({"pack", "game.smc", "files", "--patch", ""}), L({"files", "hack.bps", "old.IPS"})},
        TCompletionCase{"PatchesToApply", L({"apply", "game.smc", ""}), L({"files", "hack.bps", "old.IPS"})},
        TCompletionCase{"AnyFileAfterAPatchToApply", L({"apply", "game.smc", "hack.bps", "-o", "n"}), L({"notes.txt"})},
        TCompletionCase{"CommandOption", L({"replace", "game.smc", "--r"}), L({"--raw"})},
        TCompletionCase{"ArrangementByPrefix", L({"render", "game.smc", "--arrange", "1"}), L({"16x16"})},
        TCompletionCase{"NumbersAfterAChoice", L({"render", "game.smc", "--bpp", "3", "01"}), L({"010", "011"})},
        TCompletionCase{"FolderToPack", L({"pack", "game.smc", ""}), L({"files"})},
        TCompletionCase{"NothingAfterTheLastOperand", L({"list", "game.smc", ""}), L({})}),
    [](const ::testing::TestParamInfo<TCompletionCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
