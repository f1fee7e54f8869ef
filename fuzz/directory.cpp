// Reading the archive directory out of arbitrary bytes at DirectoryBase, in
// images of arbitrary length.
//
// Input:
//   byte  0    bit 0 clear: the image ends (bytes 1-2, signed little-endian)
//              bytes after the end of the placed bytes, before it when
//              negative; bit 0 set: the image is (bytes 1-2) bytes long, which
//              leaves it shorter than DirectoryBase
//   bytes 1-2  see byte 0
//   bytes 3-4  an archive number to ask the getters about, in or past the table
//   bytes 5..  placed at DirectoryBase, as far as the image reaches
//
// The bytes before DirectoryBase are 0, the rest behind the placed bytes
// filler. The image is a heap buffer whose bytes past its length are
// poisoned, so that AddressSanitizer sees any read past it. Checked against
// what the image bytes say (directorymodel.h): the table LoadArchives builds
// and the total it returns, the count word 0 announces, the getters for the
// first archive the table dropped, the last one announced, the last number
// there is and the number from the input, the stored bytes and the bytes to
// the end of the image of every kept archive, and ReadBE32 on words before
// the start and straddling the end; that a directory found plausible keeps
// every archive it announces, in order and inside the image; and the image is
// unchanged afterwards.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "asanregions.h"

#include "directorymodel.h"
#include "fuzzsupport.h"
#include "rom/directorycheck.h"
#include "rom/romimage.h"

