// Replace All from Folder and Create Patch through the window.
#include <QDir>

#include "codec/ucompressor.h"
#include "document/manifest.h"
#include "patch/patchformat.h"
#include "support/greedystream.h"
#include "support/manifestfiles.h"
#include "support/windowfixture.h"

namespace {

// Two compressed archives around a raw one, with a little room behind them.
std::vector<uint8_t> SampleImage(std::size_t TailRoom = 256) {
  // The explicit length of 12 keeps the trailing NUL, which a plain C string would lose. That NUL
  // is the pad byte of the padded raw archive: 11 characters of text and 1 of padding.
  return ImageWithArchives({{.Bytes = GreedyStream(Text("first first first first"))},
                            {.Bytes = Text(std::string_view("zz raw data\0", 12)), .Padded = true, .Raw = true},
                            {.Bytes = GreedyStream(Text("third third third third"))}},
                           TailRoom);
}

// Runs the round trip of the tests below: extract an image into a folder, edit files there, put
// the folder back. OpenAndExtract comes first, since FileIn and ReplaceAll work on the folder it
// sets.
class PackAndPatchTest : public WindowTest {
 protected:
  QString Folder;

  // Opens the sample and extracts everything into Folder.
  void OpenAndExtract(const std::vector<uint8_t>& Image) {
    OpenRom(Image);
    Folder = PathOf("files");
    QDir().mkpath(Folder);
    // Answers are queued before the command is triggered, because the dialog takes its answer
    // while trigger() runs.
    Dialogs.DirAnswers.push_back(Folder);
    Form().miExtractDecompressAll->trigger();
    // Drops the extraction's own report, so that a test can count the messages of its own commands
    // from zero.
    Dialogs.Messages.clear();
  }
  // Names follow the extraction: "game.0000.smc" holds the stored bytes of archive 0,
  // "game.0000.dec.smc" its unpacked copy.
  QString FileIn(const char* Name) const { return QDir(Folder).filePath(QString::fromLatin1(Name)); }
  void ReplaceAll() {
    Dialogs.DirAnswers.push_back(Folder);
    Form().miReplaceAllFromFolder->trigger();
  }
};

TEST_F(PackAndPatchTest, ReplaceAllIsEnabledWithArchivesAndPatchesWithAnyRom) {
  EXPECT_FALSE(Form().miReplaceAllFromFolder->isEnabled());
  EXPECT_FALSE(Form().miCreatePatch->isEnabled());
  // A ROM without archives tells the two commands apart: there is nothing to replace, but a patch
  // needs only an image.
  OpenRom(ImageWithArchives({}));
  EXPECT_FALSE(Form().miReplaceAllFromFolder->isEnabled());
  EXPECT_TRUE(Form().miCreatePatch->isEnabled());
  // Close ROM asks where to save; nullopt answers as a dialog dismissed without a file name.
  Dialogs.SaveAnswers.push_back(std::nullopt);
  Form().miClose->trigger();
  OpenRom(SampleImage());
  EXPECT_TRUE(Form().miReplaceAllFromFolder->isEnabled());
}

TEST_F(PackAndPatchTest, AnUnchangedFolderChangesNothingAndSaysSo) {
  const std::vector<uint8_t> image = SampleImage();
  OpenAndExtract(image);
  ReplaceAll();
  // The proposal is the parent of Folder, not the folder just extracted into, so the queued answer
  // is what leads to Folder.
  EXPECT_EQ(Dialogs.DirProposals.back(), Dir.path() + "/");
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Text, "No archive was replaced: every file in the folder matches its archive.");
  EXPECT_EQ(LoadedImage(), image);
  EXPECT_FALSE(Window->RomModified());
}

