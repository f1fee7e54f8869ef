// An image whose archives are packed files of the two kinds a ROM holds most,
// text and tiles, and the edits a user makes to it: a few bytes changed in
// some files, one file grown, some replaced. Every edited file is packed
// again and the archives laid out again, so the streams, the archives behind
// an edit and the directory words change as a real replacement changes them.
// For the patch bench and the patch tests; the bytes are the same on every
// platform.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "codec/sampledata.h"
#include "codec/ucompressor.h"
#include "support/romimagebuilder.h"
#include "support/testbytes.h"

namespace packedrom {

using testbytes::TBytes;

// Tile-like data: 8x8 tiles of 4 bit planes (32 bytes), rows drawn from a few
// colours, many tiles repeated or repeated with one row changed, some blank.
inline TBytes Tiles(std::size_t Length, uint64_t Seed) {
  constexpr std::size_t TileSize = 32;
  sample::TRandom Random(Seed);
  TBytes Out;
  Out.reserve(Length + TileSize);
  while (Out.size() < Length) {
    const std::size_t Tiles = Out.size() / TileSize;
    const std::size_t Choice = Random.Below(10);
    if (Tiles > 0 && Choice < 4) {  // a recent tile again, sometimes with one row changed
      const std::size_t From = (Tiles - 1 - Random.Below(std::min<std::size_t>(Tiles, 16))) * TileSize;
      for (std::size_t k = 0; k < TileSize; ++k) {
        const uint8_t Byte = Out[From + k];
        Out.push_back(Byte);
      }
      if (Choice == 0) Out[Out.size() - TileSize + 2 * Random.Below(8)] ^= static_cast<uint8_t>(1 + Random.Below(255));
    } else if (Choice == 4) {
      Out.insert(Out.end(), TileSize, 0);
    } else {
      const unsigned Colours[3] = {0, static_cast<unsigned>(1 + Random.Below(15)), static_cast<unsigned>(1 + Random.Below(15))};
      uint8_t Planes[8][4] = {};
      for (std::size_t Row = 0; Row < 8; ++Row) {
        for (std::size_t Pixel = 0; Pixel < 8; ++Pixel) {
          const unsigned Colour = Colours[Random.Below(3)];
          for (std::size_t Plane = 0; Plane < 4; ++Plane) {
            if ((Colour >> Plane & 1) != 0) Planes[Row][Plane] |= static_cast<uint8_t>(0x80 >> Pixel);
          }
        }
      }
      // Planes 0-1 row by row, then planes 2-3.
      for (std::size_t Pair = 0; Pair < 4; Pair += 2) {
        for (std::size_t Row = 0; Row < 8; ++Row) {
          Out.push_back(Planes[Row][Pair]);
          Out.push_back(Planes[Row][Pair + 1]);
        }
      }
    }
  }
  Out.resize(Length);
  return Out;
}

inline TBytes Packed(const TBytes& File) {
  TBytes Stream(WorstCaseStreamLength(File.size()));
  TCompressor Compressor;
  const uint16_t Length =
      Compressor.Compress(File.data(), Stream.data(), static_cast<uint16_t>(File.size()), Stream.size());
  if (Length == 0 && !File.empty()) throw std::length_error("a file too large to pack");
  Stream.resize(Length);
  return Stream;
}

// The files of an image, each with its stream.
class TPackedRom {
 public:
  // Count files of MinFile to MaxFile bytes, every third one tiles, the rest
  // text, in an image of ImageSize bytes (0xFF behind the archives).
  TPackedRom(std::size_t ImageSize, std::size_t Count, std::size_t MinFile, std::size_t MaxFile, uint64_t Seed)
      : FImageSize(ImageSize) {
    sample::TRandom Random(Seed);
    for (std::size_t k = 0; k < Count; ++k) {
      const std::size_t Length = MinFile + Random.Below(MaxFile - MinFile + 1);
      FFiles.push_back(NewFile(k, Length, Seed * 100003 + k));
      FStreams.push_back(Packed(FFiles.back()));
    }
  }

  std::size_t Count() const { return FFiles.size(); }
  const TBytes& File(std::size_t k) const { return FFiles[k]; }
  const TBytes& Stream(std::size_t k) const { return FStreams[k]; }

  // Replaces file k and packs it again, or stores it as it is.
  void SetFile(std::size_t k, TBytes File, bool Raw = false) {
    FStreams[k] = Raw ? File : Packed(File);
    if (FRaw.size() <= k) FRaw.resize(k + 1);
    FRaw[k] = Raw;
    FFiles[k] = std::move(File);
  }

  // A new file of the kind of file k.
  static TBytes NewFile(std::size_t k, std::size_t Length, uint64_t Seed) {
    return k % 3 == 2 ? Tiles(Length, Seed) : sample::Text(Length, Seed);
  }

