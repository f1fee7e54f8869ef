// The undo history on its own: steps recorded, undone and redone against a
// model that keeps every state whole, and the bound on the bytes it keeps.
#include "document/edithistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string_view>
#include <vector>

#include "rom/archiverepack.h"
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

// How many steps Undo / Redo can take from Image, counted on copies.
std::size_t StepsBack(TEditHistory History, TRomImage Image) {
  std::size_t steps = 0;
  for (; History.CanUndo(); ++steps) History.Undo(Image);
  return steps;
}
std::size_t StepsForward(TEditHistory History, TRomImage Image) {
  std::size_t steps = 0;
  for (; History.CanRedo(); ++steps) History.Redo(Image);
  return steps;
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
      ASSERT_EQ(StepsBack(history, image), done);
      ASSERT_EQ(StepsForward(history, image), states.size() - 1 - done);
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

// Real replacements move every archive behind the one replaced: a step keeps
// that as a move, so undo and redo stay exact while a step costs what the
// replaced archives, the directory and the pad bytes changed, not the bytes
// moved. Random batches of one to three archives, growing (up to the end's
// spare room and past it, refused), shrinking, emptied, padded and raw, with
// undos and redos between them against a model of whole states. Recorded
// from a copy of the image before, or made on the image itself from the
// bytes kept beforehand (then a refusal leaves the image as it was, and
// some changes made whole are taken back as a failed change is).
TEST(EditHistoryTest, ReplacementsAreKeptAsMovesAndUndoExactly) {
  std::vector<TArchiveShape> shapes;
  for (int k = 0; k < 120; ++k)
    shapes.push_back({static_cast<uint16_t>(20 + (k * 37) % 400), k % 5 == 1, k % 3 == 2});
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "made on the image itself" : "made on a copy");
    TRomImage image = Loaded(ImageWithArchives(Generate(shapes), 3000));
    std::mt19937 random(37);
    std::vector<TRomImage> states{image};
    std::size_t done = 0;
    TEditHistory history;
    std::size_t recorded = 0;
    std::size_t restored = 0;
    for (int action = 0; action < 400; ++action) {
      const auto roll = random() % 10;
      if (roll < 2) {
        history.Undo(image);
        if (done > 0) --done;
      } else if (roll < 3) {
        history.Redo(image);
        if (done + 1 < states.size()) ++done;
      } else {
        std::vector<std::vector<uint8_t>> data;
        std::vector<TArchiveChange> changes;
        std::vector<uint16_t> indices;
        const std::size_t count = 1 + random() % 3;
        for (std::size_t c = 0; c < count; ++c) {
          const uint16_t index = static_cast<uint16_t>(random() % shapes.size());
          if (std::find(indices.begin(), indices.end(), index) != indices.end()) continue;
          const std::size_t old = image.Archives()[index].Size;
          const std::size_t length = random() % 8 == 0 ? 0 : old / 2 + random() % (old + 1200);
          std::vector<uint8_t> bytes(length);
          for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
          data.push_back(std::move(bytes));
          changes.push_back({index, data.back(), random() % 2 == 0});
          indices.push_back(index);
        }
        // The archives' new bytes (kept once the step is undone), the old ones,
        // the directory's words, what the moves vacate: never the image behind.
        std::size_t written = 0;
        for (const std::vector<uint8_t>& bytes : data) written += bytes.size() + 1;
        for (const TArchiveChange& change : changes) written += image.Archives()[change.Index].Size;
        const std::size_t before = history.Bytes();
        const TEditLabel label{TEditKind::ReplaceAllFromFolder, static_cast<uint16_t>(action)};
        if (inPlace) {
          TEditHistory::TBeforeChange kept = TEditHistory::Begin(image, RebuildMayOverwrite(image, indices));
          if (!ReplaceArchives(image, changes).Fits()) {
            ASSERT_TRUE(SameState(image, states[done])) << "refused, action " << action;
            continue;
          }
          if (random() % 8 == 0) {
            TEditHistory::Restore(kept, image);
            ASSERT_TRUE(SameState(image, states[done])) << "restored, action " << action;
            ++restored;
            continue;
          }
          if (!history.Record(kept, image, label)) continue;
        } else {
          TRomImage after = image;
          if (!ReplaceArchives(after, changes).Fits()) continue;  // refused: nothing to record
          if (!history.Record(image, after, label)) continue;
          image = std::move(after);
        }
        ++recorded;
        EXPECT_LT(history.Bytes() - std::min(before, history.Bytes()),
                  2 * written + 4 * 121 + sizeof(TArchiveRecord) * 2 * 121 + 4096)
            << "action " << action;
        states.resize(done + 1);
        states.push_back(image);
        ++done;
      }
      ASSERT_TRUE(SameState(image, states[done])) << "after action " << action << ", state " << done;
    }
    EXPECT_GT(recorded, 50u);
    if (inPlace) {
      EXPECT_GT(restored, 5u);
    }
    while (history.CanUndo()) history.Undo(image);
    EXPECT_TRUE(SameState(image, states[0]));
    while (history.CanRedo()) history.Redo(image);
    EXPECT_TRUE(SameState(image, states.back()));
  }
}

// Replacing the first archive of a large image moves everything behind it;
// the step stays small all the same.
TEST(EditHistoryTest, ReplacingTheFirstArchiveOfALargeImageCostsKilobytes) {
  std::vector<TArchiveShape> shapes(2000, TArchiveShape{4000});
  TRomImage image = Loaded(ImageWithArchives(Generate(shapes), 0x10000));
  const TRomImage original = image;
  TEditHistory history;
  for (int k = 0; k < 20; ++k) {
    TRomImage after = image;
    const std::vector<uint8_t> data(k % 2 ? 3000 : 5001, static_cast<uint8_t>(k));
    ASSERT_TRUE(RepackArchive(after, 0, data, true).Fits());
    ASSERT_TRUE(history.Record(image, after, {TEditKind::ReplaceArchive, 0}));
    image = std::move(after);
  }
  // The image is 8 MB. A step keeps the archive's old bytes (up to 5 KB)
  // and the directory's old words (8 KB); the 2000 records that only moved
  // are one shift, not 2000 records.
  EXPECT_LT(history.Bytes(), std::size_t{20} * 16 * 1024);
  while (history.CanUndo()) history.Undo(image);
  EXPECT_TRUE(SameState(image, original));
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