TEST_F(PackAndPatchTest, EditedFilesGoBackAndThePatchGivesTheSavedImage) {
  const std::vector<uint8_t> image = SampleImage();
  OpenAndExtract(image);
  // 36 characters take the place of 23, and with less repetition, so the new stream of archive 0
  // differs in size from the old one.
  WriteFile(FileIn("game.0000.dec.smc"), Text("first, edited and longer than before"));
  WriteFile(FileIn("game.0001.smc"), Text(std::string_view("zz raw DATA\0", 12)));  // edited in place, pad byte kept
  ReplaceAll();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Text, "2 archives were replaced: 000, 001.");
  EXPECT_TRUE(Window->RomModified());
  // Archive 2 was not replaced, but a new size of archive 0 moves what lies behind it; its row
  // must show the offset the image has now.
  EXPECT_EQ(RowTexts(2)[1], QString::asprintf("0x%.6X", Window->Rom().Archives()[2].Offset));
  const TArchiveRecord raw = Window->Rom().Archives()[1];
  // Putting a file back must keep how the archive is stored: a raw, padded archive may not come
  // back compressed or unpadded.
  EXPECT_TRUE(raw.IsRaw && raw.IsPadded);
  // Size counts the pad byte, so all 12 bytes are compared, the NUL included.
  EXPECT_EQ(std::vector<uint8_t>(Window->Rom().Data() + raw.Offset, Window->Rom().Data() + raw.Offset + raw.Size),
            Text(std::string_view("zz raw DATA\0", 12)));

  Dialogs.SaveAnswers.push_back(PathOf("hack.bps"));
  // The patch is made before anything is saved, so it has to come from the image in memory and the
  // one opened.
  Form().miCreatePatch->trigger();
  EXPECT_EQ(Dialogs.SaveProposals.back(), "game.bps");
  // Message 0 is still the report of the replacement; the patch adds message 1.
  ASSERT_EQ(Dialogs.Messages.size(), 2u);
  const std::vector<uint8_t> patch = ReadFile(PathOf("hack.bps"));
  EXPECT_EQ(Dialogs.Messages[1].Text, QStringLiteral("Patch was saved as: \"hack.bps\" (%1 bytes).").arg(patch.size()));

  Dialogs.SaveAnswers.push_back(PathOf("saved.smc"));
  Form().miClose->trigger();
  // Applied to the image as first opened, the patch must give byte for byte what Close ROM saved.
  const TPatchApplied applied = ApplyPatch(patch, image);
  ASSERT_TRUE(applied.Applied());
  EXPECT_EQ(applied.Bytes, ReadFile(PathOf("saved.smc")));
  // Guards against a pass without meaning: an empty patch and an unedited save would also agree
  // with each other.
  EXPECT_NE(applied.Bytes, image);
}

TEST_F(PackAndPatchTest, AFolderThatDoesNotFitChangesNothingAndNamesTheProblems) {
  // Only 4 bytes of room are left behind the archives. Archive 1 grows from 12 to 40 bytes, 28
  // more, so the end lies 28 - 4 = 24 bytes too far.
  const std::vector<uint8_t> image = SampleImage(4);
  OpenAndExtract(image);
  WriteFile(FileIn("game.0001.smc"), std::vector<uint8_t>(40, 'x'));
  // Both files of archive 2 now differ from it, and nothing tells which edit is meant, so neither
  // is taken.
  WriteFile(FileIn("game.0002.smc"), Text("an edit"));
  WriteFile(FileIn("game.0002.dec.smc"), Text("another edit"));
  ReplaceAll();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Icon, TMessageIcon::Warning);
  EXPECT_EQ(Dialogs.Messages[0].Text,
            "The files of this folder cannot be put back:\r\n"
            "Archive 002: \"game.0002.smc\" and \"game.0002.dec.smc\" both differ from the archive; put back only one "
            "of them.\r\n"
            "The archives would end 24 bytes beyond the end of the ROM image. Growing: 001.\r\n"
            "Nothing was changed.");
  EXPECT_EQ(LoadedImage(), image);
  EXPECT_FALSE(Window->RomModified());

  // A missing file is no problem: archive 2 keeps its stored bytes, and the overflow stays at 24
  // because the conflicting edits were never counted in it.
  QFile::remove(FileIn("game.0002.smc"));
  QFile::remove(FileIn("game.0002.dec.smc"));
  ReplaceAll();
  EXPECT_EQ(Dialogs.Messages.back().Text,
            "The files of this folder cannot be put back:\r\n"
            "The archives would end 24 bytes beyond the end of the ROM image. Growing: 001.\r\n"
            "Nothing was changed.");
  EXPECT_EQ(LoadedImage(), image);
}

