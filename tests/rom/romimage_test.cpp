/*
 * Checks how TRomImage turns the directory at 0x30000 into a table of archives, and how it behaves
 * where the directory or the archives reach past the image. The table-driven part assigns an
 * image, reads the announced count, loads, and compares total and records with values written out
 * by hand. The remaining tests cover what survives a second image, the byte ranges handed out for
 * an archive, and single word access. Assigning alone builds no table, so LoadArchives has to run
 * before the records are looked at.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "samebytes.h"
#include "support/romimagebuilder.h"
#include "rom/romimage.h"

namespace {

using romtest::ImageWithWords;
using romtest::Loaded;
using romtest::Patch;

// Names for the last two fields of a TArchiveRecord, raw first and padded second, so that the
// expected tables do not show two bare bools.
constexpr bool Raw = true;
constexpr bool Padded = true;

// The three-archive directory used throughout: archives at 0x10, 0x20 (raw,
// padded) and 0x30, ending at 0x50; first words 0x1234, 0x8000, 0xABCD.
std::vector<uint8_t> ThreeArchives(std::initializer_list<uint32_t> Words, std::size_t Size) {
  std::vector<uint8_t> Image = ImageWithWords(Words, Size);
  // The first words are stored low byte first, unlike the directory words: 0x34, 0x12 reads as
  // 0x1234.
  const std::pair<std::size_t, std::vector<uint8_t>> FirstBytes[] = {
      {0x30010, {0x34, 0x12}}, {0x30020, {0x00, 0x80}}, {0x30030, {0xCD, 0xAB}}};
  for (const auto& [Position, Bytes] : FirstBytes) {
    // Cases that cut the image short, such as Size 0x3000C, end before these positions; the pair
    // is then left out instead of being written past the end.
    if (Position + Bytes.size() <= Size) Patch(Image, Position, Bytes);
  }
  return Image;
}

struct TLoadCase {
  std::string Name;
  std::vector<uint8_t> Image;
  // Offset / 4 - 1, kept to 16 bits: 0x10 gives 3, while 0 and 3 both give -1, which is 65535. It
  // may be larger than the number of records in Table.
  uint16_t AnnouncedCount;              // what GetArchiveCount reads from word 0
  std::vector<TArchiveRecord> Table;    // what LoadArchives builds
  // The sum of the 16-bit sizes, not the distance from first to last offset: 0x14 + 0xFFF0 =
  // 0x10004 in SizeWrapsDescending.
  int32_t Total;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TLoadCase; a failure then shows the name instead of a dump of the object.
void PrintTo(const TLoadCase& Case, std::ostream* Out) { *Out << Case.Name; }

// Takes the image by value and returns it, so calls can be nested to patch several places in one
// expression.
std::vector<uint8_t> WithBytes(std::vector<uint8_t> Image, std::size_t Position, std::vector<uint8_t> Bytes) {
  Patch(Image, Position, Bytes);
  return Image;
}

std::vector<TLoadCase> LoadCases() {
  // Worked from the words 0x10, 0x60000020, 0x30, 0x50: the offset is 0x30000 plus the low 24
  // bits, the size is the next offset minus its own (0x50 - 0x30 = 0x20 for archive 2), bit 30
  // means raw and bit 29 padded.
  const TArchiveRecord Example0{0x30010, 0x10, 0x1234, false, false};
  const TArchiveRecord Example1{0x30020, 0x10, 0x8000, Raw, Padded};
  const TArchiveRecord Example2{0x30030, 0x20, 0xABCD, false, false};
  // A record needs its own word and the one behind it, because the size is their difference. An
  // image cut at 0x3000C holds words 0 to 2 and so gives two records, although word 0 announces
  // three.
  return {
      {"WorkedExample", ThreeArchives({0x10, 0x60000020, 0x30, 0x50}, 0x30050), 3,
       {Example0, Example1, Example2}, 64},
      // Bits 24-28 and 31 mean nothing, in entry words and the end word alike.
      {"StrayBitsIgnored", ThreeArchives({0x9F000010, 0xFF000020, 0x1F000030, 0x80000050}, 0x30050), 3,
       {Example0, Example1, Example2}, 64},
      // Archive 0's flags do not disturb the count.
      {"Word0RawPadded", ThreeArchives({0x60000010, 0x20, 0x30, 0x50}, 0x30050), 3,
       {{0x30010, 0x10, 0x1234, Raw, Padded}, {0x30020, 0x10, 0x8000, false, false}, Example2}, 64},
      {"Word0Padded", ThreeArchives({0x20000010, 0x20, 0x30, 0x50}, 0x30050), 3,
       {{0x30010, 0x10, 0x1234, false, Padded}, {0x30020, 0x10, 0x8000, false, false}, Example2}, 64},
      {"EndWordOnly", ImageWithWords({0x04}, 0x30004), 0, {}, 0},
      // Word 0 below 4 announces 65535 archives; the image holds the words of
      // three. Their first words read the directory bytes themselves.
      {"Word0Zero", ImageWithWords({0, 0, 0, 0}, 0x30010), 65535,
       {{0x30000, 0, 0, false, false}, {0x30000, 0, 0, false, false}, {0x30000, 0, 0, false, false}}, 0},
      {"Word0Three", ImageWithWords({3, 0, 0, 0}, 0x30010), 65535,
       {{0x30003, 0xFFFD, 0x0003, false, false}, {0x30000, 0, 0, false, false}, {0x30000, 0, 0, false, false}},
       0xFFFD},
      // 0x40000 / 4 - 1 = 0xFFFF: the count keeps only 16 bits.
      {"Word0At18Bits", ImageWithWords({0x40000, 0x40010}, 0x30008), 65535, {{0x70000, 0x10, 0, false, false}},
       0x10},
      {"SizeWrapsDescending",
       WithBytes(WithBytes(ImageWithWords({0x0C, 0x20, 0x10}, 0x30040), 0x3000C, {0x01, 0x02}), 0x30020,
                 {0x03, 0x04}),
       2, {{0x3000C, 0x14, 0x0201, false, false}, {0x30020, 0xFFF0, 0x0403, false, false}}, 0x10004},
      {"SizeLosesUpperBits",
       WithBytes(WithBytes(ImageWithWords({0x0C, 0x10, 0x12355}, 0x30040), 0x3000C, {0x01, 0x02}), 0x30010,
                 {0x03, 0x04}),
       2, {{0x3000C, 0x04, 0x0201, false, false}, {0x30010, 0x2345, 0x0403, false, false}}, 0x2349},
      // The total is 32-bit: three full archives do not wrap at 16 bits.
      {"ThreeFullArchives",
       WithBytes(WithBytes(WithBytes(ImageWithWords({0x10, 0x1000E, 0x2000C, 0x3000A}, 0x6000A), 0x30010,
                                     {0x11, 0x00}),
                           0x4000E, {0x22, 0x00}),
                 0x5000C, {0x33, 0x00}),
       3,
       {{0x30010, 0xFFFE, 0x0011, false, false},
        {0x4000E, 0xFFFE, 0x0022, false, false},
        {0x5000C, 0xFFFE, 0x0033, false, false}},
       196602},
      // An archive of size 0 shows the first bytes of the one behind it...
      {"EmptyArchiveReadsNext",
       WithBytes(WithBytes(ImageWithWords({0x10, 0x10, 0x20, 0x30}, 0x30030), 0x30010, {0x78, 0x56}), 0x30020,
                 {0x11, 0x22}),
       3,
       {{0x30010, 0, 0x5678, false, false},
        {0x30010, 0x10, 0x5678, false, false},
        {0x30020, 0x10, 0x2211, false, false}},
       0x20},
      // ...or, as the last archive, what lies behind the end.
      {"EmptyLastArchiveReadsBehindEnd",
       WithBytes(WithBytes(ImageWithWords({0x0C, 0x10, 0x10}, 0x30020), 0x3000C, {0x01, 0x02}), 0x30010,
                 {0xEF, 0xBE}),
       2, {{0x3000C, 4, 0x0201, false, false}, {0x30010, 0, 0xBEEF, false, false}}, 4},
      {"NoImage", {}, 0, {}, 0},
      {"ShorterThanDirectoryBase", romtest::FilledImage(0x2FFFF), 0, {}, 0},
      {"Word0HalfInside", romtest::FilledImage(0x30003), 0, {}, 0},
      // Three announced, but word 3 does not lie (wholly) inside: two records,
      // whose first words lie beyond the image.
      {"CutAtEndWord", ThreeArchives({0x10, 0x60000020, 0x30, 0x50}, 0x3000C), 3,
       {{0x30010, 0x10, 0, false, false}, {0x30020, 0x10, 0, Raw, Padded}}, 0x20},
      {"CutInsideEndWord", ThreeArchives({0x10, 0x60000020, 0x30, 0x50}, 0x3000E), 3,
       {{0x30010, 0x10, 0, false, false}, {0x30020, 0x10, 0, Raw, Padded}}, 0x20},
      {"FirstWordHalfOutside", WithBytes(ImageWithWords({0x08, 0x0E}, 0x30009), 0x30008, {0xAB}), 1,
       {{0x30008, 6, 0x00AB, false, false}}, 6},
  };
}

class LoadArchivesTest : public ::testing::TestWithParam<TLoadCase> {};

TEST_P(LoadArchivesTest, BuildsTableAndTotal) {
  const TLoadCase& Case = GetParam();
  TRomImage Rom;
  Rom.Assign(Case.Image);
  // Asked before loading on purpose: the count comes from the image and does not depend on the
  // table.
  EXPECT_EQ(Rom.GetArchiveCount(), Case.AnnouncedCount);
  EXPECT_EQ(Rom.LoadArchives(), Case.Total);
  EXPECT_EQ(Rom.Archives(), Case.Table);
}

// The case name becomes part of the test name, so it must be unique and consist of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Directories, LoadArchivesTest, ::testing::ValuesIn(LoadCases()),
                         [](const auto& Info) { return Info.param.Name; });

// Nothing is assigned here, unlike the NoImage case, which assigns an empty vector. The plain
// tests can share the suite name because the parameterised ones are registered under the prefix
// Directories/.
TEST(LoadArchivesTest, NoImageGivesEmptyTable) {
  TRomImage Rom;
  EXPECT_EQ(Rom.GetArchiveCount(), 0);
  EXPECT_EQ(Rom.LoadArchives(), 0);
  EXPECT_TRUE(Rom.Archives().empty());
}

TEST(LoadArchivesTest, SecondLoadKeepsNothingOfTheFirst) {
  TRomImage Rom = Loaded(ThreeArchives({0x10, 0x60000020, 0x30, 0x50}, 0x30050));
  ASSERT_EQ(Rom.Archives().size(), 3u);

  // Fewer archives, other sizes and no flags, so a record left over from the first image would
  // show. The sizes are 0x10 - 0x0C = 4 and 0x18 - 0x10 = 8, together 0x0C.
  Rom.Assign(WithBytes(WithBytes(ImageWithWords({0x0C, 0x10, 0x18}, 0x30018), 0x3000C, {0x01, 0x02}), 0x30010,
                       {0x05, 0x06}));
  EXPECT_TRUE(Rom.Archives().empty()) << "a new image starts without a table";
  EXPECT_EQ(Rom.LoadArchives(), 0x0C);
  const std::vector<TArchiveRecord> Expected = {{0x3000C, 4, 0x0201, false, false},
                                                {0x30010, 8, 0x0605, false, false}};
  EXPECT_EQ(Rom.Archives(), Expected);

  Rom.Clear();
  EXPECT_FALSE(Rom.HasData());
  EXPECT_EQ(Rom.Size(), 0);
  EXPECT_TRUE(Rom.Archives().empty());
  EXPECT_EQ(Rom.LoadArchives(), 0);
}

TEST(RomImageTest, StoredBytesStopAtImageEnd) {
  // Archive 2 runs from 0x30030 to 0x30050, the image ends at 0x30040.
  TRomImage Rom = Loaded(ThreeArchives({0x10, 0x60000020, 0x30, 0x50}, 0x30040));
  ASSERT_EQ(Rom.Archives().size(), 3u);

  // Comparing pointers shows that the range lies in the image's own buffer and is not a copy.
  EXPECT_EQ(Rom.StoredBytes(0).data(), Rom.Data() + 0x30010);
  EXPECT_EQ(Rom.StoredBytes(0).size(), 0x10u);
  EXPECT_FALSE(Rom.StoredBytesCutShort(0));
  // BytesFrom runs on to the end of the image, 0x30040 - 0x30020 = 0x20, and does not stop at the
  // archive's size of 0x10.
  EXPECT_EQ(Rom.BytesFrom(1).size(), 0x20u);

  EXPECT_EQ(Rom.StoredBytes(2).data(), Rom.Data() + 0x30030);
  EXPECT_EQ(Rom.StoredBytes(2).size(), 0x10u);
  EXPECT_TRUE(Rom.StoredBytesCutShort(2));
  EXPECT_EQ(Rom.BytesFrom(2).size(), 0x10u);

  EXPECT_TRUE(Rom.StoredBytes(3).empty()) << "no such archive";
  // An index outside the table is not reported as cut short, which tells it apart from an archive
  // whose bytes are missing.
  EXPECT_FALSE(Rom.StoredBytesCutShort(3));
  EXPECT_TRUE(Rom.BytesFrom(3).empty());
}

TEST(RomImageTest, ArchiveWhollyBeyondImageHasNoBytes) {
  // Archive 1 starts at 0x30100 with size 0x10, while the image ends at 0x30020.
  TRomImage Rom = Loaded(ImageWithWords({0x0C, 0x100, 0x110}, 0x30020));
  ASSERT_EQ(Rom.Archives().size(), 2u);
  EXPECT_TRUE(Rom.StoredBytes(1).empty());
  EXPECT_TRUE(Rom.StoredBytesCutShort(1));
  EXPECT_TRUE(Rom.BytesFrom(1).empty());
  EXPECT_EQ(Rom.Archives()[1].FirstWord, 0);
}

TEST(RomImageTest, DirectoryWordsAreBigEndianAndStayInsideImage) {
  TRomImage Rom;
  Rom.WriteBE32(0, 0x12345678);  // no image: nothing to write to
  EXPECT_EQ(Rom.ReadBE32(0), 0u);

  const std::vector<uint8_t> Original = romtest::FilledImage(0x30008);
  Rom.Assign(Original);
  Rom.WriteBE32(0x30004, 0x12345678);
  EXPECT_EQ(Rom.Data()[0x30004], 0x12);
  EXPECT_EQ(Rom.Data()[0x30007], 0x78);
  EXPECT_EQ(Rom.ReadBE32(0x30004), 0x12345678u);

  // Words reaching past either end of the image read as 0 and are not written.
  const std::vector<uint8_t> Written = romtest::ImageOf(Rom);
  // One position before the image, one with three of four bytes inside, one right at the end, and
  // one where adding 4 would overflow int32_t.
  for (int32_t Position : {-1, 0x30005, 0x30008, 0x7FFFFFFF}) {
    Rom.WriteBE32(Position, 0xFFFFFFFF);
    EXPECT_EQ(Rom.ReadBE32(Position), 0u) << Position;
  }
  // Compares whole images, so a write at 0x30005 that stored only the three bytes inside would be
  // noticed too.
  EXPECT_TRUE(romtest::SameBytes(romtest::ImageOf(Rom), Written));
}

}  // namespace