  // Three bytes of file k overwritten at a place of its first half.
  void EditThreeBytes(std::size_t k, uint64_t Seed) {
    TBytes File = FFiles[k];
    sample::TRandom Random(Seed);
    const std::size_t At = Random.Below(File.size() / 2);
    for (std::size_t Byte = At; Byte < std::min(At + 3, File.size()); ++Byte) {
      File[Byte] = static_cast<uint8_t>(File[Byte] + 1 + Random.Below(200));
    }
    SetFile(k, std::move(File));
  }

  // Length bytes of new text of its own inserted into file k at a place of
  // its first half: words the file already has, in sentences it does not.
  void InsertText(std::size_t k, std::size_t Length, uint64_t Seed, bool Raw = false) {
    TBytes File = FFiles[k];
    sample::TRandom Random(Seed);
    const auto At = static_cast<std::ptrdiff_t>(Random.Below(File.size() / 2));
    const TBytes Inserted = sample::Text(Length, Seed);
    File.insert(File.begin() + At, Inserted.begin(), Inserted.end());
    SetFile(k, std::move(File), Raw);
  }

  TBytes Image() const {
    std::vector<romtest::TStoredArchive> Archives;
    for (std::size_t k = 0; k < FStreams.size(); ++k) {
      const TBytes& Stream = FStreams[k];
      romtest::TStoredArchive Archive{Stream, Stream.size() % 2 == 1, k < FRaw.size() && FRaw[k], 0};
      if (Archive.Padded) Archive.Bytes.push_back(0);
      Archives.push_back(std::move(Archive));
    }
    if (DirectoryBase + romtest::LaidOutEnd(Archives) > FImageSize) throw std::length_error("the archives do not fit");
    TBytes Image(FImageSize, 0xFF);
    romtest::LayOut(Image, Archives);
    return Image;
  }

 private:
  std::size_t FImageSize;
  std::vector<TBytes> FFiles;
  std::vector<TBytes> FStreams;
  std::vector<bool> FRaw;  // files stored as they are, by index
};

// The edits the patch bench measures and the tests check.
enum class TShape { Grown, Replaced, Edited, Inserted, InsertedRaw };

struct TEditedRom {
  TBytes Source;
  TBytes Target;
};

// Rom edited: Edited: three bytes in each of Count files spread over the
// image; Grown: one file grown until its archive is Bytes longer; Replaced:
// Count files replaced by new ones whose archives take about Bytes (new
// streams); Inserted: Bytes of new text inserted into each of Count text
// files.
inline TEditedRom Edit(TPackedRom Rom, TShape Shape, std::size_t Count, std::size_t Bytes = 0) {
  TEditedRom Made{Rom.Image(), {}};
  const std::size_t Stride = Rom.Count() / Count;
  for (std::size_t Edit = 0; Edit < Count; ++Edit) {
    const std::size_t k = Stride / 2 + Edit * Stride;
    const uint64_t Seed = 7000 + k;
    if (Shape == TShape::Edited) {
      Rom.EditThreeBytes(k, Seed);
    } else if (Shape == TShape::Inserted || Shape == TShape::InsertedRaw) {
      // Every third file is tiles: the text file next to it.
      Rom.InsertText(k % 3 == 2 ? k - 1 : k, Bytes, Seed, Shape == TShape::InsertedRaw);
    } else if (Shape == TShape::Grown) {
      const std::size_t Wanted = Rom.Stream(k).size() + Bytes;
      TBytes File = Rom.File(k);
      for (uint64_t Piece = 0; Rom.Stream(k).size() < Wanted; ++Piece) {
        const TBytes More = TPackedRom::NewFile(k, 256, Seed + Piece);
        File.insert(File.end(), More.begin(), More.end());
        Rom.SetFile(k, File);
      }
    } else {
      // Sized from a first try: a file packs to about the same share again.
      const TBytes Trial = TPackedRom::NewFile(k, 40000, Seed);
      const std::size_t Length = std::min(MaxAlwaysFittingInput, Trial.size() * Bytes / Packed(Trial).size());
      Rom.SetFile(k, TPackedRom::NewFile(k, Length, Seed));
    }
  }
  Made.Target = Rom.Image();
  return Made;
}

// The positions where the images differ, the bytes one has past the other
// included.
inline std::size_t ChangedBytes(const TBytes& Source, const TBytes& Target) {
  const std::size_t Common = std::min(Source.size(), Target.size());
  std::size_t Changed = std::max(Source.size(), Target.size()) - Common;
  for (std::size_t k = 0; k < Common; ++k) Changed += Source[k] != Target[k] ? 1 : 0;
  return Changed;
}

}  // namespace packedrom
