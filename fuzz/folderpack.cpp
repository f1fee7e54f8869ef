// Packing a folder's files into a generated directory (PackFiles), against a
// model of the three rules and the changes made one at a time.
//
// Input: the directory (generatedrom.h; a huge image is not used, below), then
//   files      byte: bits 0-4 how many, modulo MaxFiles + 1; bit 7 the
//              smallest encoding instead of the greedy one, on one input of
//              SmallestSampleRate (by a hash of the input)
//   per file   index byte: modulo count + 1 (count: no such archive)
//              kind byte: bit 0 D, else A; bits 1-3 how its bytes are made
//              (the copy: A the archive's stored bytes, D its unpacked bytes):
//                0 the copy
//                1 the copy with one byte changed: position word (modulo its
//                  length), xored with the byte | 1 (an empty copy: one byte)
//                2 the copy with its last byte set to the byte (A of a padded
//                  archive: the pad byte edited in place)
//                3 the copy cut or extended by a signed byte
//                4 a length byte
//                5 a length word, modulo MaxPackFileLength + 1
//                6 MaxPackFileLength - (byte modulo 8): too long for an
//                  archive, a stream too long for random D
//                7 not read: bit 4 too long (MaxPackFileLength + 1 + byte),
//                  else unreadable
//              D's lengths of 5 and 6 are taken modulo DecompressedLengthRange
//              but in one input of LongDecompressedSampleRate (by a hash of
//              the input)
//              a later file for the same archive and kind replaces the earlier
//   data       the rest of the input, taken by each file in turn, then filler
//
// The outcome must list the changes and problems the model works out (each
// archive's read problems, streams too long and conflicts, then what
// CheckArchiveChanges says of the changes), and report nothing changed
// exactly when no rule fires. Refused or unchanged, the image and table stay
// as they were. Applied, the image must be what ReplaceArchive leaves when
// the changes go in one at a time in ascending order, in a copy with room for
// every growth on the way, with the bytes behind the final end as they were;
// and the layout must be the one generatedrom.h works out.
//
// Speed: encoding D costs most of a run. The first word of an archive that
// looks compressed is cut below SmallUnpackedLimit, so that its unpacked
// bytes, and the D made from them, stay short. Every run unpacks every
// archive that looks compressed, so a huge image, whose 255 fixed archives
// would cost milliseconds a run, is not used: the offset range is the pack
// target's to reach.
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "codec/ucompressor.h"
#include "directorymodel.h"
#include "fuzzsupport.h"
#include "generatedrom.h"
#include "operations/folderpack.h"
#include "operations/replacement.h"
#include "operations/unpack.h"
#include "rom/archiverepack.h"
#include "rom/romimage.h"

namespace {

using genrom::TImageBuffer;

constexpr unsigned MaxFiles = 24;
constexpr uint8_t FileCountMask = 0x1F;
constexpr uint8_t SmallestFlag = 0x80;
constexpr uint8_t DecompressedKind = 0x01;
constexpr unsigned HowShift = 1;
constexpr unsigned HowMask = 0x07;
constexpr uint8_t TooLongProblemFlag = 0x10;
constexpr unsigned NearLimitRange = 8;
constexpr uint16_t SmallUnpackedLimit = 0x200;
constexpr std::size_t DecompressedLengthRange = 0x400;
constexpr uint64_t LongDecompressedSampleRate = 64;
constexpr uint64_t SmallestSampleRate = 8;
constexpr unsigned SmallestSalt = 32;  // the hash bits that pick the sample

enum THow : unsigned { CopyAsIs, EditByte, SetLastByte, Resize, LengthByte, LengthWord, NearLimit, ReadProblem };

struct TInputFile {
  std::size_t Index = 0;
  uint8_t Kind = 0;
  uint16_t Field = 0;  // the position word (EditByte), the length word (LengthWord)
  uint8_t Value = 0;   // the byte the other ways of making the file read
};

const QString& PathOf(std::size_t Index, bool Decompressed) {
  static const std::vector<QString> Paths = [] {
    std::vector<QString> Names;
    for (std::size_t k = 0; k <= genrom::MaxCount; ++k) {
      Names.push_back(QStringLiteral("folder/archive-%1").arg(k));
      Names.push_back(QStringLiteral("folder/archive-%1.unpacked").arg(k));
    }
    return Names;
  }();
  return Paths[2 * Index + (Decompressed ? 1 : 0)];
}

bool Same(std::span<const uint8_t> A, std::span<const uint8_t> B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end());
}

