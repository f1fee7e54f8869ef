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
//              bit 5: edited again before the second pack, made the same way
//              from the image after the first; bit 6: edited only then (the
//              first pack finds the extracted copy)
//              a later file for the same archive and kind replaces the earlier
//   data       the rest of the input, taken by each file in turn (those
//              edited again a second time, after all the first), then filler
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
// Then the folder is packed a second time, as after an extraction of the
// image as built with its manifest, the first pack's files over the
// extracted ones, the first pack's put-back files recorded (when it was
// applied), and the files marked "again" edited anew. Only the files edited
// since their entries may change the image: the outcome must be that of the
// same files without those that match their entries (and without the
// unpacked copies of raw archives that differ from theirs, which must refuse
// the pack instead), and every archive without a change must keep its
// stored bytes.
//
// Speed: encoding D costs most of a run. The first word of an archive that
// looks compressed is cut below SmallUnpackedLimit, so that its unpacked
// bytes, and the D made from them, stay short. Every run unpacks every
// archive that looks compressed, so a huge image, whose 255 fixed archives
// would cost milliseconds a run, is not used: the offset range is the pack
// target's to reach. Nor is a table that a moved word 0 makes longer than
// LongestTable: such a table reaches to the image's end, thousands of
// archives that both packs and the extraction handle one by one (a tenth of
// a second a run), where a few archives past the directory made already
// take every path that a longer table takes.
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "codec/ucompressor.h"
#include "directorymodel.h"
#include "fuzzsupport.h"
#include "generatedrom.h"
#include "system/filenaming.h"
#include "document/folderpack.h"
#include "document/folderpackstages.h"
#include "document/manifest.h"
#include "document/replacement.h"
#include "document/unpack.h"
#include "patch/bpspatch.h"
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
constexpr uint8_t AgainFlag = 0x20;
constexpr uint8_t SecondOnlyFlag = 0x40;
constexpr unsigned NearLimitRange = 8;
constexpr uint16_t SmallUnpackedLimit = 0x200;
constexpr std::size_t DecompressedLengthRange = 0x400;
constexpr uint64_t LongDecompressedSampleRate = 64;
constexpr uint64_t SmallestSampleRate = 8;
constexpr unsigned SmallestSalt = 32;  // the hash bits that pick the sample
constexpr std::size_t LongestTable = genrom::MaxCount + 16;

enum THow : unsigned { CopyAsIs, EditByte, SetLastByte, Resize, LengthByte, LengthWord, NearLimit, ReadProblem };

struct TInputFile {
  std::size_t Index = 0;
  uint8_t Kind = 0;
  uint16_t Field = 0;  // the position word (EditByte), the length word (LengthWord)
  uint8_t Value = 0;   // the byte the other ways of making the file read
};

QString MakePath(std::size_t Index, bool Decompressed) {
  return QStringLiteral("folder/archive-%1%2").arg(Index).arg(Decompressed ? QStringLiteral(".unpacked") : QString());
}

// The names of the archives an input can name are made once; a table read
// from a moved word 0 may hold more archives, whose names are made each time.
QString PathOf(std::size_t Index, bool Decompressed) {
  static const std::vector<QString> Paths = [] {
    std::vector<QString> Names;
    for (std::size_t k = 0; k <= genrom::MaxCount; ++k) {
      Names.push_back(MakePath(k, false));
      Names.push_back(MakePath(k, true));
    }
    return Names;
  }();
  return Index <= genrom::MaxCount ? Paths[2 * Index + (Decompressed ? 1 : 0)] : MakePath(Index, Decompressed);
}

bool Same(std::span<const uint8_t> A, std::span<const uint8_t> B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end());
}

