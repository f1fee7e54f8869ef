// The names the dialogs propose, made from the ROM's name, and the
// decompressed file beside an archive extracted under the proposed name.
#include "support/windowfixture.h"

namespace {

enum class TCommand { CloseRom, Extract, Replace };

struct TProposalCase {
  const char* Name;
  const char* Rom;
  TCommand Command;
  const char* Proposed;
  const char* Decompressed;  // Extract: the second file beside the proposed one
};

void PrintTo(const TProposalCase& Case, std::ostream* Out) { *Out << Case.Name; }

const TProposalCase Cases[] = {
    {"CloseRom", "game.smc", TCommand::CloseRom, "game.smc", nullptr},
    {"Extract", "game.smc", TCommand::Extract, "game.0007.smc", "game.0007.dec.smc"},
    {"Replace", "game.smc", TCommand::Replace, "game.0007.dec.smc", nullptr},
    // Without an extension, the decompressed name of the archive file and the
    // name Compress & Replace proposes differ.
    {"CloseRomWithoutExtension", "game", TCommand::CloseRom, "game", nullptr},
    {"ExtractWithoutExtension", "game", TCommand::Extract, "game.0007", "game.dec.0007"},
    {"ReplaceWithoutExtension", "game", TCommand::Replace, "game.0007.dec", nullptr},
#ifdef Q_OS_WIN
    // On Windows a colon ends the drive, so the name part begins after it.
    {"CloseRomWithAColon", "Brim: EU.smc", TCommand::CloseRom, " EU.smc", nullptr},
    {"ExtractWithAColon", "Brim: EU.smc", TCommand::Extract, " EU.0007.smc", " EU.0007.dec.smc"},
#else
    // On Linux and macOS a colon is part of the name.
    {"CloseRomWithAColon", "Brim: EU.smc", TCommand::CloseRom, "Brim: EU.smc", nullptr},
    {"ExtractWithAColon", "Brim: EU.smc", TCommand::Extract, "Brim: EU.0007.smc", "Brim: EU.0007.dec.smc"},
#endif
};

class ProposedNameTest : public WindowTest, public ::testing::WithParamInterface<TProposalCase> {};

TEST_P(ProposedNameTest, FollowsTheRomName) {
  const TProposalCase& c = GetParam();
  const std::vector<uint8_t> abcabcabc = Bytes({0x09, 0x00, 0x07, 0x61, 0x62, 0x63, 0x00, 0x30});
  OpenRom(ImageWithArchives(std::vector<TStoredArchive>(8, TStoredArchive{abcabcabc})), QString::fromUtf8(c.Rom));
  SelectRow(7);
  const QString proposed = QString::fromUtf8(c.Proposed);
  switch (c.Command) {
    case TCommand::CloseRom:
      Dialogs.SaveAnswers.push_back(std::nullopt);
      Form().miClose->trigger();
      EXPECT_EQ(Dialogs.SaveProposals, std::vector<QString>{proposed});
      break;
    case TCommand::Extract:
      Dialogs.SaveAnswers.push_back(PathOf(proposed));
      Form().miExtractDecompress->trigger();
      EXPECT_EQ(Dialogs.SaveProposals, std::vector<QString>{proposed});
      EXPECT_EQ(ReadFile(PathOf(proposed)), abcabcabc);
      EXPECT_EQ(ReadFile(PathOf(QString::fromUtf8(c.Decompressed))), Text("abcabcabc"));
      break;
    case TCommand::Replace:
      Dialogs.OpenAnswers.push_back(std::nullopt);
      Form().miCompressReplace->trigger();
      EXPECT_EQ(Dialogs.OpenProposals.back(), proposed);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Roms, ProposedNameTest, ::testing::ValuesIn(Cases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