// The bytes of a file made as its kind says from Copy; a length beyond the
// copy takes the input's data, then filler. A length word or one near the
// limit is taken modulo Longest + 1.
void MakeBytes(const TInputFile& File, std::span<const uint8_t> Copy, std::size_t Longest,
               std::span<const uint8_t>& Given, uint64_t FillSeed, TBytes& Bytes) {
  const unsigned How = File.Kind >> HowShift & HowMask;
  std::size_t Length = 0;
  switch (How) {
    case CopyAsIs: case EditByte: case SetLastByte: Length = Copy.size(); break;
    case Resize:
      Length = static_cast<std::size_t>(
          std::max<int64_t>(0, static_cast<int64_t>(Copy.size()) + static_cast<int8_t>(File.Value)));
      break;
    case LengthByte: Length = File.Value; break;
    case LengthWord: Length = File.Field % (Longest + 1); break;
    default:
      Length = (static_cast<std::size_t>(MaxPackFileLength) - File.Value % NearLimitRange) % (Longest + 1);
      break;
  }
  const bool FromCopy = How <= Resize;
  Bytes.resize(Length);
  const std::size_t Copied = FromCopy ? std::min(Length, Copy.size()) : 0;
  std::copy_n(Copy.begin(), Copied, Bytes.begin());
  const std::size_t FromInput = std::min(Given.size(), Length - Copied);
  std::copy_n(Given.begin(), FromInput, Bytes.begin() + static_cast<std::ptrdiff_t>(Copied));
  Given = Given.subspan(FromInput);
  Fill(std::span(Bytes).subspan(Copied + FromInput), FillSeed);
  if (How == EditByte) {
    if (Bytes.empty()) Bytes.push_back(File.Value);
    else Bytes[File.Field % Bytes.size()] ^= static_cast<uint8_t>(File.Value | 1);
  }
  if (How == SetLastByte && !Bytes.empty()) Bytes.back() = File.Value;
}

// What the model makes of the files: the changes in ascending order, with
// their data, and the problems of the files.
struct TModelChange {
  TPackChange Change;
  TBytes Data;
  bool IsRaw = false;
};

uint16_t StoredSizeOf(std::size_t Length) {
  return static_cast<uint16_t>(std::min<int64_t>(genrom::StoredSize(Length), UINT16_MAX));
}

// Rules 1-3 for every archive of the table.
void ModelRules(const TRomImage& Rom, const TPackFiles& Files,
                const std::vector<std::optional<TUnpackedArchive>>& Unpacked, TEncoding Encoding,
                std::vector<TModelChange>& Changes, std::vector<TPackProblem>& Problems) {
  const std::vector<TArchiveRecord>& Table = Rom.Archives();
  for (std::size_t k = 0; k < std::min(Table.size(), Files.size()); ++k) {
    const auto Index = static_cast<uint16_t>(k);
    const TArchiveRecord& Record = Table[k];
    const TPackFile& A = Files[k].Archive;
    const TPackFile& D = Files[k].Decompressed;
    std::optional<TModelChange> FromD;
    std::optional<TModelChange> FromA;

    // Rule 1: only beside an archive whose first word could be a stream's size.
    if (Record.FirstWord != 0 && Record.FirstWord < QualifyingSizeLimit) {
      if (D.Problem) Problems.push_back(*D.Problem);
      if (D.Present) {
        FUZZ_CHECK(Unpacked[k].has_value());
        const TUnpackedArchive& Own = *Unpacked[k];
        if (Own.CutShort || !Same(D.Bytes, Own.Bytes)) {
          TBytes Stream = EncodeArchiveData(D.Bytes, Encoding);
          if (Stream.size() > MaxStreamLength) {
            Problems.push_back(
                {TPackProblemKind::StreamTooLong, Index, D.Path, {}, static_cast<int64_t>(D.Bytes.size()), {}});
          } else {
            const uint16_t NewSize = StoredSizeOf(Stream.size());
            FromD = TModelChange{
                {Index, Record.Size, NewSize, TPackSource::DecompressedFile, D.Path}, std::move(Stream), false};
          }
        }
      }
    }

    // Rule 2: a padded archive's A of Size bytes ends in the pad byte.
    if (A.Problem) Problems.push_back(*A.Problem);
    if (A.Present) {
      const std::span<const uint8_t> Stored = Rom.StoredBytes(Index);
      const bool PadInPlace = Record.IsPadded && Record.Size > 0 && A.Bytes.size() == Record.Size;
      const std::span<const uint8_t> Data = std::span(A.Bytes).first(A.Bytes.size() - (PadInPlace ? 1 : 0));
      const bool OwnData = PadInPlace && Stored.size() == Record.Size && Same(Data, Stored.first(Data.size()));
      if (!Same(A.Bytes, Stored) && !OwnData) {
        FromA = TModelChange{{Index, Record.Size, StoredSizeOf(Data.size()), TPackSource::ArchiveFile, A.Path},
                             TBytes(Data.begin(), Data.end()), Record.IsRaw};
      }
    }

    // Rule 3.
    if (FromD && FromA) {
      Problems.push_back({TPackProblemKind::Conflict, Index, A.Path, D.Path, 0, {}});
    } else if (FromD || FromA) {
      Changes.push_back(std::move(FromD ? *FromD : *FromA));
    }
  }
}