// The bytes of a file made as its kind says from Copy; a length beyond the
// copy takes the input's data, then filler. A length word or one near the
// limit is taken modulo Longest + 1; a copy made longer stops at Longest.
void MakeBytes(const TInputFile& File, std::span<const uint8_t> Copy, std::size_t Longest,
               std::span<const uint8_t>& Given, uint64_t FillSeed, TBytes& Bytes) {
  const unsigned How = File.Kind >> HowShift & HowMask;
  std::size_t Length = 0;
  switch (How) {
    case CopyAsIs: case EditByte: case SetLastByte: Length = Copy.size(); break;
    case Resize:
      // Never past Longest: the folder's reader refuses a longer file
      // (FileTooLong), so the pack never sees one.
      Length = std::min(Longest, static_cast<std::size_t>(std::max<int64_t>(
                                     0, static_cast<int64_t>(Copy.size()) + static_cast<int8_t>(File.Value))));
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

// The file Entry names, made from Copy as its kind says, into Files.
void MakeFile(const TInputFile& Entry, std::span<const uint8_t> Copy, bool LongD, std::span<const uint8_t>& Given,
              uint64_t FillSeed, TPackFiles& Files) {
  const bool IsD = (Entry.Kind & DecompressedKind) != 0;
  TPackFile& File = IsD ? Files[Entry.Index].Decompressed : Files[Entry.Index].Archive;
  File = TPackFile{PathOf(Entry.Index, IsD), false, {}, std::nullopt};
  if ((Entry.Kind >> HowShift & HowMask) == ReadProblem) {
    const bool TooLong = (Entry.Kind & TooLongProblemFlag) != 0;
    File.Problem = TPackProblem{TooLong ? TPackProblemKind::FileTooLong : TPackProblemKind::Unreadable,
                                static_cast<uint16_t>(Entry.Index), File.Path, {},
                                TooLong ? MaxPackFileLength + 1 + Entry.Value : 0, {}};
    return;
  }
  File.Present = true;
  MakeBytes(Entry, Copy, IsD && !LongD ? DecompressedLengthRange - 1 : MaxPackFileLength, Given, FillSeed,
            File.Bytes);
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
                std::vector<TModelChange>& Changes, std::vector<TPackProblem>& Problems,
                std::vector<TPackWarning>& Warnings) {
  const std::vector<TArchiveRecord>& Table = Rom.Archives();
  for (std::size_t k = 0; k < std::min(Table.size(), Files.size()); ++k) {
    const auto Index = static_cast<uint16_t>(k);
    const TArchiveRecord& Record = Table[k];
    const TPackFile& A = Files[k].Archive;
    const TPackFile& D = Files[k].Decompressed;
    std::optional<TModelChange> FromD;
    std::optional<TModelChange> FromA;

    // Rule 1: only beside an archive whose first word could be a stream's
    // size, and never for a raw one, whose D differing is only a warning.
    if (Record.FirstWord != 0 && Record.FirstWord < QualifyingSizeLimit) {
      if (D.Problem) Problems.push_back(*D.Problem);
      if (D.Present && Record.IsRaw) {
        FUZZ_CHECK(Unpacked[k].has_value());
        if (Unpacked[k]->CutShort || !Same(D.Bytes, Unpacked[k]->Bytes))
          Warnings.push_back({TPackWarningKind::RawUnpackedCopyIgnored, Index, D.Path, {}});
      } else if (D.Present) {
        FUZZ_CHECK(Unpacked[k].has_value());
        const TUnpackedArchive& Own = *Unpacked[k];
        if (Own.CutShort || !Same(D.Bytes, Own.Bytes)) {
          TBytes Stream = EncodeArchiveData(D.Bytes, Encoding);
          if (Stream.size() > MaxStreamLength) {
            Problems.push_back(
                {TPackProblemKind::StreamTooLong, Index, D.Path, {}, static_cast<int64_t>(Stream.size()), {}});
          } else {
            const uint16_t NewSize = StoredSizeOf(Stream.size());
            FromD = TModelChange{
                {Index, Record.Size, NewSize, TPackSource::DecompressedFile, D.Path}, std::move(Stream), false};
          }
        }
      }
    }

    // Rule 2: a padded archive's A of Size bytes ends in the pad byte when
    // that byte is 0 or the image's pad byte; any other last byte is data.
    if (A.Problem) Problems.push_back(*A.Problem);
    if (A.Present) {
      const std::span<const uint8_t> Stored = Rom.StoredBytes(Index);
      const bool PadLength = Record.IsPadded && Record.Size > 0 && A.Bytes.size() == Record.Size;
      const bool PadInPlace = PadLength && (A.Bytes.back() == 0 ||
                                            (Stored.size() == Record.Size && A.Bytes.back() == Stored.back()));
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
    FUZZ_CHECK(RepackArchive(Model, Change.Change.Index, Change.Data, Change.IsRaw).Fits());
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

// To becomes a copy of From in the buffer To holds already. A vector's copy
// goes through AddressSanitizer's memmove, which copies byte by byte (about
// a tenth of a millisecond for an image of DirectoryBase bytes and more);
// its memcpy is the C library's.
void CopyImage(TRomImage& To, const TRomImage& From) {
  TBytes Bytes = std::move(To.MutableData());
  const auto Size = static_cast<std::size_t>(From.Size());
  Bytes.resize(Size);
  if (Size > 0) std::memcpy(Bytes.data(), From.Data(), Size);
  To.Assign(std::move(Bytes));
  To.MutableArchives() = From.Archives();
}

// The CRC-32 of CRC-32s of A and B, from B's length: how the register moves
// over B's bits is multiplication by x^(8 |B|) modulo the polynomial
// (reflected, as the CRC-32 of zlib and BPS is).
constexpr uint32_t Crc32Polynomial = 0xEDB88320u;

uint32_t MultiplyModP(uint32_t A, uint32_t B) {
  uint32_t Product = 0;
  for (uint32_t Bit = uint32_t{1} << 31; Bit != 0; Bit >>= 1) {
    if (A & Bit) Product ^= B;
    B = (B & 1) ? (B >> 1) ^ Crc32Polynomial : B >> 1;
  }
  return Product;
}

uint32_t Crc32OfBoth(uint32_t CrcA, uint32_t CrcB, std::size_t LengthB) {
  uint32_t Power = uint32_t{1} << 31;  // x^0
  uint32_t Square = uint32_t{1} << 23;  // x^8: one byte
  for (std::size_t Bytes = LengthB; Bytes != 0; Bytes >>= 1) {
    if (Bytes & 1) Power = MultiplyModP(Square, Power);
    Square = MultiplyModP(Square, Square);
  }
  return MultiplyModP(Power, CrcA) ^ CrcB;
}

// ImageCrc32 of an image whose DirectoryBase bytes are 0 (CheckPrefix holds
// every run to that): the prefix's CRC is taken once, so only the bytes
// behind it are read, not the 192 KiB of every image a run hashes up to
// three times. The replay compares it with ImageCrc32 on every input.
uint32_t ImageCrc32BehindZeros(const TRomImage& Rom) {
  const auto Size = static_cast<std::size_t>(Rom.Size());
  if (Size < DirectoryBase) return ImageCrc32(Rom);
  static const uint32_t Prefix = bps::Crc32(TBytes(DirectoryBase, 0));
  const uint32_t Crc = Crc32OfBoth(Prefix, bps::Crc32({Rom.Data() + DirectoryBase, Size - DirectoryBase}),
                                   Size - DirectoryBase);
  if (CorpusReplay) FUZZ_CHECK(Crc == ImageCrc32(Rom));
  return Crc;
}

// An extraction of every archive, with its manifest; Unpacked gets every
// archive's unpacked bytes, which the model compares too. Each file comes
// with its entry, as the folder's reader works it out when it reads one, so
// that a file the second pack finds unchanged is hashed once.
struct TExtraction {
  TPackFiles Files;
  TManifest Manifest;
};

TExtraction Extract(const TRomImage& Rom, std::vector<std::optional<TUnpackedArchive>>& Unpacked) {
  TExtraction Extraction;
  Extraction.Files.resize(Rom.Archives().size());
  auto Put = [&](TPackFile& File, std::size_t Index, bool IsD, std::span<const uint8_t> Bytes) {
    File = TPackFile{PathOf(Index, IsD), true, TBytes(Bytes.begin(), Bytes.end()), std::nullopt};
    File.Entry = ManifestEntryOf(Bytes);
    Extraction.Manifest.Files[NamePart(File.Path)] = *File.Entry;
  };
  for (std::size_t k = 0; k < Extraction.Files.size(); ++k) {
    const auto Index = static_cast<uint16_t>(k);
    Put(Extraction.Files[k].Archive, k, false, Rom.StoredBytes(Index));
    const TUnpackedArchive& Own = Unpacked[k].emplace(UnpackArchive(Rom, Index));
    if (Own.Qualifies && !Own.CutShort) Put(Extraction.Files[k].Decompressed, k, true, Own.Bytes);
  }
  Extraction.Manifest.Crc32 = ImageCrc32BehindZeros(Rom);
  return Extraction;
}

// The second pack (see the top): Rom is the image after the first, Files the
// first pack's files and Outcome its outcome; Unpacked holds the archives'
// unpacked bytes before it.
void PackAgain(TRomImage& Rom, TExtraction Extraction, const TPackFiles& Files, const TChangeOutcome& Outcome,
               const std::vector<std::optional<TUnpackedArchive>>& Unpacked, const std::vector<TInputFile>& InputFiles,
               bool LongD, std::span<const uint8_t>& Given, uint64_t FillSeed, TEncoding Encoding) {
  TManifest Manifest = std::move(Extraction.Manifest);
  if (!Outcome.Refused()) RecordPutBack(Manifest, Outcome.PutBack, Rom);
  FUZZ_CHECK(Manifest.Crc32 == ImageCrc32BehindZeros(Rom) || Outcome.Refused());

  TPackFiles Folder = std::move(Extraction.Files);
  Folder.resize(std::max(Folder.size(), Files.size()));
  for (std::size_t k = 0; k < Files.size(); ++k) {
    for (const bool IsD : {false, true}) {
      const TPackFile& Given1 = IsD ? Files[k].Decompressed : Files[k].Archive;
      if (Given1.Present || Given1.Problem) (IsD ? Folder[k].Decompressed : Folder[k].Archive) = Given1;
    }
  }
  const std::vector<TArchiveRecord>& Table = Rom.Archives();
  // Refused or unchanged, the first pack left the image as it was (checked
  // already): its archives unpack as they did.
  const bool AsItWas = Outcome.Refused() || Outcome.NothingChanged();
  for (std::size_t Number = 0; Number < InputFiles.size(); ++Number) {
    const TInputFile& Entry = InputFiles[Number];
    if (!(Entry.Kind & (AgainFlag | SecondOnlyFlag))) continue;
    TBytes Made;
    std::span<const uint8_t> Copy;
    if (Entry.Index < Table.size()) {
      const auto Index = static_cast<uint16_t>(Entry.Index);
      if (!(Entry.Kind & DecompressedKind)) {
        Copy = Rom.StoredBytes(Index);
      } else if (AsItWas) {
        Copy = Unpacked[Index]->Bytes;
      } else {
        Made = UnpackArchive(Rom, Index).Bytes;
        Copy = Made;
      }
    }
    MakeFile(Entry, Copy, LongD, Given, FillSeed + Number, Folder);
  }
  MarkRecordedFiles(Folder, Manifest);

  // The same files without those that match their entries, and without the
  // raw archives' unpacked copies that differ from theirs: those stay absent
  // (a file left out has no problem, being present).
  TPackFiles Edited(Folder.size());
  std::size_t RawCopiesEdited = 0;
  for (std::size_t k = 0; k < Folder.size(); ++k) {
    for (const bool IsD : {false, true}) {
      const TPackFile& File = IsD ? Folder[k].Decompressed : Folder[k].Archive;
      const bool RawCopy = IsD && k < Table.size() && Table[k].IsRaw && Table[k].FirstWord != 0 &&
                           Table[k].FirstWord < QualifyingSizeLimit;
      if (File.Recorded == TPackFile::TRecorded::Differs && RawCopy) ++RawCopiesEdited;
      if (File.Recorded == TPackFile::TRecorded::Matches || (File.Recorded == TPackFile::TRecorded::Differs && RawCopy))
        continue;
      TPackFile& Kept = IsD ? Edited[k].Decompressed : Edited[k].Archive;
      Kept = File;
      Kept.Recorded = TPackFile::TRecorded::Unlisted;
    }
  }
  // Copies of the image kept from run to run: an image is DirectoryBase
  // bytes and more, which AddressSanitizer maps afresh for every new buffer,
  // while a copy into the last run's reuses its pages.
  static TRomImage First;
  static TRomImage Reference;
  CopyImage(First, Rom);
  CopyImage(Reference, Rom);
  const TChangeOutcome Want = PackFiles(Reference, Edited, Encoding);
  const TChangeOutcome Second = PackFiles(Rom, Folder, Encoding);

  FUZZ_CHECK(Second.Changes == Want.Changes);
  FUZZ_CHECK(Second.Warnings == Want.Warnings);
  FUZZ_CHECK(Second.Refused() == (Want.Refused() || RawCopiesEdited > 0));
  FUZZ_CHECK(static_cast<std::size_t>(std::count_if(Second.Problems.begin(), Second.Problems.end(), [](const TPackProblem& P) {
               return P.Kind == TPackProblemKind::RawUnpackedCopy;
             })) == RawCopiesEdited);
  const TRomImage& Result = Second.Refused() ? First : Reference;
  FUZZ_CHECK(Rom.Size() == Result.Size() && std::memcmp(Rom.Data(), Result.Data(), static_cast<std::size_t>(Rom.Size())) == 0);
  FUZZ_CHECK(Rom.Archives() == Result.Archives());
  // Only the edited files changed the image: every other archive keeps its bytes.
  auto Change = Second.Changes.begin();
  for (std::size_t k = 0; k < Table.size(); ++k) {
    const auto Index = static_cast<uint16_t>(k);
    if (!Second.Refused() && Change != Second.Changes.end() && Change->Index == k) {
      const TPackFile& Source =
          Change->Source == TPackSource::DecompressedFile ? Folder[k].Decompressed : Folder[k].Archive;
      FUZZ_CHECK(Source.Recorded != TPackFile::TRecorded::Matches);
      ++Change;
      continue;
    }
    // A move zeroes the pad byte (CheckLayout): the rest is compared.
    const std::size_t Kept = std::min(genrom::KeptBytes(First.Archives()[k]), First.StoredBytes(Index).size());
    FUZZ_CHECK(Rom.StoredBytes(Index).size() >= Kept &&
               Same(Rom.StoredBytes(Index).first(Kept), First.StoredBytes(Index).first(Kept)));
  }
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
  if (Before.size() > LongestTable) {
    Buffer.Return(Rom);
    return 0;
  }

  // The files, and the unpacked bytes of the archives that have a D.
  static TPackFiles Files;
  static std::vector<std::optional<TUnpackedArchive>> Unpacked;
  Files.assign(Entries, {});
  Unpacked.assign(Before.size(), std::nullopt);
  // What an extraction of the image as built writes, for the second pack.
  TExtraction Extraction = Extract(Rom, Unpacked);
  std::span<const uint8_t> Given = Input.Rest();
  for (std::size_t Number = 0; Number < InputFiles.size(); ++Number) {
    const TInputFile& Entry = InputFiles[Number];
    if (Entry.Kind & SecondOnlyFlag) continue;
    std::span<const uint8_t> Copy;
    if (Entry.Index < Before.size()) {
      const auto Index = static_cast<uint16_t>(Entry.Index);
      Copy = (Entry.Kind & DecompressedKind) ? std::span<const uint8_t>(Unpacked[Index]->Bytes) : Rom.StoredBytes(Index);
    }
    MakeFile(Entry, Copy, LongD, Given, Seed + Number, Files);
  }
  std::vector<TModelChange> WantChanges;
  std::vector<TPackProblem> WantProblems;
  std::vector<TPackWarning> WantWarnings;
  ModelRules(Rom, Files, Unpacked, Encoding, WantChanges, WantProblems, WantWarnings);
  std::vector<TArchiveChange> Batch;
  std::vector<TPackChange> WantReported;
  for (const TModelChange& Change : WantChanges) {
    Batch.push_back({Change.Change.Index, Change.Data, Change.IsRaw});
    WantReported.push_back(Change.Change);
  }
  for (const TRepackProblem& Problem : CheckArchiveChanges(Rom, Batch).Problems) {
    WantProblems.push_back({TPackProblemKind::Layout, Problem.Index, {}, {}, 0, Problem});
  }

  const TChangeOutcome Outcome = PackFiles(Rom, Files, Encoding);
  FUZZ_CHECK(Outcome.Changes == WantReported);
  FUZZ_CHECK(Outcome.Problems == WantProblems);
  FUZZ_CHECK(Outcome.NothingChanged() == (WantProblems.empty() && WantChanges.empty()));
  FUZZ_CHECK(Outcome.Warnings == WantWarnings);
  if (!Outcome.Refused()) {
    std::vector<TPutBackFile> WantPutBack;
    for (const TModelChange& Change : WantChanges) {
      const uint16_t Index = Change.Change.Index;
      const TPackFile& Source =
          Change.Change.Source == TPackSource::DecompressedFile ? Files[Index].Decompressed : Files[Index].Archive;
      WantPutBack.push_back(
          {Index, NamePart(Source.Path), ManifestEntryOf(Source.Bytes), ManifestEntryOf(Rom.StoredBytes(Index))});
    }
    FUZZ_CHECK(Outcome.PutBack == WantPutBack);
  }
  if (Outcome.Refused() || Outcome.NothingChanged()) {
    genrom::CheckUnchanged(Rom, Buffer, Before);
  } else {
    CheckOneAtATime(Rom, Buffer, Before, WantChanges);
    std::vector<genrom::TModelChange> Layout;
    for (const TModelChange& Change : WantChanges) Layout.push_back({Change.Change.Index, Change.Data, Change.IsRaw});
    genrom::CheckLayout(Rom, Buffer, Before, Layout);
  }
  PackAgain(Rom, std::move(Extraction), Files, Outcome, Unpacked, InputFiles, LongD, Given, Seed + InputFiles.size(),
            Encoding);
  TImageBuffer::CheckPrefix(Rom);
  Buffer.Return(Rom);
  // The files' bytes are freed in the run that made them, so that libFuzzer
  // sees no allocation outlive a run and does not look for a leak.
  Files.clear();
  Unpacked.clear();
  return 0;
}
