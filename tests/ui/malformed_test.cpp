// Images whose directory does not describe them: each is opened, listed,
// extracted from and replaced into through the window's commands. Nothing is
// read or written outside the image (the sanitized build checks that), cut
// archives are reported, and repacking is refused.
#include <QDir>

#include "support/windowfixture.h"

namespace {

std::vector<uint8_t> WellFormed() {
  return ImageWithArchives({{Bytes({0x01, 0x00, 0x01, 0x61})},
                   {Bytes({0x03, 0x00, 0x07, 0x61, 0x62, 0x63})},
                   {.Bytes = Bytes({0x02, 0x00, 0x03, 0x78, 0x79, 0x00}), .Padded = true}},
                  16);
}

struct TMalformedCase {
  const char* Name;
  std::vector<uint8_t> (*Make)();
  int Rows;
  const char* CutShort;  // archives the extraction reports as cut short, or ""
  bool Repackable;       // whether replacing archive 0 is accepted
};

const TMalformedCase Cases[] = {
    {"ShorterThanTheDirectoryBase", [] { return std::vector<uint8_t>(1000, 0xAB); }, 0, "", false},
    {"DirectoryCutByTheImageEnd",
     [] {
       std::vector<uint8_t> image = WellFormed();
       image.resize(DirectoryBase + 10);  // word 0 and word 1 whole, word 2 half
       return image;
     },
     1, "000", false},
    {"WordZeroBelowFour",  // announces 65535 archives; the image holds the words of 15
     [] {
       std::vector<uint8_t> image(DirectoryBase + 64, 0);
       for (std::size_t k = 1; k < 16; ++k) PutBE32(image, DirectoryBase + 4 * k, static_cast<uint32_t>(4 * k));
       return image;
     },
     15, "", false},
    {"DescendingOffsets",
     [] {
       std::vector<uint8_t> image = WellFormed();
       // Archive 2 starts inside archive 0, so archive 1 wraps to 0xFFFE bytes;
       // archive 2's first word, 0x6101, then announces a stream the image cannot hold.
       PutBE32(image, DirectoryBase + 8, 0x12);
       return image;
     },
     3, "001, 002", false},
    {"StepOf65536OrMore",
     [] {
       std::vector<uint8_t> image = WellFormed();
       image.resize(image.size() + 0x10000, 0);
       PutBE32(image, DirectoryBase + 12, 0x1A + 6 + 0x10000);  // the end word, far behind
       return image;
     },
     3, "", false},
    {"EndWordBeyondTheImage",
     [] {
       std::vector<uint8_t> image = WellFormed();
       PutBE32(image, DirectoryBase + 12, 0x1A + 6 + 0x100);
       return image;
     },
     3, "002", false},
    {"StreamRunsOffTheImageEnd",
     [] {
       // The last archive ends exactly at the image end, but its stream needs
       // two more bytes for the reference that would finish it.
       std::vector<uint8_t> image =
           ImageWithArchives({{Bytes({0x01, 0x00, 0x01, 0x61})},
                     {Bytes({0x09, 0x00, 0x07, 0x61, 0x62, 0x63})}},
                    0);
       return image;
     },
     2, "001", true},
};

class MalformedImageTest : public WindowTest, public ::testing::WithParamInterface<TMalformedCase> {};

TEST_P(MalformedImageTest, OpensExtractsAndRefusesSafely) {
  const TMalformedCase& c = GetParam();
  const std::vector<uint8_t> image = c.Make();
  OpenRom(image);
  ASSERT_TRUE(Dialogs.Errors.empty());
  ASSERT_EQ(RowCount(), c.Rows);
  // Each row's first word is the two bytes at its address, read from the
  // image here; bytes beyond the image read as 0.
  for (int row = 0; row < RowCount(); ++row) {
    const QStringList texts = RowTexts(row);
    const uint32_t address = texts[1].toUInt(nullptr, 16);
    EXPECT_EQ(texts[3], QString::asprintf("0x%.4X", unsigned{LE16At(image, address)})) << "row " << row;
  }

  if (c.Rows > 0) {
    const QString folder = PathOf("out");
    ASSERT_TRUE(QDir().mkpath(folder));
    Dialogs.DirAnswers.push_back(folder);
    Form().miExtractDecompressAll->trigger();
    ASSERT_TRUE(Dialogs.Errors.empty()) << Dialogs.Errors[0].toStdString();
    QString expected = QStringLiteral("All files were extracted successfully!");
    if (*c.CutShort) {
      expected += QStringLiteral("\r\nThese archives run past the end of the ROM image and were cut short: %1.")
                      .arg(c.CutShort);
    }
    EXPECT_EQ(Dialogs.Messages.back().Text, expected);

    WriteFile(PathOf("x.bin"), Text("ab"));  // smaller than any archive: only the layout can refuse it
    SelectRow(0);
    Dialogs.OpenAnswers.push_back(PathOf("x.bin"));
    Dialogs.MessageAnswers.push_back(TMessageAnswer::No);
    Form().miCompressReplace->trigger();
    const TMessageCall& outcome = Dialogs.Messages.back();
    if (c.Repackable) {
      EXPECT_EQ(outcome.Text, "Data was successfully compressed and inserted!");
    } else {
      EXPECT_EQ(outcome.Icon, TMessageIcon::Warning) << outcome.Text.toStdString();
      EXPECT_EQ(LoadedImage(), image);
    }
  } else {
    EXPECT_FALSE(Form().miExtractDecompressAll->isEnabled());
  }
  EXPECT_EQ(Window->Rom().Size(), static_cast<int32_t>(image.size()));
}

INSTANTIATE_TEST_SUITE_P(Images, MalformedImageTest, ::testing::ValuesIn(Cases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