namespace {

constexpr uint8_t ShortImageMode = 0x01;

// The image under test in the buffer the last run left (Bytes), made as long
// as Image and holding its bytes. The bytes before DirectoryBase are not
// copied: they are 0 in both. The buffer's spare capacity is poisoned, so
// that AddressSanitizer sees a read past the image as it would past a buffer
// of exactly its length.
TBytes ReuseImage(TBytes Bytes, const TBytes& Image) {
  ASAN_UNPOISON_MEMORY_REGION(Bytes.data(), Bytes.capacity());
  Bytes.resize(Image.size());
  if (Image.size() > DirectoryBase) std::copy(Image.begin() + DirectoryBase, Image.end(), Bytes.begin() + DirectoryBase);
  ASAN_POISON_MEMORY_REGION(Bytes.data() + Bytes.size(), Bytes.capacity() - Bytes.size());
  return Bytes;
}

void CheckGetters(const TRomImage& Rom, const TBytes& Image, uint16_t Index) {
  const TArchiveRecord Expected = dirmodel::RecordAt(Image, Index);
  FUZZ_CHECK(Rom.GetArchiveOffset(Index) == Expected.Offset);
  FUZZ_CHECK(Rom.GetArchiveSize(Index) == Expected.Size);
  FUZZ_CHECK(Rom.GetArchiveFirstWord(Index) == Expected.FirstWord);
  FUZZ_CHECK(Rom.GetArchiveRaw(Index) == Expected.IsRaw);
  FUZZ_CHECK(Rom.GetArchivePadded(Index) == Expected.IsPadded);
}

// StoredBytes and BytesFrom of a kept archive: inside the image, cut at its end.
void CheckByteRanges(const TRomImage& Rom, const TBytes& Image, uint16_t Index) {
  const TArchiveRecord& Record = Rom.Archives()[Index];
  const std::size_t FromOffset = Record.Offset < Image.size() ? Image.size() - Record.Offset : 0;
  const std::span<const uint8_t> Rest = Rom.BytesFrom(Index);
  const std::span<const uint8_t> Stored = Rom.StoredBytes(Index);
  FUZZ_CHECK(Rest.size() == FromOffset);
  FUZZ_CHECK(Stored.size() == std::min<std::size_t>(FromOffset, Record.Size));
  FUZZ_CHECK(Rom.StoredBytesCutShort(Index) == (Stored.size() < Record.Size));
  if (!Rest.empty()) {
    FUZZ_CHECK(Rest.data() == Rom.Data() + Record.Offset);
    FUZZ_CHECK(Stored.data() == Rest.data());
    FUZZ_CHECK(Rest.back() == Image.back());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  TFuzzInput Input(Data, Size);
  const uint8_t Mode = Input.Byte();
  const uint16_t LengthField = Input.Word();
  const uint16_t Probe = Input.Word();
  const std::span<const uint8_t> Placed = Input.Rest();

  int64_t Length = LengthField;
  if ((Mode & ShortImageMode) == 0) {
    Length = std::max<int64_t>(0, static_cast<int64_t>(DirectoryBase + Placed.size()) + static_cast<int16_t>(LengthField));
  }
  // Both images keep their buffers from run to run: filling 192 KiB and more
  // afresh for every input cost most of the run. Nothing writes the bytes
  // before DirectoryBase, so they stay 0 and only the bytes behind it are set.
  static TBytes Image;  // what the model reads
  Image.resize(static_cast<std::size_t>(Length));
  if (Image.size() > DirectoryBase) {
    const std::span<uint8_t> Behind = std::span(Image).subspan(DirectoryBase);
    const std::size_t Copied = std::min(Placed.size(), Behind.size());
    std::copy_n(Placed.begin(), Copied, Behind.begin());
    Fill(Behind.subspan(Copied), InputHash(Data, Size));
  }
  static TRomImage Rom;
  Rom.Assign(ReuseImage(std::move(Rom.MutableData()), Image));
  const int32_t Total = Rom.LoadArchives();

  const std::vector<TArchiveRecord> Expected = dirmodel::Table(Image);
  FUZZ_CHECK(Rom.Archives() == Expected);
  FUZZ_CHECK(Total == dirmodel::Total(Expected));
  FUZZ_CHECK(Rom.GetArchiveCount() == dirmodel::AnnouncedCount(Image));

  // The getters read words beyond the image as 0, and never past it: the
  // first archive the table dropped, the last one word 0 announces, the last
  // number there is, and one from the input.
  const auto Kept = static_cast<uint16_t>(Expected.size());
  CheckGetters(Rom, Image, Kept);
  CheckGetters(Rom, Image, static_cast<uint16_t>(dirmodel::AnnouncedCount(Image) - 1));
  CheckGetters(Rom, Image, UINT16_MAX);
  CheckGetters(Rom, Image, Probe);

  for (uint16_t Index = 0; Index < Kept; ++Index) CheckByteRanges(Rom, Image, Index);

  // Words straddling the end of the image (and one before its start) read as 0.
  const auto End = static_cast<int64_t>(Image.size());
  for (int64_t Position : {int64_t{-1}, End - 5, End - 4, End - 3, End - 1, End}) {
    const uint32_t Word = Position < 0 ? 0 : dirmodel::WordAt(Image, static_cast<std::size_t>(Position));
    FUZZ_CHECK(Rom.ReadBE32(static_cast<int32_t>(Position)) == Word);
  }

  // A plausible directory describes its image: every archive announced is
  // in the table, each starts where the one before ends (no size wrapped or
  // lost its upper bits) and the last ends inside the image.
  if (DirectoryIsPlausible({Rom.Data(), static_cast<std::size_t>(Rom.Size())})) {
    FUZZ_CHECK(Expected.size() == dirmodel::AnnouncedCount(Image));
    uint64_t Next = Expected.empty() ? 0 : Expected.front().Offset;
    for (const TArchiveRecord& Record : Expected) {
      FUZZ_CHECK(Record.Offset == Next);
      Next += Record.Size;
    }
    const uint64_t ArchivesEnd = DirectoryBase + (dirmodel::DirectoryWord(Image, Expected.size()) & EntryOffsetMask);
    FUZZ_CHECK(Expected.empty() || Next == ArchivesEnd);
    FUZZ_CHECK(ArchivesEnd <= Image.size());
  }

  // Reading wrote nothing, which also keeps the next run's image its own
  // (memcmp: the sanitizer checks it in one go, not byte by byte).
  FUZZ_CHECK(Image.empty() || std::memcmp(Image.data(), Rom.Data(), Image.size()) == 0);
  return 0;
}
