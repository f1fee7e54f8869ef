// A file that cannot be opened or created, for every command that opens or
// creates one: the error box names it, nothing else is shown, the window is
// left as it was, and the command can be chosen again.
#include <QDir>
#include <QFile>

#include "system/operationerror.h"
#include "system/platformfiles.h"
#include "support/windowfixture.h"

namespace {

enum class TCommand { OpenRom, CloseRom, Extract, ExtractAll, Replace };

struct TUnopenableCase {
  const char* Name;
  TCommand Command;
  const char* Chosen;      // what the dialog returns, inside the test folder
  const char* Unopenable;  // the path the message names
  bool Vanishes;           // there when chosen, gone right after the dialog
  const char* Reason;      // the system's reason, on the line after the message
  int WindowsError = 0;    // Windows' error for it, when its words differ there
};

// Windows' codes for the file and the folder that are not there.
constexpr int WindowsFileNotFound = 2, WindowsPathNotFound = 3;

QString ReasonOf(const TUnopenableCase& Case) {
#ifdef Q_OS_WIN
  if (Case.WindowsError != 0) return SystemErrorText(Case.WindowsError);
#endif
  return QString::fromLatin1(Case.Reason);
}

void PrintTo(const TUnopenableCase& Case, std::ostream* Out) { *Out << Case.Name; }

// Extract & Decompress All appends the system's path delimiter to the folder.
#ifdef Q_OS_WIN
constexpr const char* FirstArchiveInOut = "out\\game.0001.smc";
#else
constexpr const char* FirstArchiveInOut = "out/game.0001.smc";
#endif

const TUnopenableCase Cases[] = {
    {"OpenRomOfAMissingFile", TCommand::OpenRom, "missing.smc", "missing.smc", false, "No such file or directory", WindowsFileNotFound},
    {"OpenRomInAMissingFolder", TCommand::OpenRom, "nofolder/game.smc", "nofolder/game.smc", false, "No such file or directory", WindowsPathNotFound},
    {"OpenRomOfAFileThatVanished", TCommand::OpenRom, "other.smc", "other.smc", true, "No such file or directory", WindowsFileNotFound},
    {"CloseRomIntoAMissingFolder", TCommand::CloseRom, "nofolder/out.smc", "nofolder/out.smc", false, "No such file or directory", WindowsPathNotFound},
    {"CloseRomUnderARegularFile", TCommand::CloseRom, "plainfile/out.smc", "plainfile/out.smc", false, "Not a directory", WindowsPathNotFound},
    {"ExtractUnderARegularFile", TCommand::Extract, "plainfile/out.bin", "plainfile/out.bin", false, "Not a directory", WindowsPathNotFound},
    // A folder of that name stands where archive 1 goes.
    {"ExtractAllOntoAFolder", TCommand::ExtractAll, "out", FirstArchiveInOut, false, "Is a directory"},
    {"ReplaceWithAMissingFile", TCommand::Replace, "missing.bin", "missing.bin", false, "No such file or directory", WindowsFileNotFound},
    {"ReplaceWithAFileThatVanished", TCommand::Replace, "insert.bin", "insert.bin", true, "No such file or directory", WindowsFileNotFound},
};

class UnopenableFileTest : public WindowTest, public ::testing::WithParamInterface<TUnopenableCase> {
 protected:
  // Chooses Path in the command's dialog and runs the command.
  void Run(TCommand Command, const QString& Path) {
    switch (Command) {
      case TCommand::OpenRom:
        Dialogs.OpenAnswers.push_back(Path);
        Form().miOpen->trigger();
        break;
      case TCommand::CloseRom:
        Dialogs.SaveAnswers.push_back(Path);
        Form().miClose->trigger();
        break;
      case TCommand::Extract:
        Dialogs.SaveAnswers.push_back(Path);
        Form().miExtractDecompress->trigger();
        break;
      case TCommand::ExtractAll:
        Dialogs.DirAnswers.push_back(Path);
        Form().miExtractDecompressAll->trigger();
        break;
      case TCommand::Replace:
        Dialogs.OpenAnswers.push_back(Path);
        Form().miCompressReplace->trigger();
        break;
    }
  }

  // A path the command can open or create.
  QString UsablePath(TCommand Command) {
    switch (Command) {
      case TCommand::OpenRom: {
        const QString rom = PathOf("usable.smc");
        WriteFile(rom, Rom);
        return rom;
      }
      case TCommand::ExtractAll:
        QDir().mkpath(PathOf("usable"));
        return PathOf("usable");
      case TCommand::Replace:
        WriteFile(PathOf("usable.bin"), Text("abc"));
        return PathOf("usable.bin");
      case TCommand::CloseRom:
      case TCommand::Extract: break;
    }
    return PathOf("usable.out");
  }

  const std::vector<uint8_t> Rom = ImageWithArchives({{Bytes({0x01, 0x00, 0x01, 0x61})}, {Bytes({0x02, 0x00})}});
};

TEST_P(UnopenableFileTest, IsReportedAndChangesNothing) {
  const TUnopenableCase& c = GetParam();
  WriteFile(PathOf("plainfile"), {1});
  ASSERT_TRUE(QDir().mkpath(PathOf("out/game.0001.smc")));
  if (c.Command != TCommand::OpenRom) {
    OpenRom(Rom);
    SelectRow(1);
  }
  const TSnapshot before = Snapshot();
  const QString chosen = PathOf(QString::fromLatin1(c.Chosen));
  if (c.Vanishes) {
    WriteFile(chosen, Text("abcde"));
    Dialogs.AfterOpenAnswer = [chosen] { QFile::remove(chosen); };
  }

  Run(c.Command, chosen);
  EXPECT_EQ(Dialogs.Errors, std::vector<QString>{UnableToOpenFileMessage(PathOf(QString::fromLatin1(c.Unopenable))) +
                                                 u'\n' + ReasonOf(c)});
  EXPECT_TRUE(Dialogs.Messages.empty());  // no question, no report
  EXPECT_EQ(Snapshot(), before);

  Dialogs.AfterOpenAnswer = nullptr;
  Run(c.Command, UsablePath(c.Command));
  EXPECT_EQ(Dialogs.Errors.size(), 1u);
  if (c.Command == TCommand::CloseRom) {
    EXPECT_EQ(ReadFile(PathOf("usable.out")), Rom);
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, UnopenableFileTest, ::testing::ValuesIn(Cases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