// Close ROM records the files put back in the folder's manifest only when it
// saves over the file opened, so that the next Replace All from Folder
// starts from the image as it now is.
TEST_F(PackAndPatchTest, SavingOverTheFileOpenedRecordsTheFilesPutBack) {
  const std::vector<uint8_t> image = SampleImage();
  OpenAndExtract(image);
  // Kept by value, to compare with the manifest on disk after the save under another name.
  const TManifest extracted = ManifestIn(Folder, Window->RomFileName());
  WriteFile(FileIn("game.0000.dec.smc"), Text("first, edited and longer than before"));
  ReplaceAll();
  Dialogs.SaveAnswers.push_back(PathOf("copy.smc"));
  Form().miClose->trigger();
  // game.smc still holds the old image, so its manifest must still describe that one.
  EXPECT_EQ(ManifestIn(Folder, PathOf("game.smc")), extracted);

  Dialogs.OpenAnswers.push_back(PathOf("game.smc"));
  Form().miOpen->trigger();
  // The edit went only into copy.smc. Against the reopened game.smc the same file counts as edited
  // again.
  ReplaceAll();
  EXPECT_EQ(Dialogs.Messages.back().Text, "1 archive was replaced: 000.");
  Dialogs.SaveAnswers.push_back(PathOf("game.smc"));
  Form().miClose->trigger();
  ASSERT_TRUE(Dialogs.Errors.empty());
  const TManifest recorded = ManifestIn(Folder, PathOf("game.smc"));
  // The checksum must be that of the image now on disk, or the next run would take the manifest
  // for that of another image.
  EXPECT_EQ(recorded.Crc32, ImageCrc32(Loaded(ReadFile(PathOf("game.smc")))));
  EXPECT_EQ(recorded.Files.at("game.0000.dec.smc"), EntriesOf(Folder, {"game.0000.dec.smc"}).at("game.0000.dec.smc"));

  // The archive file of 000 is stale now, and stays out.
  Dialogs.OpenAnswers.push_back(PathOf("game.smc"));
  Form().miOpen->trigger();
  // Only this file differs from its manifest entry. If the stale game.0000.smc counted too, 000
  // would be reported or replaced as well.
  WriteFile(FileIn("game.0002.dec.smc"), Text("third, edited"));
  ReplaceAll();
  EXPECT_EQ(Dialogs.Messages.back().Text, "1 archive was replaced: 002.");
  EXPECT_EQ(Dialogs.Messages.back().Icon, TMessageIcon::Information);
}

