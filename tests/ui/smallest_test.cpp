// Compress & Replace when the greedy stream does not fit and the smallest
// stream may.
#include <random>

#include "codec/smallestencoder.h"
#include "codec/ucompressor.h"
#include "document/extraction.h"
#include "system/filenaming.h"
#include "support/windowfixture.h"

namespace {

// Two-symbol data, on which the greedy stream is several bytes longer than
// the smallest one.
std::vector<uint8_t> TwoSymbolData() {
  // The seed is fixed and the output of mt19937 is laid down by the C++ standard, so the data, and
  // the stream lengths the tests work with, are the same on each run.
  std::mt19937 random(1);
  std::vector<uint8_t> data(1000);
  for (uint8_t& byte : data) byte = "ab"[random() % 2];
  return data;
}

// Rounds an odd length up to the next even one, the length an archive takes up in the image: 7
// becomes 8, 8 stays 8.
std::size_t StoredSize(std::size_t Length) { return Length + Length % 2; }

class SmallestTest : public WindowTest {
 protected:
  // Members are initialised in the order of their declaration, so Data has to stay above Greedy
  // and Smallest, which are computed from it.
  const std::vector<uint8_t> Data = TwoSymbolData();
  // Greedy already counts the padding byte, while Smallest holds the bare stream. That is why
  // Smallest.size() goes through StoredSize wherever the two are compared.
  const std::size_t Greedy = StoredSize(GreedyStreamLength(Data));
  const std::vector<uint8_t> Smallest = CompressSmallest(Data);
  // Six bytes, an even number, so the plain size() can stand for the stored length in the room
  // arithmetic.
  const std::vector<uint8_t> OldArchive = Bytes({0x02, 0x00, 0x03, 0x41, 0x42, 0x00});