// The changes one at a time through ReplaceArchive, in a copy of the archive
// area with room for every growth, then the bytes behind the final end put
// back from the image as it was: the result must be the batch's.
void CheckOneAtATime(const TRomImage& Batch, const TImageBuffer& Buffer, const std::vector<TArchiveRecord>& Before,
                     const std::vector<TModelChange>& Changes) {
  std::size_t Growth = 0;
  for (const TModelChange& Change : Changes) Growth += Change.Data.size() + 1;
  TRomImage Model = genrom::RoomyModel(Buffer, Growth);
  const std::span<const uint8_t> Old = Buffer.OldBytes();
  FUZZ_CHECK(Model.Archives() == Before);
  for (const TModelChange& Change : Changes) {
    FUZZ_CHECK(ReplaceArchive(Model, Change.Change.Index, Change.Data, Change.IsRaw).Fits());
  }
  const TArchiveRecord& Last = Model.Archives().back();
  const std::size_t End = Last.Offset + Last.Size;
  FUZZ_CHECK(End <= Buffer.Size());
  TBytes& Bytes = Model.MutableData();
  std::copy(Old.begin() + static_cast<std::ptrdiff_t>(End - DirectoryBase), Old.end(),
            Bytes.begin() + static_cast<std::ptrdiff_t>(End));
  FUZZ_CHECK(static_cast<std::size_t>(Batch.Size()) == Buffer.Size());
  FUZZ_CHECK(
      std::memcmp(Bytes.data() + DirectoryBase, Batch.Data() + DirectoryBase, Buffer.Size() - DirectoryBase) == 0);
  auto Next = Changes.begin();
  genrom::CheckRecordsAsModel(Batch, Model, Before.size(), [&](std::size_t k) {
    const bool Changed = Next != Changes.end() && Next->Change.Index == k;
    if (Changed) ++Next;
    return Changed;
  });
  genrom::ReturnRoomyModel(Model);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  TFuzzInput Input(Data, Size);
  const genrom::TImageShape Shape = genrom::ReadImageShape(Input);
  if (Shape.Huge) return 0;

  const uint8_t FilesField = Input.Byte();
  static std::vector<TInputFile> InputFiles;
  InputFiles.resize((FilesField & FileCountMask) % (MaxFiles + 1));
  std::size_t Entries = 0;
  for (TInputFile& File : InputFiles) {
    File = TInputFile{};
    File.Index = Input.Byte() % (Shape.Count + 1);
    File.Kind = Input.Byte();
    const unsigned How = File.Kind >> HowShift & HowMask;
    if (How == EditByte || How == LengthWord) File.Field = Input.Word();
    if (How != CopyAsIs && How != LengthWord) File.Value = Input.Byte();
    Entries = std::max(Entries, File.Index + 1);
  }

  static TImageBuffer Buffer;
  const uint64_t Seed = InputHash(Data, Size);
  // The smallest encoder costs many times the greedy one (the smallest
  // target's to fuzz), and encoding a long D milliseconds: each is taken on
  // a sample of the inputs that ask for it, picked by the input's hash so
  // that the replay of an input makes the same case.
  auto Sampled = [&](uint64_t Rate, unsigned Salt) { return (Seed >> Salt) % Rate == 0; };
  const bool Smallest = (FilesField & SmallestFlag) && Sampled(SmallestSampleRate, SmallestSalt);
  const TEncoding Encoding = Smallest ? TEncoding::Smallest : TEncoding::Greedy;
  const bool LongD = Sampled(LongDecompressedSampleRate, 0);
  Buffer.Build(Shape, Seed);
  // An archive that looks compressed declares at most SmallUnpackedLimit
  // bytes, so that D and the streams stay short and each run cheap.
  for (const TArchiveRecord& Record : Buffer.Table()) {
    if (Record.FirstWord != 0 && Record.FirstWord < QualifyingSizeLimit) {
      Buffer.Put(Record.Offset + 1, static_cast<uint8_t>((Record.FirstWord >> 8) % (SmallUnpackedLimit >> 8)));
    }
  }
  const std::vector<TArchiveRecord> Expected = Buffer.Table();
  TRomImage Rom;
  Buffer.Lend(Rom);
  Rom.LoadArchives();
  const std::vector<TArchiveRecord> Before = Rom.Archives();
  FUZZ_CHECK(Before == Expected);

  // The files, and the unpacked bytes of the archives that have a D.
  static TPackFiles Files;
  static std::vector<std::optional<TUnpackedArchive>> Unpacked;
  Files.assign(Entries, {});
  Unpacked.assign(Before.size(), std::nullopt);
  std::span<const uint8_t> Given = Input.Rest();
  for (std::size_t Number = 0; Number < InputFiles.size(); ++Number) {
    const TInputFile& Entry = InputFiles[Number];
    const bool IsD = (Entry.Kind & DecompressedKind) != 0;
    TPackFile& File = IsD ? Files[Entry.Index].Decompressed : Files[Entry.Index].Archive;
    File = TPackFile{PathOf(Entry.Index, IsD), false, {}, std::nullopt};
    if ((Entry.Kind >> HowShift & HowMask) == ReadProblem) {
      const bool TooLong = (Entry.Kind & TooLongProblemFlag) != 0;
      File.Problem = TPackProblem{TooLong ? TPackProblemKind::FileTooLong : TPackProblemKind::Unreadable,
                                  static_cast<uint16_t>(Entry.Index), File.Path, {},
                                  TooLong ? MaxPackFileLength + 1 + Entry.Value : 0, {}};
      continue;
    }
    std::span<const uint8_t> Copy;
    if (Entry.Index < Before.size()) {
      const auto Index = static_cast<uint16_t>(Entry.Index);
      if (IsD) {
        if (!Unpacked[Index]) Unpacked[Index] = UnpackArchive(Rom, Index);
        Copy = Unpacked[Index]->Bytes;
      } else {
        Copy = Rom.StoredBytes(Index);
      }
    }
    File.Present = true;
    MakeBytes(Entry, Copy, IsD && !LongD ? DecompressedLengthRange - 1 : MaxPackFileLength, Given, Seed + Number,
              File.Bytes);
  }
  // Every D the model compares needs the archive's unpacked bytes.
  for (std::size_t k = 0; k < std::min(Entries, Before.size()); ++k) {
    if (Files[k].Decompressed.Present && !Unpacked[k]) Unpacked[k] = UnpackArchive(Rom, static_cast<uint16_t>(k));
  }

  std::vector<TModelChange> WantChanges;
  std::vector<TPackProblem> WantProblems;
  ModelRules(Rom, Files, Unpacked, Encoding, WantChanges, WantProblems);
  std::vector<TArchiveChange> Batch;
  std::vector<TPackChange> WantReported;
  for (const TModelChange& Change : WantChanges) {
    Batch.push_back({Change.Change.Index, Change.Data, Change.IsRaw});
    WantReported.push_back(Change.Change);
  }
  for (const TRepackProblem& Problem : CheckArchiveChanges(Rom, Batch).Problems) {
    WantProblems.push_back({TPackProblemKind::Layout, Problem.Index, {}, {}, 0, Problem});
  }

  const TPackOutcome Outcome = PackFiles(Rom, Files, Encoding);
  FUZZ_CHECK(Outcome.Changes == WantReported);
  FUZZ_CHECK(Outcome.Problems == WantProblems);
  FUZZ_CHECK(Outcome.NothingChanged() == (WantProblems.empty() && WantChanges.empty()));
  if (Outcome.Refused() || Outcome.NothingChanged()) {
    genrom::CheckUnchanged(Rom, Buffer, Before);
  } else {
    CheckOneAtATime(Rom, Buffer, Before, WantChanges);
    std::vector<genrom::TModelChange> Layout;
    for (const TModelChange& Change : WantChanges) Layout.push_back({Change.Change.Index, Change.Data, Change.IsRaw});
    genrom::CheckLayout(Rom, Buffer, Before, Layout);
  }
  TImageBuffer::CheckPrefix(Rom);
  Buffer.Return(Rom);
  // The files' bytes are freed in the run that made them, so that libFuzzer
  // sees no allocation outlive a run and does not look for a leak.
  Files.clear();
  Unpacked.clear();
  return 0;
}