TEST_F(PackAndPatchTest, WarningsAreLinesOfTheReportAndProblemsOfTheRefusal) {
  // Archive 1 is raw, its first word that of a stream of 24 literals.
  OpenAndExtract(ImageWithArchives({{.Bytes = GreedyStream(Text("first first first first"))},
                                    {.Bytes = Bytes({0x18, 0x00, 0xFF, 'r', 'a', 'w'}), .Raw = true},
                                    {.Bytes = GreedyStream(Text("third third third third"))}},
                                   256));
  // Read back from the window, since the image passed above was a temporary.
  const std::vector<uint8_t> image = LoadedImage();
  WriteFile(FileIn("game.0001.dec.smc"), Text("an edit"));
  ReplaceAll();
  EXPECT_EQ(Dialogs.Messages.back().Text,
            "The files of this folder cannot be put back:\r\n"
            "Archive 001 is stored as it is: put back its archive file, not its unpacked copy.\r\n"
            "Nothing was changed.");
  EXPECT_EQ(Dialogs.Messages.back().Icon, TMessageIcon::Warning);

  // With the manifest, the unpacked copy is known to be edited and is refused. Without it, an edit
  // can't be told from a leftover, so the same file only gives a warning.
  ASSERT_TRUE(QFile::remove(FileIn("game.smc.manifest.json")));
  ReplaceAll();
  EXPECT_EQ(Dialogs.Messages.back().Text,
            "No archive was replaced: every file in the folder matches its archive.\r\n" + Folder +
                " has no manifest: every file was compared with game.smc.\r\n"
                "Archive 001 is stored as it is: its unpacked copy was ignored.");
  EXPECT_EQ(Dialogs.Messages.back().Icon, TMessageIcon::Warning);
  EXPECT_EQ(LoadedImage(), image);

  // Extracted again, then archive 2 replaced in the window.
  Dialogs.DirAnswers.push_back(Folder);
  // Also writes a new manifest in place of the one removed, matching the image until archive 2 is
  // replaced below.
  Form().miExtractDecompressAll->trigger();
  WriteFile(PathOf("other.bin"), Text("another third"));
  SelectRow(2);
  Dialogs.OpenAnswers.push_back(PathOf("other.bin"));
  Dialogs.MessageAnswers = {TMessageAnswer::Yes, TMessageAnswer::Ok};
  Form().miCompressReplace->trigger();
  // This edit could go back on its own, but one conflict refuses the whole folder.
  WriteFile(FileIn("game.0000.dec.smc"), Text("first, edited"));
  ReplaceAll();
  // The manifest is of another image now: every file is compared with this
  // one, and archive 2's old files both differ from what the window put there.
  EXPECT_EQ(Dialogs.Messages.back().Text,
            "The files of this folder cannot be put back:\r\n"
            "Archive 002: \"game.0002.smc\" and \"game.0002.dec.smc\" both differ from the archive; put back only "
            "one of them.\r\ngame.smc changed since " +
                Folder + " was extracted: every file was compared with game.smc.\r\n"
                         "Archive 001 is stored as it is: its unpacked copy was ignored.\r\nNothing was changed.");

  // A folder with no file of this ROM is refused, unlike one whose files all match, which is
  // reported as nothing to replace.
  const QString empty = PathOf("empty");
  QDir().mkpath(empty);
  Dialogs.DirAnswers.push_back(empty);
  Form().miReplaceAllFromFolder->trigger();
  EXPECT_EQ(Dialogs.Messages.back().Text, "The files of this folder cannot be put back:\r\n"
                                          "No file in " + empty + " belongs to game.smc.\r\n"
                                          "Nothing was changed.");
}

TEST_F(PackAndPatchTest, APatchOfAnUnchangedImageAndTheIpsFormat) {
  const std::vector<uint8_t> image = SampleImage();
  OpenRom(image);
  // The ending chooses the format, and "IPS" in capitals shows that its case does not matter.
  for (const char* name : {"same.bps", "same.IPS"}) {
    Dialogs.SaveAnswers.push_back(PathOf(name));
    Form().miCreatePatch->trigger();
    const TPatchApplied applied = ApplyPatch(ReadFile(PathOf(name)), image);
    ASSERT_TRUE(applied.Applied()) << name;
    EXPECT_EQ(applied.Bytes, image);
  }
  // An IPS patch without records is just its header "PATCH" and its end mark "EOF".
  EXPECT_EQ(ReadFile(PathOf("same.IPS")), Text("PATCHEOF"));
}

TEST_F(PackAndPatchTest, APatchNameOfAnotherKindOrAnIpsTooLargeWritesNothing) {
  OpenRom(SampleImage());
  Dialogs.SaveAnswers.push_back(PathOf("hack.zip"));
  Form().miCreatePatch->trigger();
  EXPECT_EQ(Dialogs.Messages.back().Text, "The patch file \"hack.zip\" must end in .bps or .ips. No patch was written.");
  EXPECT_FALSE(FileExists(PathOf("hack.zip")));

  std::vector<uint8_t> big = SampleImage();
  // IPS offsets have 24 bits, so they reach 0x1000000 = 16777216 bytes; this image is one byte
  // longer.
  big.resize(0x1000001, 0);
  Dialogs.SaveAnswers.push_back(std::nullopt);
  Form().miClose->trigger();
  OpenRom(big, QStringLiteral("big.smc"));
  Dialogs.SaveAnswers.push_back(PathOf("big.ips"));
  Form().miCreatePatch->trigger();
  EXPECT_EQ(Dialogs.Messages.back().Text,
            "The ROM image is 16777217 bytes long; an IPS patch reaches only 16777216 bytes. Choose a .bps patch. "
            "No patch was written.");
  EXPECT_EQ(Dialogs.Messages.back().Icon, TMessageIcon::Warning);
  // The refusal must come before the file is created, so not even an empty one is left.
  EXPECT_FALSE(FileExists(PathOf("big.ips")));
}

}  // namespace