  // Replaces archive 0 of an image with Room bytes behind its archives with
  // the data, compressed, answering the tighter-compression question with
  // Answer.
  void ReplaceWithRoom(std::size_t Room, TMessageAnswer Answer) {
    OpenWithRoom(Room);
    WriteFile(PathOf("data.bin"), Data);
    SelectRow(0);
    Dialogs.OpenAnswers.push_back(PathOf("data.bin"));
    // The first Yes accepts compression before insertion, Answer goes to the second box, and Ok
    // closes the report. When there is no report, the last answer is left over.
    Dialogs.MessageAnswers = {TMessageAnswer::Yes, Answer, TMessageAnswer::Ok};
    Form().miCompressReplace->trigger();
  }
  // Opens an image whose archive 0 can grow by Room bytes.
  void OpenWithRoom(std::size_t Room) {
    // Both lengths are even, so a gap above 4 is at least 6. With the greedy stream 3 bytes short,
    // the smallest one then still has at least 3 bytes to spare.
    ASSERT_GT(Greedy, StoredSize(Smallest.size()) + 4);
    OpenRom(ImageWithArchives({{.Bytes = OldArchive}, {.Bytes = Text("zz"), .Raw = true}}, Room));
  }
  // The new stream may also use the 6 bytes of the old archive, so these come off the room. With
  // Stored 200 and Bytes 3 the room is 191, and 191 + 6 = 197 is 3 short of 200. The arithmetic is
  // unsigned: Stored must be at least Bytes + 6.
  std::size_t RoomMissingBy(std::size_t Bytes, std::size_t Stored) const { return Stored - OldArchive.size() - Bytes; }
};

TEST_F(SmallestTest, YesInsertsTheSmallestStream) {
  const std::size_t room = RoomMissingBy(3, Greedy);
  ReplaceWithRoom(room, TMessageAnswer::Yes);
  // The compression question, the tighter-compression question and the report. The assertion is
  // fatal because the lines below index into the list.
  ASSERT_EQ(Dialogs.Messages.size(), 3u);
  // With the room chosen above this equals Greedy - 3 - StoredSize(Smallest.size()).
  const std::size_t spare = room + OldArchive.size() - StoredSize(Smallest.size());
  EXPECT_EQ(Dialogs.Messages[1].Text,
            QStringLiteral("The compressed file does not fit by 3 bytes. A tighter compression fits with %1 bytes "
                           "to spare. Use it?")
                .arg(spare));
  EXPECT_EQ(Dialogs.Messages[1].Icon, TMessageIcon::Question);
  EXPECT_EQ(Dialogs.Messages[1].Buttons, TMessageButtons::YesNo);
  EXPECT_EQ(Dialogs.Messages[2].Text, "Data was successfully compressed and inserted!");

  const TArchiveRecord record = Window->Rom().Archives()[0];
  EXPECT_FALSE(record.IsRaw);
  // Compares the bare stream only; a padding byte behind an odd-sized one is not looked at.
  EXPECT_EQ(std::vector<uint8_t>(Window->Rom().Data() + record.Offset,
                                 Window->Rom().Data() + record.Offset + Smallest.size()),
            Smallest);
  EXPECT_TRUE(Window->RomModified());
}

TEST_F(SmallestTest, NoLeavesTheImageAsItWas) {
  ReplaceWithRoom(RoomMissingBy(3, Greedy), TMessageAnswer::No);
  // The file on disk is the reference for the unchanged image, since the replacement works on the
  // loaded copy.
  const std::vector<uint8_t> before = ReadFile(PathOf("game.smc"));
  EXPECT_EQ(Dialogs.Messages.size(), 2u);  // the two questions, no report
  EXPECT_EQ(LoadedImage(), before);
  EXPECT_FALSE(Window->RomModified());
}

TEST_F(SmallestTest, WhenNeitherFitsTheRefusalSaysByHowMuchTheSmallestMisses) {
  // Measured against the smallest stream, which leaves the greedy one short by at least 8 bytes:
  // the 2 here plus the gap of 6 or more.
  const std::size_t room = RoomMissingBy(2, StoredSize(Smallest.size()));
  ReplaceWithRoom(room, TMessageAnswer::Yes);
  const std::vector<uint8_t> before = ReadFile(PathOf("game.smc"));
  // No second question comes up here: the warning takes its place and uses up the Yes meant for
  // it.
  ASSERT_EQ(Dialogs.Messages.size(), 2u);
  EXPECT_EQ(Dialogs.Messages[1].Text,
            QStringLiteral("The archives would end %1 bytes beyond the end of the ROM image. A tighter compression "
                           "does not fit either: it misses by 2 bytes. Nothing was changed.")
                .arg(Greedy - OldArchive.size() - room));
  EXPECT_EQ(Dialogs.Messages[1].Icon, TMessageIcon::Warning);
  EXPECT_EQ(LoadedImage(), before);
}

// Replace All from Folder with the data as archive 0's decompressed file:
// the same question for the whole batch.
class SmallestPackTest : public SmallestTest {
 protected:
  // Unlike the single replacement, the batch does not ask whether to compress, so Answer is the
  // first in the queue.
  void PackWithRoom(std::size_t Room, TMessageAnswer Answer) {
    OpenWithRoom(Room);
    QDir(Dir.path()).mkpath("files");
    // The name is built with the functions that name extracted files, for archive 0 of game.smc,
    // so the command can match the file to its archive.
    WriteFile(DecompressedFileName(ExtractionPath(PathOf("files"), QStringLiteral("game.smc"), 0)), Data);
    Dialogs.DirAnswers.push_back(PathOf("files"));
    Dialogs.MessageAnswers = {Answer, TMessageAnswer::Ok};
    Form().miReplaceAllFromFolder->trigger();
  }
};

TEST_F(SmallestPackTest, YesPacksTheSmallestStreams) {
  const std::size_t room = RoomMissingBy(3, Greedy);
  PackWithRoom(room, TMessageAnswer::Yes);
  // The question is message 0 and the report message 1, one place earlier than in the single
  // replacement.
  ASSERT_EQ(Dialogs.Messages.size(), 2u);
  const std::size_t spare = room + OldArchive.size() - StoredSize(Smallest.size());
  EXPECT_EQ(Dialogs.Messages[0].Text,
            QStringLiteral("The compressed files do not fit by 3 bytes. Tighter compression fits them with %1 bytes "
                           "to spare. Use it?")
                .arg(spare));
  EXPECT_EQ(Dialogs.Messages[0].Caption, QStringLiteral("Confirm"));
  EXPECT_EQ(Dialogs.Messages[0].Icon, TMessageIcon::Question);
  EXPECT_EQ(Dialogs.Messages[0].Buttons, TMessageButtons::YesNo);
  // The folder is made by hand, without a manifest: the report says so.
  EXPECT_TRUE(Dialogs.Messages[1].Text.startsWith("1 archive was replaced: 000.\r\n"));
  EXPECT_TRUE(Dialogs.Messages[1].Text.endsWith(" has no manifest: every file was compared with game.smc."));

  const TArchiveRecord record = Window->Rom().Archives()[0];
  EXPECT_EQ(std::vector<uint8_t>(Window->Rom().Data() + record.Offset,
                                 Window->Rom().Data() + record.Offset + Smallest.size()),
            Smallest);
  EXPECT_TRUE(Window->RomModified());
}

TEST_F(SmallestPackTest, NoLeavesTheImageAsItWas) {
  PackWithRoom(RoomMissingBy(3, Greedy), TMessageAnswer::No);
  EXPECT_EQ(Dialogs.Messages.size(), 1u);  // the question, no report
  EXPECT_EQ(LoadedImage(), ReadFile(PathOf("game.smc")));
  EXPECT_FALSE(Window->RomModified());
}

TEST_F(SmallestPackTest, WhenNeitherFitsNoQuestionIsAsked) {
  // The only box is the warning, so the first Ok closes it and the second is not used.
  PackWithRoom(RoomMissingBy(2, StoredSize(Smallest.size())), TMessageAnswer::Ok);
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Icon, TMessageIcon::Warning);
  EXPECT_EQ(LoadedImage(), ReadFile(PathOf("game.smc")));
}

}  // namespace
