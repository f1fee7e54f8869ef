// The undo history on its own: steps recorded, undone and redone against a
// model that keeps every state whole, and the bound on the bytes it keeps.
#include "document/edithistory.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "support/romimagebuilder.h"

namespace {

using namespace romtest;

bool SameState(const TRomImage& A, const TRomImage& B) {
  return ImageOf(A) == ImageOf(B) && A.Archives() == B.Archives();
}

// A change as a rebuild makes one: a few scattered runs of bytes (the
// directory, a run that moved, a pad byte) and a record or two.
TRomImage Changed(const TRomImage& Rom, std::mt19937& Random) {
  TRomImage result = Rom;
  std::vector<uint8_t>& bytes = result.MutableData();
  const int runs = 1 + static_cast<int>(Random() % 4);
  for (int run = 0; run < runs; ++run) {
    const std::size_t length = 1 + Random() % 300;
    const std::size_t start = Random() % (bytes.size() - length);
    for (std::size_t at = start; at < start + length; ++at) bytes[at] ^= static_cast<uint8_t>(1 + Random() % 255);
  }
  if (Random() % 2) {
    std::vector<TArchiveRecord>& records = result.MutableArchives();
    TArchiveRecord& record = records[Random() % records.size()];
    record.Size = static_cast<uint16_t>(record.Size + 2);
    record.FirstWord = static_cast<uint16_t>(Random());
  }
  return result;
}

// Each letter one action: c a change, s a "change" that changes nothing,
// u undo, r redo. The model keeps every state whole and the number done.
TEST(EditHistoryTest, StepsAndUndosAgreeWithAModelOfWholeStates) {
  const std::string_view scripts[] = {
      "cuur",             // undo past the first step does nothing
      "cccuuurrrr",       // all the way back and forward again
      "ccuucrr",          // a change after undo drops what could be redone
      "cucucuc",          // undo and change in turn
      "ccsuscurr",        // a change of nothing is no step, and keeps redo
      "cccccuuucuuuurrrrrr",
  };
  std::mt19937 random(23);
  for (const std::string_view script : scripts) {
    SCOPED_TRACE(std::string(script));
    TRomImage image = Loaded(ImageWithArchives(Generate({{40}, {6, true}, {10, false, true}, {300}})));
    std::vector<TRomImage> states{image};
    std::vector<TEditLabel> labels;
    std::size_t done = 0;
    TEditHistory history;
    uint16_t number = 0;
    for (const char action : script) {
      switch (action) {
        case 'c': {
          const TRomImage after = Changed(image, random);
          const TEditLabel label{number % 2 ? TEditKind::ReplaceAllFromFolder : TEditKind::ReplaceArchive, number};
          ++number;
          ASSERT_TRUE(history.Record(image, after, label));
          image = after;
          states.resize(done + 1);
          labels.resize(done);
          states.push_back(image);
          labels.push_back(label);
          ++done;
          break;
        }
        case 's': EXPECT_FALSE(history.Record(image, image, {})); break;
        case 'u':
          history.Undo(image);
          if (done > 0) --done;
          break;
        case 'r':
          history.Redo(image);
          if (done + 1 < states.size()) ++done;
          break;
      }
      ASSERT_TRUE(SameState(image, states[done])) << "after " << action << ", state " << done;
      ASSERT_EQ(history.UndoCount(), done);
      ASSERT_EQ(history.RedoCount(), states.size() - 1 - done);
      ASSERT_EQ(history.CanUndo(), done > 0);
      ASSERT_EQ(history.CanRedo(), done + 1 < states.size());
      if (history.CanUndo()) {
        EXPECT_EQ(history.UndoLabel(), labels[done - 1]);
      }
      if (history.CanRedo()) {
        EXPECT_EQ(history.RedoLabel(), labels[done]);
      }
    }
  }
}

// A step keeps the changed bytes once, not the images.
TEST(EditHistoryTest, AStepKeepsOnlyTheBytesThatChanged) {
  TRomImage image = Loaded(ImageWithArchives(Generate({{40}, {300}}), 0x100000));
  TRomImage after = image;
  after.MutableData()[DirectoryBase + 3] ^= 0xFF;
  for (std::size_t at = 0x40000; at < 0x40000 + 1000; ++at) after.MutableData()[at] ^= 0x5A;
  TEditHistory history;
  ASSERT_TRUE(history.Record(image, after, {}));
  EXPECT_GE(history.Bytes(), 1001u);
  EXPECT_LT(history.Bytes(), 1001u + 512u);
}

// A patch may give the directory more or fewer archives: the step then keeps
// the whole table, and undo and redo give each back, count and records.
TEST(EditHistoryTest, AStepThatChangesTheNumberOfArchivesUndoesExactly) {
  const std::vector<uint8_t> bytes = ImageWithArchives(Generate({{40}, {30}, {20}}), 64);
  const TRomImage three = Loaded(bytes);
  std::vector<uint8_t> twoBytes = ImageWithArchives(Generate({{50}, {30}}));
  twoBytes.resize(bytes.size(), 0);
  const TRomImage two = Loaded(twoBytes);
  ASSERT_EQ(two.Archives().size(), 2u);

  TEditHistory history;
  ASSERT_TRUE(history.Record(three, two, {}));
  TRomImage image = two;
  history.Undo(image);
  EXPECT_TRUE(SameState(image, three));
  history.Redo(image);
  EXPECT_TRUE(SameState(image, two));

  // The same records in a table of another length are a change, even with the same bytes.
  TRomImage shorter = three;
  shorter.MutableArchives().pop_back();
  EXPECT_TRUE(history.Record(three, shorter, {}));
}

// The image of state K: the common base with the region written by step K
// (K = 0: the base itself). Consecutive steps differ in every byte of the
// region, so each step keeps the whole region.
constexpr std::size_t LargeImageSize = 12u << 20;
constexpr std::size_t RegionStart = 1u << 20;
constexpr std::size_t RegionLength = 10u << 20;

std::vector<uint8_t> LargeState(std::size_t K) {
  static const std::vector<uint8_t> base = FilledImage(LargeImageSize);
  std::vector<uint8_t> bytes = base;
  if (K == 0) return bytes;
  for (std::size_t at = RegionStart; at < RegionStart + RegionLength; ++at)
    bytes[at] = static_cast<uint8_t>(at * 7 + K * 13 + 1);
  return bytes;
}

TRomImage ImageFrom(std::vector<uint8_t> Bytes) {
  TRomImage rom;
  rom.Assign(std::move(Bytes));
  return rom;
}

TEST(EditHistoryTest, TheOldestStepsGoBeyondTheByteLimitAndTheRestStillUndoExactly) {
  constexpr std::size_t Steps = 30;
  constexpr std::size_t Kept = HistoryByteLimit / RegionLength;  // 25 steps of a little over 10 MiB each
  static_assert(Kept < Steps);

  TRomImage image = ImageFrom(LargeState(0));
  TEditHistory history;
  for (std::size_t k = 1; k <= Steps; ++k) {
    const TRomImage after = ImageFrom(LargeState(k));
    ASSERT_TRUE(history.Record(image, after, {TEditKind::ReplaceArchive, static_cast<uint16_t>(k)}));
    image = after;
    ASSERT_LE(history.Bytes(), HistoryByteLimit);
  }
  ASSERT_EQ(history.UndoCount(), Kept);

  for (std::size_t k = Steps; k > Steps - Kept; --k) {
    ASSERT_TRUE(history.CanUndo());
    EXPECT_EQ(history.UndoLabel().Index, k);
    history.Undo(image);
    ASSERT_EQ(ImageOf(image), LargeState(k - 1)) << "undo of step " << k;
  }
  EXPECT_FALSE(history.CanUndo());  // the state before step 6 is gone with it
  history.Undo(image);
  EXPECT_EQ(ImageOf(image), LargeState(Steps - Kept));

  for (std::size_t k = Steps - Kept + 1; k <= Steps; ++k) history.Redo(image);
  EXPECT_EQ(ImageOf(image), LargeState(Steps));
  EXPECT_FALSE(history.CanRedo());
}

}  // namespace
