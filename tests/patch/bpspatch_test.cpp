// BPS: numbers, a hand-built patch read action by action, the writer's
// patches on edits shaped like ours (with bounds on their size), its choice
// of actions by what they cost, and every way a patch can be damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "patch/bpspatch.h"
#include "patchimages.h"
#include "support/packedrom.h"

using namespace patchtest;

namespace {

TBytes Number(uint64_t Value) {
  TBytes Out;
  bps::PutNumber(Out, Value);
  return Out;
}

void PutCrc(TBytes& Out, uint32_t Crc) {
  for (int Byte = 0; Byte < 4; ++Byte) Out.push_back(static_cast<uint8_t>(Crc >> (8 * Byte)));
}

// Body (header and actions) with the three CRCs appended.
TBytes Sealed(TBytes Body, uint32_t SourceCrc, uint32_t TargetCrc) {
  PutCrc(Body, SourceCrc);
  PutCrc(Body, TargetCrc);
  PutCrc(Body, bps::Crc32(Body));
  return Body;
}

// The patch with its last CRC made right again for the bytes before it.
TBytes Resealed(TBytes Patch) {
  Patch.resize(Patch.size() - 4);
  PutCrc(Patch, bps::Crc32(Patch));
  return Patch;
}

TBytes Header(uint64_t SourceSize, uint64_t TargetSize, uint64_t MetadataSize = 0) {
  return Text("BPS1") + Number(SourceSize) + Number(TargetSize) + Number(MetadataSize);
}

struct TAction {
  int Kind;
  uint64_t Length;
  uint64_t Offset = 0;  // a copy's, as written
};

// The actions of a well-formed patch, read independently of the applier.
std::vector<TAction> Actions(const TBytes& Patch) {
  std::size_t Position = 4;
  auto Read = [&] {
    uint64_t Value = 0;
    uint64_t Shift = 1;
    for (;;) {
      const uint8_t Byte = Patch.at(Position++);
      Value += (Byte & 0x7Fu) * Shift;
      if (Byte & 0x80) return Value;
      Shift <<= 7;
      Value += Shift;
    }
  };
  Read();
  Read();
  Position += Read();
  std::vector<TAction> List;
  while (Position < Patch.size() - bps::FooterSize) {
    const uint64_t Action = Read();
    List.push_back({static_cast<int>(Action & 3), (Action >> 2) + 1});
    if (List.back().Kind == bps::TargetRead) Position += List.back().Length;
    if (List.back().Kind >= bps::SourceCopy) List.back().Offset = Read();
  }
  return List;
}

uint64_t Count(const std::vector<TAction>& List, int Kind) {
  return static_cast<uint64_t>(std::count_if(List.begin(), List.end(), [&](const TAction& A) { return A.Kind == Kind; }));
}

uint64_t Bytes(const std::vector<TAction>& List, int Kind) {
  uint64_t Total = 0;
  for (const TAction& A : List) Total += A.Kind == Kind ? A.Length : 0;
  return Total;
}

TEST(BpsNumbers, EncodingsAtTheByteBoundaries) {
  // After each byte that is not the last, one is subtracted: 128 is 00 80
  // (0 + 128 + 0 * 128), not 00 81.
  const struct {
    uint64_t Value;
    TBytes Bytes;
  } Cases[] = {
      {0, {0x80}},
      {127, {0xFF}},
      {128, {0x00, 0x80}},
      {255, {0x7F, 0x80}},
      {256, {0x00, 0x81}},
      {16511, {0x7F, 0xFF}},
      {16512, {0x00, 0x00, 0x80}},
      // 2 GiB: 0 + 2^7 + 127 * 2^7 + 2^14 + 126 * 2^14 + 2^21 + 126 * 2^21 + 2^28 + 6 * 2^28
      {uint64_t{1} << 31, {0x00, 0x7F, 0x7E, 0x7E, 0x86}},
  };
  for (const auto& Case : Cases) EXPECT_EQ(Number(Case.Value), Case.Bytes) << Case.Value;
}

TEST(BpsNumbers, TheApplierReadsWhatTheWriterWrites) {
  // The source size is read back: a match applies, a mismatch is told as such.
  for (uint64_t Size : {0, 127, 128, 255, 16511, 16512, 70000}) {
    const TBytes Source(Size, 0x5A);
    const TBytes Patch = Sealed(Header(Size, 0), bps::Crc32(Source), bps::Crc32({}));
    EXPECT_TRUE(ApplyBpsPatch(Patch, Source).Applied()) << Size;
  }
  const TBytes Source(8, 0);
  const TBytes Huge = Sealed(Header(uint64_t{1} << 62, 0), 0, 0);
  EXPECT_EQ(ApplyBpsPatch(Huge, Source).Refusal, TPatchApplyRefusal::SourceSizeMismatch);
}

TEST(BpsCost, EachActionAtTheNumberBoundaries) {
  // An action's number is (length - 1) << 2 | kind: lengths 32 and 33 give
  // 127 and 128, lengths 4128 and 4129 give 16511 and 16512 (plus the kind).
  // A copy's offset is written as magnitude << 1 | sign: 63 back is 127, 64
  // ahead 128, 8255 back 16511, 8256 ahead 16512.
  using bps::TAction;
  const struct {
    TAction Kind;
    uint64_t Length;
    uint64_t Offset;
    std::size_t Cost;
  } Cases[] = {
      {bps::SourceRead, 32, 0, 1},           {bps::SourceRead, 33, 0, 2},
      {bps::SourceRead, 4128, 0, 2},         {bps::SourceRead, 4129, 0, 3},
      {bps::TargetRead, 32, 0, 1 + 32},      {bps::TargetRead, 33, 0, 2 + 33},
      {bps::TargetRead, 4128, 0, 2 + 4128},  {bps::TargetRead, 4129, 0, 3 + 4129},
      {bps::SourceCopy, 32, 127, 1 + 1},     {bps::SourceCopy, 32, 128, 1 + 2},
      {bps::SourceCopy, 33, 16511, 2 + 2},   {bps::SourceCopy, 4129, 16512, 3 + 3},
      {bps::TargetCopy, 1, 0, 1 + 1},        {bps::TargetCopy, 33, 127, 2 + 1},
      {bps::TargetCopy, 4128, 128, 2 + 2},   {bps::TargetCopy, 4129, 16511, 3 + 2},
      {bps::TargetCopy, 32, 16512, 1 + 3},
  };
  for (const auto& Case : Cases) {
    TBytes Written;
    bps::PutAction(Written, Case.Kind, Case.Length, Case.Offset);
    const std::size_t Carried = Case.Kind == bps::TargetRead ? Case.Length : 0;
    EXPECT_EQ(bps::ActionCost(Case.Kind, Case.Length, Case.Offset), Case.Cost) << Case.Kind << " " << Case.Length;
    EXPECT_EQ(Written.size() + Carried, Case.Cost) << Case.Kind << " " << Case.Length;
  }
  EXPECT_EQ(bps::RelativeOffset(100, 163), 127u);
  EXPECT_EQ(bps::RelativeOffset(164, 100), 128u);
  EXPECT_EQ(bps::RelativeOffset(0, 8255), 16511u);
  EXPECT_EQ(bps::RelativeOffset(8256, 0), 16512u);
}

TEST(BpsApply, HandBuiltPatchWithEveryAction) {
  const TBytes Source = Text("ABCDEFGH");
  const TBytes Target = Text("ABxyDEFGzzzzzCD");
  const TBytes Body = Header(8, 15, 4) + Text("meta") +
                      TBytes{0x84,                 // SourceRead 2: "AB"
                             0x85, 'x', 'y',       // TargetRead 2
                             0x8E, 0x86,           // SourceCopy 4, cursor +3: "DEFG", cursor 7
                             0x81, 'z',            // TargetRead 1
                             0x8F, 0x90,           // TargetCopy 4, cursor +8: "zzzz" over its own output
                             0x86, 0x8B};          // SourceCopy 2, cursor -5: "CD"
  const TPatchApplied Applied = ApplyBpsPatch(Sealed(Body, bps::Crc32(Source), bps::Crc32(Target)), Source);
  ASSERT_TRUE(Applied.Applied()) << static_cast<int>(Applied.Refusal);
  EXPECT_EQ(Applied.Bytes, Target);
}

// The check a new patch gets compares what each action writes with the
// target it is meant to give: a patch sealed for a target that differs from
// it in any one byte (one of each action's, the run over its own output
// among them) is found not to give it, as applying it finds.
TEST(BpsCheck, EveryByteOfEveryActionIsCompared) {
  const TBytes Source = Text("ABCDEFGH");
  const TBytes Target = Text("ABxyDEFGzzzzzCD");
  const TBytes Body = Header(8, 15) + TBytes{0x84, 0x85, 'x', 'y', 0x8E, 0x86, 0x81, 'z', 0x8F, 0x90, 0x86, 0x8B};
  const TBpsCheck Same = CheckBpsPatch(Sealed(Body, bps::Crc32(Source), bps::Crc32(Target)), Source, Target);
  EXPECT_EQ(Same.Refusal, TPatchApplyRefusal::None);
  EXPECT_TRUE(Same.Gives);
  for (std::size_t Changed = 0; Changed < Target.size(); ++Changed) {
    TBytes Other = Target;
    Other[Changed] ^= 0x20;
    const TBytes Patch = Sealed(Body, bps::Crc32(Source), bps::Crc32(Other));
    const TBpsCheck Check = CheckBpsPatch(Patch, Source, Other);
    EXPECT_EQ(Check.Refusal, TPatchApplyRefusal::None) << Changed;
    EXPECT_FALSE(Check.Gives) << Changed;
    EXPECT_FALSE(ApplyBpsPatch(Patch, Source).Applied()) << Changed;
  }
  const TBytes Patch = Sealed(Body, bps::Crc32(Source), bps::Crc32(Target));
  EXPECT_FALSE(CheckBpsPatch(Patch, Source, Text("ABxyDEFGzzzzzC")).Gives);  // declared larger: refused
  EXPECT_FALSE(CheckBpsPatch(Patch, Source, Text("ABxyDEFGzzzzzCDE")).Gives);
  EXPECT_EQ(CheckBpsPatch(Patch, Text("ABCDEFGh"), Target).Refusal, TPatchApplyRefusal::SourceCrcMismatch);
}

// Where a patch is made the images' CRCs are computed once and handed to the
// check: it still compares them with the ones the patch carries.
TEST(BpsCheck, GivenCrcsAreComparedWithThePatchs) {
  const TBytes Source = Text("ABCDEFGH");
  const TBytes Target = Text("ABxyDEFGzzzzzCD");
  const TBytes Body = Header(8, 15) + TBytes{0x84, 0x85, 'x', 'y', 0x8E, 0x86, 0x81, 'z', 0x8F, 0x90, 0x86, 0x8B};
  const TBpsImageCrcs Crcs = ImageCrcs(Source, Target);
  EXPECT_TRUE(CheckBpsPatch(Sealed(Body, Crcs.Source, Crcs.Target), Source, Target, Crcs).Gives);
  EXPECT_EQ(CheckBpsPatch(Sealed(Body, Crcs.Source ^ 1, Crcs.Target), Source, Target, Crcs).Refusal,
            TPatchApplyRefusal::SourceCrcMismatch);
  EXPECT_EQ(CheckBpsPatch(Sealed(Body, Crcs.Source, Crcs.Target ^ 1), Source, Target, Crcs).Refusal,
            TPatchApplyRefusal::TargetCrcMismatch);
}

TEST(BpsApply, MalformedPatchesAreRefused) {
  const TBytes Source = Text("ABCDEFGH");
  const uint32_t SourceCrc = bps::Crc32(Source);
  using R = TPatchApplyRefusal;
  const struct {
    const char* Name;
    TBytes Body;
    R Refusal;
    uint64_t MaxTarget = MaxPatchTargetSize;
  } Cases[] = {
      {"TargetRead past the actions", Header(8, 4) + TBytes{0x8D, 'a', 'b'}, R::Truncated},
      {"SourceRead past the source", Header(8, 9) + TBytes{0xA0}, R::OutsideSource},
      {"SourceCopy before the source", Header(8, 1) + TBytes{0x82, 0x83}, R::OutsideSource},
      {"SourceCopy past the source", Header(8, 2) + TBytes{0x86, 0x8E}, R::OutsideSource},
      {"SourceCopy offset past the source", Header(8, 1) + TBytes{0x82, 0x92}, R::OutsideSource},
      {"TargetCopy with nothing written", Header(8, 1) + TBytes{0x83, 0x80}, R::OutsideTarget},
      {"TargetCopy from its own position", Header(8, 3) + TBytes{0x80, 0x87, 0x82}, R::OutsideTarget},
      {"actions short of the target size", Header(8, 4) + TBytes{0x84}, R::TargetSizeMismatch},
      {"actions past the target size", Header(8, 1) + TBytes{0x84}, R::TargetSizeMismatch},
      {"metadata past the actions", Header(8, 0, 5) + Text("ab"), R::Truncated},
      {"action cut by the footer", Header(8, 1) + TBytes{0x00}, R::Truncated},
      {"copy offset missing", Header(8, 1) + TBytes{0x82}, R::Truncated},
      {"number of ten bytes", Text("BPS1") + TBytes(9, 0x00) + TBytes{0x80}, R::NumberTooLarge},
      {"source of another length", Header(9, 0), R::SourceSizeMismatch},
      {"target over 2 GiB", Header(8, (uint64_t{1} << 31) + 1), R::TargetTooLarge},
      {"target over the caller's limit", Header(8, 9) + TBytes{0x9C}, R::TargetTooLarge, 8},
      {"another magic", Text("BPS2") + Number(8) + Number(0) + Number(0), R::UnknownFormat},
  };
  for (const auto& Case : Cases) {
    const TPatchApplied Applied = ApplyBpsPatch(Sealed(Case.Body, SourceCrc, 0), Source, Case.MaxTarget);
    EXPECT_EQ(Applied.Refusal, Case.Refusal) << Case.Name;
    EXPECT_TRUE(Applied.Bytes.empty()) << Case.Name;
  }
  EXPECT_EQ(ApplyBpsPatch(Text("BPS1") + TBytes(11, 0), Source).Refusal, R::Truncated);
  EXPECT_EQ(ApplyBpsPatch({}, Source).Refusal, R::UnknownFormat);
}

TEST(BpsCrc, ZlibCheckValue) { EXPECT_EQ(bps::Crc32(Text("123456789")), 0xCBF43926u); }

TEST(BpsCrc, EachCrcIsChecked) {
  const TArchiveImage Layout;
  const TBytes Source = Layout.Build(1);
  const TBytes Target = Layout.Build(1, 3, 2100);
  const TBytes Patch = CreatedAndApplied(TPatchFormat::Bps, Source, Target);
  const std::size_t SourceCrc = Patch.size() - 12;
  const std::size_t TargetCrc = Patch.size() - 8;
  const std::size_t PatchCrc = Patch.size() - 4;

  auto Flipped = [&](std::size_t Position) {
    TBytes Copy = Patch;
    Copy[Position] ^= 0x01;
    return Copy;
  };
  using R = TPatchApplyRefusal;
  EXPECT_EQ(ApplyBpsPatch(Resealed(Flipped(SourceCrc + 1)), Source).Refusal, R::SourceCrcMismatch);
  EXPECT_EQ(ApplyBpsPatch(Resealed(Flipped(TargetCrc + 3)), Source).Refusal, R::TargetCrcMismatch);
  EXPECT_EQ(ApplyBpsPatch(Flipped(PatchCrc), Source).Refusal, R::PatchCrcMismatch);
  EXPECT_EQ(ApplyBpsPatch(Flipped(SourceCrc), Source).Refusal, R::PatchCrcMismatch);
  EXPECT_EQ(ApplyBpsPatch(Flipped(Patch.size() / 2), Source).Refusal, R::PatchCrcMismatch);

  TBytes OtherSource = Source;
  OtherSource[0x30000] ^= 0x80;
  EXPECT_EQ(ApplyBpsPatch(Patch, OtherSource).Refusal, R::SourceCrcMismatch);
  // A changed byte of the actions, made consistent with the patch CRC, is
  // refused as well: here the last byte of the last action.
  EXPECT_NE(ApplyBpsPatch(Resealed(Flipped(SourceCrc - 1)), Source).Refusal, R::None);
}

TEST(BpsApply, EveryCutOfAPatchIsRefused) {
  const TArchiveImage Layout{.ArchiveSize = 40, .Count = 6, .ImageSize = 0x2400};
  const TBytes Source = Layout.Build(2);
  const TBytes Target = Layout.Build(2, 1, 55);
  const TBytes Patch = CreatedAndApplied(TPatchFormat::Bps, Source, Target);
  const TBytes Footer(Patch.end() - 12, Patch.end() - 4);
  for (std::size_t Length = 0; Length < Patch.size(); ++Length) {
    const TBytes Cut(Patch.begin(), Patch.begin() + static_cast<std::ptrdiff_t>(Length));
    EXPECT_FALSE(ApplyBpsPatch(Cut, Source).Applied()) << Length;
    // The same cut inside the actions with a footer that fits again, so the
    // actions themselves are read to where they stop.
    if (Length >= 4 && Length < Patch.size() - 12) {
      const TBytes Refooted = Resealed(Cut + Footer + TBytes(4, 0));
      EXPECT_FALSE(ApplyBpsPatch(Refooted, Source).Applied()) << Length;
    }
  }
}

TEST(BpsCreate, UnchangedImageIsOneSourceRead) {
  const TBytes Image = RandomBytes(1000, 3);
  // 1000 is 68 86 (104 + 128 + 6 * 128); SourceRead 1000 is 999 << 2 = 3996,
  // 1C 9E (28 + 128 + 30 * 128).
  const TBytes Expected = Sealed(Text("BPS1") + TBytes{0x68, 0x86, 0x68, 0x86, 0x80, 0x1C, 0x9E},
                                 bps::Crc32(Image), bps::Crc32(Image));
  EXPECT_EQ(CreateBpsPatch(Image, Image), Expected);
}

TEST(BpsCreate, EmptyAndDifferentLengths) {
  const TBytes Image = RandomBytes(300, 4);
  const TBytes Prefix(Image.begin(), Image.begin() + 100);
  for (const auto& [Source, Target] : std::vector<std::pair<TBytes, TBytes>>{
           {{}, {}}, {{}, Image}, {Image, {}}, {Image, Prefix}, {Prefix, Image}, {Text("abc"), Text("abd")}}) {
    CreatedAndApplied(TPatchFormat::Bps, Source, Target);
  }
}

// The archives behind an edited one move as one run: one SourceCopy, and the
// only bytes sent are the new archive's and the rewritten words'.
TEST(BpsCreate, MovedArchivesAreOneSourceCopy) {
  const TArchiveImage Layout;
  const TBytes Source = Layout.Build(5);
  const uint64_t ChangedWords = 4 * (Layout.Count - 8);
  for (std::size_t NewSize : {2600, 1500, 2003}) {
    const TBytes Target = Layout.Build(5, 7, NewSize);
    const TBytes Patch = CreatedAndApplied(TPatchFormat::Bps, Source, Target);
    const std::vector<TAction> List = Actions(Patch);
    EXPECT_EQ(Count(List, bps::SourceCopy), 1u) << NewSize;
    EXPECT_LE(Bytes(List, bps::TargetRead), NewSize + ChangedWords) << NewSize;
    EXPECT_LE(Patch.size(), NewSize + ChangedWords + 64) << NewSize;
  }
}

TEST(BpsCreate, RunMovedByAFewBytesGivesATinyPatch) {
  const TBytes Source = RandomBytes(1 << 20, 6);
  TBytes Target(Source.begin(), Source.end() - 3);
  Target.insert(Target.begin() + 300000, {1, 2, 3});
  // Header 11, SourceRead 3, TargetRead 1 + 3, SourceCopy 4 + offset 3, CRCs 12.
  EXPECT_LE(CreatedAndApplied(TPatchFormat::Bps, Source, Target).size(), 40u);
}

TEST(BpsCreate, RunsAndRepeatsInTheNewBytesAreTargetCopies) {
  const TBytes Source = RandomBytes(4096, 7);
  TBytes Run = Source;
  std::fill(Run.begin() + 1000, Run.begin() + 3000, 0);
  const TBytes RunPatch = CreatedAndApplied(TPatchFormat::Bps, Source, Run);
  EXPECT_EQ(Count(Actions(RunPatch), bps::TargetCopy), 1u);
  EXPECT_LE(RunPatch.size(), 40u);

  TBytes Repeat = Source;
  const TBytes Block = RandomBytes(500, 8);
  std::copy(Block.begin(), Block.end(), Repeat.begin() + 1000);
  std::copy(Block.begin(), Block.end(), Repeat.begin() + 2500);
  const TBytes RepeatPatch = CreatedAndApplied(TPatchFormat::Bps, Source, Repeat);
  EXPECT_LE(Bytes(Actions(RepeatPatch), bps::TargetRead), 500u);
  EXPECT_LE(RepeatPatch.size(), 500u + 48);
}

// New text made of 64 words of 5 bytes: each word comes back every 64 words
// or so, a run of what the patch wrote shortly before, too short for the
// target's anchors (two words in a row rarely come back). A copy of it costs
// its action and an offset of one or two bytes, where sending it costs 5.
TEST(BpsCreate, ShortRepeatsOfWhatWasJustWrittenAreCopied) {
  constexpr std::size_t WordCount = 64;
  constexpr std::size_t WordLength = 5;
  const TBytes Source = RandomBytes(4096, 16);
  const TBytes Words = RandomBytes(WordCount * WordLength, 17);
  const TBytes Choices = RandomBytes(1200, 18);
  TBytes Target(Source.begin(), Source.begin() + 1000);
  for (const uint8_t Choice : Choices) {
    const auto Word = Words.begin() + static_cast<std::ptrdiff_t>(WordLength * (Choice % WordCount));
    Target.insert(Target.end(), Word, Word + WordLength);
  }
  Target.insert(Target.end(), Source.begin() + 1000, Source.end());
  const TBytes Patch = CreatedAndApplied(TPatchFormat::Bps, Source, Target);
  const std::size_t NewBytes = WordLength * Choices.size();
  EXPECT_GE(Bytes(Actions(Patch), bps::TargetCopy), NewBytes / 2);
  EXPECT_LE(Patch.size(), NewBytes * 3 / 4);
}

TEST(BpsCreate, UnrelatedImagesCostLittleMoreThanTheTarget) {
  const TBytes Source = RandomBytes(50000, 9);
  const TBytes Target = RandomBytes(60000, 10);
  EXPECT_LE(CreatedAndApplied(TPatchFormat::Bps, Source, Target).size(), Target.size() + 32);
}

// A run of Length bytes between two stretches of 40 new bytes, after a copy
// of 300 bytes that leaves the source cursor at 1300 and before a copy of 300
// more. Sent as literals, the 80 + Length new bytes make one TargetRead with
// a header of two bytes. Copied, the run costs its action (one byte) and its
// offset (K bytes), and the TargetRead becomes two, one more header of two
// bytes: the copy pays when Length > 3 + K. At Length = 3 + K both cost the
// same and either may be written.
TEST(BpsCreate, ShortRunsAreCopiedWhereTheyPay) {
  const TBytes Source = RandomBytes(20000, 11);
  const TBytes Before(Source.begin() + 1000, Source.begin() + 1300);
  const TBytes After(Source.begin() + 5000, Source.begin() + 5300);
  const TBytes Gap = RandomBytes(40, 12);
  const TBytes OtherGap = RandomBytes(40, 13);
  constexpr std::size_t RunAt = 340;  // the run's target position
  enum TOrigin { FromSource, FromGap, RunOfLastByte };
  const struct {
    const char* Name;
    TOrigin Origin;
    std::size_t From;
    std::size_t Length;
    bool Copied;
  } Cases[] = {
      // The same position: a SourceRead, no offset.
      {"same position", FromSource, RunAt, 2, false},
      {"same position", FromSource, RunAt, 4, true},
      // The last copy's displacement again: 40 ahead of the cursor, an offset of one byte.
      {"repeat", FromSource, 1340, 3, false},
      {"repeat", FromSource, 1340, 5, true},
      // 1000 ahead of the cursor: two bytes.
      {"near", FromSource, 2300, 4, false},
      {"near", FromSource, 2300, 6, true},
      // 13700 ahead: three bytes.
      {"far", FromSource, 15000, 5, false},
      {"far", FromSource, 15000, 12, true},
      // The byte before repeated, from target position 339: two bytes.
      {"run", RunOfLastByte, 0, 4, false},
      {"run", RunOfLastByte, 0, 6, true},
      // The first new bytes again, from target position 300: two bytes.
      {"target", FromGap, 0, 4, false},
      {"target", FromGap, 0, 10, true},
  };
  for (const auto& Case : Cases) {
    TBytes Run(Case.Length, Gap.back());
    if (Case.Origin != RunOfLastByte) {
      const auto From = (Case.Origin == FromSource ? Source : Gap).begin() + static_cast<std::ptrdiff_t>(Case.From);
      Run.assign(From, From + static_cast<std::ptrdiff_t>(Case.Length));
    }
    const TBytes Target = Before + Gap + Run + OtherGap + After;
    const TBytes Patch = CreatedAndApplied(TPatchFormat::Bps, Source, Target);
    const uint64_t Sent = Bytes(Actions(Patch), bps::TargetRead);
    EXPECT_EQ(Sent, Gap.size() + OtherGap.size() + (Case.Copied ? 0 : Case.Length)) << Case.Name << " " << Case.Length;
  }
}

// Packed data edited near its start matches its old stream in short runs at
// two displacements by turns (a flag byte moved). Each run is a copy of an
// offset of one byte; only the bytes between them are sent.
TEST(BpsCreate, AlternatingDisplacementsAreRepeatedCheaply) {
  const TBytes Source = RandomBytes(4096, 14);
  const TBytes Between = RandomBytes(200, 15);
  TBytes Target(Source.begin(), Source.begin() + 100);
  for (std::size_t Run = 0; Run < Between.size(); ++Run) {
    const std::size_t From = Target.size() - (Run % 2 == 0 ? 5 : 7);
    Target.insert(Target.end(), Source.begin() + static_cast<std::ptrdiff_t>(From),
                  Source.begin() + static_cast<std::ptrdiff_t>(From + 6));
    Target.push_back(Between[Run]);
  }
  const TBytes Patch = CreatedAndApplied(TPatchFormat::Bps, Source, Target);
  EXPECT_LE(Bytes(Actions(Patch), bps::TargetRead), Between.size());
  // A run: its copy (action and offset) and its byte (header and byte).
  EXPECT_LE(Patch.size(), 4 * Between.size() + 32);
}

// In an original of 8 MiB the writer's index holds every 8th position, so a
// run of 8 bytes is found by it only where an anchor falls within its first
// three. New bytes with 200 such runs from all over the original, 5000 bytes
// apart (an offset of three bytes), between stretches of 20 new bytes: each
// run copied costs its action, its offset and the next TargetRead's header,
// 5 bytes for 8, and saves 3. Found only at the anchors, the patch would save
// at most 3/8 of the 600.
TEST(BpsCreate, ShortRunsFromAllOverALargeOriginalAreFound) {
  const TBytes Source = RandomBytes(std::size_t{8} << 20, 16);
  const TBytes Kept(Source.begin(), Source.begin() + 1000);
  TBytes New;
  constexpr std::size_t Runs = 200;
  constexpr std::size_t RunLength = 8;
  constexpr std::size_t GapLength = 20;
  for (std::size_t Run = 0; Run < Runs; ++Run) {
    New = New + RandomBytes(GapLength, 100 + Run);
    const auto From = Source.begin() + static_cast<std::ptrdiff_t>(2000000 + 5000 * Run + Run % 8);
    New.insert(New.end(), From, From + RunLength);
  }
  New = New + RandomBytes(GapLength, 99);
  const TBytes Target = Kept + New + Kept;
  const TBytes Patch = CreatedAndApplied(TPatchFormat::Bps, Source, Target);
  EXPECT_LE(Bytes(Actions(Patch), bps::TargetRead), (Runs + 1) * GapLength);
  EXPECT_LE(Patch.size(), New.size() - 2 * Runs);
}

// Every shape the patch bench measures, on smaller images: the patch applies
// back exactly, and its size is what the writer's costs say of its actions.
TEST(BpsCreate, PackedShapesApplyAndCostWhatTheyWrite) {
  using packedrom::TShape;
  const packedrom::TPackedRom Big(0x280000, 700, 2000, 8000, 3);
  const packedrom::TPackedRom Small(0x60000, 60, 2000, 8000, 2);
  const struct {
    const char* Name;
    const packedrom::TPackedRom& Rom;
    TShape Shape;
    std::size_t Count;
    std::size_t Bytes;
  } Cases[] = {
      {"grown", Big, TShape::Grown, 1, 2400},     {"replaced", Big, TShape::Replaced, 3, 30000},
      {"edited 1", Big, TShape::Edited, 1, 0},     {"edited 50", Big, TShape::Edited, 50, 0},
      {"edited 500", Big, TShape::Edited, 500, 0}, {"small, edited 2", Small, TShape::Edited, 2, 0},
      {"inserted", Big, TShape::Inserted, 10, 400}, {"inserted raw", Big, TShape::InsertedRaw, 10, 400},
      {"new streams", Big, TShape::Replaced, 30, 3000},
  };
  for (const auto& Case : Cases) {
    const packedrom::TEditedRom Images = packedrom::Edit(Case.Rom, Case.Shape, Case.Count, Case.Bytes);
    ASSERT_NE(Images.Source, Images.Target) << Case.Name;
    const TBytes Patch = CreatedAndApplied(TPatchFormat::Bps, Images.Source, Images.Target);
    std::size_t Cost = 4 + bps::NumberSize(Images.Source.size()) + bps::NumberSize(Images.Target.size()) + 1;
    for (const TAction& Action : Actions(Patch)) {
      Cost += bps::ActionCost(static_cast<bps::TAction>(Action.Kind), Action.Length, Action.Offset);
    }
    EXPECT_EQ(Patch.size(), Cost + bps::FooterSize) << Case.Name;
  }
}

}  // namespace
