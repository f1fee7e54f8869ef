/*
 * Turns an edited picture back into an archive's bytes, or says why it cannot. PlanTileImport
 * changes nothing in the document: it checks the size, maps pixels to colour indexes, shrinks
 * zoomed blocks to one index each, encodes the tiles and lays them over a copy of the shown bytes.
 * The order matters, as the size check makes the later divisions exact and the index check comes
 * before encoding. ImportTiles runs the plan and hands its data to the document, and
 * ImportSmallest takes up the replacement kept in a refused outcome.
 */
#include "drawing/tileimport.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "document/unpack.h"
#include "drawing/shownbytes.h"
#include "rom/archiverepack.h"

namespace {

constexpr uint8_t OpaqueAlpha = 0xFF;
constexpr uint8_t ClearAlpha = 0x00;
constexpr int RgbaChannels = 4;
// The largest tile, for one tile's pixels and bytes.
constexpr std::size_t MaxTileBytes = 8 * TileSide;
constexpr std::size_t TilePixels = TileSide * TileSide;

// The first pixel (in reading order) a refusal names, and how many there are.
class TPixelTally {
 public:
  void Add(int X, int Y, uint32_t Value, std::size_t Count = 1) {
    // A Count of 0 means no pixel is held yet. The position is compared because callers may work
    // tile by tile, where the last row of one tile comes before the first row of its right
    // neighbour.
    if (FPixel.Count == 0 || Y < FPixel.Y || (Y == FPixel.Y && X < FPixel.X)) {
      FPixel.X = X;
      FPixel.Y = Y;
      FPixel.Value = Value;
    }
    FTotal += Count;
    FPixel.Count = FTotal;
  }
  bool Any() const { return FTotal > 0; }
  const TPicturePixel& Pixel() const { return FPixel; }

 private:
  TPicturePixel FPixel;
  std::size_t FTotal = 0;
};

// Gives the value a refusal shows: the index itself, or the four channels packed with red highest
// and alpha lowest, which PixelValueText takes apart again.
uint32_t SampleValue(const TPicture& Picture, std::size_t Pixel) {
  if (Picture.Indexed) return Picture.Samples[Pixel];
  const uint8_t* rgba = &Picture.Samples[Pixel * RgbaChannels];
  return static_cast<uint32_t>(rgba[0]) << 24 | static_cast<uint32_t>(rgba[1]) << 16 |
         static_cast<uint32_t>(rgba[2]) << 8 | rgba[3];
}

// Every picture pixel's colour index; the pixels that have none are tallied.
std::vector<uint8_t> ColourIndexes(const TPicture& Picture, const TPalette& Palette, int Colours, TPixelTally& Bad) {
  const std::size_t count = Picture.PixelCount();
  std::vector<uint8_t> indexes(count);
  const auto width = static_cast<std::size_t>(Picture.Width);
  const auto bad = [&](std::size_t Pixel) {
    Bad.Add(static_cast<int>(Pixel % width), static_cast<int>(Pixel / width), SampleValue(Picture, Pixel));
  };
  if (Picture.Indexed) {
    for (std::size_t i = 0; i < count; ++i) {
      // A bad index is tallied and still stored; PlanTileImport returns on any tally before it
      // uses the array.
      if (Picture.Samples[i] >= Colours) bad(i);
      indexes[i] = Picture.Samples[i];
    }
    return indexes;
  }
  // A colour the palette holds twice is its lowest index: emplace keeps the first.
  std::unordered_map<uint32_t, uint8_t> indexOf;
  // The mask drops the palette entry's alpha, so the keys match the 24-bit colour built from each
  // pixel below.
  for (std::size_t i = 0; i < Palette.size(); ++i) indexOf.emplace(Palette[i] & 0xFFFFFF, static_cast<uint8_t>(i));
  for (std::size_t i = 0; i < count; ++i) {
    const uint8_t* rgba = &Picture.Samples[i * RgbaChannels];
    // A fully transparent pixel becomes index 0 whatever its red, green and blue are, so it is
    // never looked up or tallied.
    if (rgba[3] == ClearAlpha) {
      indexes[i] = 0;
      continue;
    }
    const uint32_t rgb = static_cast<uint32_t>(rgba[0]) << 16 | static_cast<uint32_t>(rgba[1]) << 8 | rgba[2];
    const auto found = indexOf.find(rgb);
    // Partial alpha is refused even when the colour itself is in the palette, since an index
    // cannot carry it.
    if (rgba[3] != OpaqueAlpha || found == indexOf.end()) {
      bad(i);
      continue;
    }
    indexes[i] = found->second;
  }
  return indexes;
}

// One index a cell pixel from Zoom x Zoom blocks of one index each; the
// first block of two is named.
std::optional<TIndexedPixels> UnzoomedIndexes(std::vector<uint8_t>&& Indexes, int Width, int Height, int Zoom,
                                              TPicturePixel& TwoColours) {
  if (Zoom == 1) return TIndexedPixels{Width, Height, std::move(Indexes)};
  TIndexedPixels cells;
  cells.Width = Width / Zoom;
  cells.Height = Height / Zoom;
  cells.Pixels.resize(static_cast<std::size_t>(cells.Width) * static_cast<std::size_t>(cells.Height));
  const auto width = static_cast<std::size_t>(Width);
  for (int y = 0; y < cells.Height; ++y) {
    for (int x = 0; x < cells.Width; ++x) {
      // At zoom 2 in a picture 16 pixels wide, cell pixel (3, 1) starts at 2 * 16 + 6 = 38; its
      // block is samples 38, 39, 54 and 55.
      const std::size_t first = static_cast<std::size_t>(y * Zoom) * width + static_cast<std::size_t>(x * Zoom);
      const uint8_t index = Indexes[first];
      for (int dy = 0; dy < Zoom; ++dy) {
        const uint8_t* row = &Indexes[first + static_cast<std::size_t>(dy) * width];
        if (std::any_of(row, row + Zoom, [index](uint8_t Other) { return Other != index; })) {
          // Count is the whole block, not just the pixels that differ. Value is provisional: the
          // caller replaces it with the picture's own sample.
          TwoColours = {x * Zoom, y * Zoom, index, static_cast<std::size_t>(Zoom * Zoom)};
          return std::nullopt;
        }
      }
      cells.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(cells.Width) + static_cast<std::size_t>(x)] = index;
    }
  }
  return cells;
}

// The pixels of a tile that starts Available bytes before the archive's
// bytes end (Available below its size) that set a bit in a byte the archive
// does not have. Any non-zero pixel of a tile with no bytes at all does.
template <typename TFound>
void PixelsBeyond(const uint8_t* Tile, TTileFormat Format, std::size_t Available, TFound&& Found) {
  const auto tileBytes = static_cast<std::size_t>(TileBytes(Format));
  for (std::size_t pixel = 0; pixel < TilePixels; ++pixel) {
    if (Tile[pixel] == 0) continue;
    if (Available == 0) {
      Found(pixel);
      continue;
    }
    // The tile with this pixel alone: which bytes it sets.
    std::array<uint8_t, TilePixels> alone{};
    // Encoding the pixel alone shows which bytes it touches without this code knowing the format's
    // bit layout.
    alone[pixel] = Tile[pixel];
    std::array<uint8_t, MaxTileBytes> bytes{};
    EncodeTile(alone.data(), Format, bytes.data());
    // Only the missing part of the tile is searched: with 10 bytes available of a 32-byte tile,
    // bytes 10 to 31.
    if (std::any_of(bytes.begin() + static_cast<std::ptrdiff_t>(Available), bytes.begin() + static_cast<std::ptrdiff_t>(tileBytes),
                    [](uint8_t Byte) { return Byte != 0; }))
      Found(pixel);
  }
}

}  // namespace

TImportOutcome PlanTileImport(const TRomImage& Rom, uint16_t Index, const TPicture& Picture,
                              const TTileViewSettings& Settings, const TImportOptions& Options) {
  TImportOutcome outcome;
  TShownBytes shown = ShowArchive(Rom, Index, Settings.Stored);
  outcome.ByteCount = shown.Bytes.size();
  outcome.Unpacked = shown.Unpacked;
  if (Settings.Offset >= shown.Bytes.size()) {
    outcome.Refusal = TImportRefusal::NothingToDraw;
    return outcome;
  }
  TPalette palette;
  // An indexed picture's indexes are taken as they are, so a palette that is too short does not
  // refuse it.
  if (!Picture.Indexed) {
    TTileView view;
    std::optional<TPalette> chosen = ChosenPalette(Rom, Settings, view);
    if (!chosen) {
      outcome.Refusal = TImportRefusal::PaletteTooShort;
      outcome.PaletteColours = view.PaletteColours;
      outcome.ColoursNeeded = view.ColoursNeeded;
      return outcome;
    }
    palette = std::move(*chosen);
  }

  const int zoom = Settings.Zoom;
  // A row of the picture is a row of cells, or of 16x16 blocks.
  const int rowCells = Settings.Arrangement == TTileArrangement::Blocks16x16 ? BlockSide : 1;
  outcome.ExpectedWidth = Settings.Columns * TileSide * zoom;
  outcome.CellSide = TileSide * zoom * rowCells;
  // Height 0 needs its own test because it is a multiple of any CellSide. Past this point both
  // sides divide exactly by the zoom and the tile side.
  if (Picture.Width != outcome.ExpectedWidth || Picture.Height == 0 || Picture.Height % outcome.CellSide != 0) {
    outcome.Refusal = TImportRefusal::WrongSize;
    return outcome;
  }
  const auto offset = static_cast<std::size_t>(Settings.Offset);
  outcome.Tiles = TileCount(shown.Bytes.size(), Settings.Format, Settings.Offset);
  // CellRows counts rows of single cells, so under 16x16 blocks it is divided to compare with the
  // picture's rows of blocks.
  outcome.TileRows = CellRows(outcome.Tiles, Settings.Columns, Settings.Arrangement) / static_cast<std::size_t>(rowCells);
  const auto pictureRows = static_cast<std::size_t>(Picture.Height / outcome.CellSide);
  // A picture with fewer rows passes; the archive's bytes behind its last tile are then kept.
  if (pictureRows > outcome.TileRows && !Options.Grow) {
    outcome.Refusal = TImportRefusal::TooManyTiles;
    return outcome;
  }

  TPixelTally bad;
  std::vector<uint8_t> indexes = ColourIndexes(Picture, palette, ColourCount(Settings.Format), bad);
  if (bad.Any()) {
    outcome.Refusal = Picture.Indexed ? TImportRefusal::IndexTooLarge : TImportRefusal::NotInPalette;
    outcome.Pixel = bad.Pixel();
    return outcome;
  }
  const std::optional<TIndexedPixels> cells =
      UnzoomedIndexes(std::move(indexes), Picture.Width, Picture.Height, zoom, outcome.Pixel);
  if (!cells) {
    outcome.Refusal = TImportRefusal::TwoColours;
    // Swaps the index for the picture's own sample, so that an RGBA picture is reported by colour.
    outcome.Pixel.Value = SampleValue(Picture, static_cast<std::size_t>(outcome.Pixel.Y) * static_cast<std::size_t>(Picture.Width) +
                                                   static_cast<std::size_t>(outcome.Pixel.X));
    return outcome;
  }

  // The tiles the picture holds, and which of them reach past the archive's bytes.
  const std::size_t cellCount =
      static_cast<std::size_t>(cells->Width / TileSide) * static_cast<std::size_t>(cells->Height / TileSide);
  const std::vector<uint8_t> encoded = EncodeTiles(*cells, Settings.Format, cellCount, Settings.Arrangement);
  const auto tileBytes = static_cast<std::size_t>(TileBytes(Settings.Format));
  // This cannot wrap, since an offset at or past the end was refused at the start.
  const std::size_t available = shown.Bytes.size() - offset;
  TPixelTally beyond;
  std::size_t neededEnd = shown.Bytes.size();
  const auto zoomArea = static_cast<std::size_t>(zoom) * static_cast<std::size_t>(zoom);
  // Starts at the first tile that is not wholly inside. With 100 bytes available and 32-byte tiles
  // that is tile 3, which starts at 96 and has 4 bytes inside; tile 4 has none.
  for (std::size_t tile = available / tileBytes; tile < cellCount; ++tile) {
    const std::size_t start = tile * tileBytes;
    if (start + tileBytes <= available) continue;
    const TTileCell cell = CellOfTile(tile, Settings.Columns, Settings.Arrangement);
    const std::size_t left = cell.Column * TileSide;
    const std::size_t top = cell.Row * TileSide;
    std::array<uint8_t, TilePixels> pixels{};
    for (std::size_t row = 0; row < TileSide; ++row)
      std::copy_n(&cells->Pixels[(top + row) * static_cast<std::size_t>(cells->Width) + left], TileSide, &pixels[row * TileSide]);
    const std::size_t inside = start < available ? available - start : 0;
    PixelsBeyond(pixels.data(), Settings.Format, inside, [&](std::size_t Pixel) {
      const std::size_t x = (left + Pixel % TileSide) * static_cast<std::size_t>(zoom);
      const std::size_t y = (top + Pixel / TileSide) * static_cast<std::size_t>(zoom);
      // The tally counts the picture's pixels, so one cell pixel adds its whole block: 9 at zoom
      // 3.
      beyond.Add(static_cast<int>(x), static_cast<int>(y),
                 SampleValue(Picture, y * static_cast<std::size_t>(Picture.Width) + x), zoomArea);
      // Growth takes in the whole tile, not just the byte that was set: in a 100-byte archive
      // drawn from offset 0, a pixel beyond the end in 32-byte tile 3 gives 128. Tiles that are
      // blank past the end add nothing.
      neededEnd = std::max(neededEnd, offset + start + tileBytes);
    });
  }
  if (beyond.Any() && !Options.Grow) {
    outcome.Refusal = TImportRefusal::BeyondTheTiles;
    outcome.Pixel = beyond.Pixel();
    return outcome;
  }
  // Unpacked bytes must still make a stream that looks compressed, stored
  // ones fit an archive.
  outcome.Limit = shown.Unpacked ? QualifyingSizeLimit - 1u : MaxArchiveDataLength;
  // The first condition lets an archive that does not grow through, whatever its present length.
  if (neededEnd > shown.Bytes.size() && neededEnd > outcome.Limit) {
    outcome.Refusal = TImportRefusal::TooLong;
    outcome.DataLength = neededEnd;
    return outcome;
  }

  outcome.Data = shown.Bytes;
  // neededEnd starts at the present size and only rises, so this never shortens the data.
  outcome.Data.resize(neededEnd, 0);
  // The encoded tiles may run past neededEnd when the last ones are blank, and that surplus is
  // dropped. If they stop short of it, the bytes behind them keep their values, as do those before
  // the offset.
  const std::size_t written = std::min(encoded.size(), neededEnd - offset);
  std::copy_n(encoded.begin(), written, outcome.Data.begin() + static_cast<std::ptrdiff_t>(offset));
  outcome.Unchanged = outcome.Data == shown.Bytes;
  return outcome;
}

TImportOutcome ImportTiles(TRomDocument& Document, uint16_t Index, const TPicture& Picture,
                           const TTileViewSettings& Settings, const TImportOptions& Options) {
  TImportOutcome outcome = PlanTileImport(Document.Image(), Index, Picture, Settings, Options);
  // Returning here for unchanged bytes keeps an import that alters nothing from adding a step to
  // the history.
  if (!outcome.Done() || outcome.Unchanged) return outcome;
  const TEncoding encoding = outcome.Unpacked ? Options.Encoding : TEncoding::Raw;
  outcome.Replacement = Document.ReplaceArchive(Index, outcome.Data, encoding, TEditKind::ReplaceFromImage);
  // Data and Replacement stay filled in beside the refusal, and ImportSmallest needs that
  // Replacement.
  if (!outcome.Replacement.Done()) outcome.Refusal = TImportRefusal::NotReplaced;
  return outcome;
}

TChangeOutcome ImportSmallest(TRomDocument& Document, const TImportOutcome& Refused) {
  // The refused outcome keeps the step's name, ReplaceFromImage.
  return Document.UseSmallest(Refused.Replacement);
}

QString PixelValueText(bool Indexed, uint32_t Value) {
  if (Indexed) return QString::number(Value);
  const bool opaque = (Value & 0xFF) == OpaqueAlpha;
  // An opaque 0xFF8000FF loses its alpha byte and reads "#ff8000", while 0xFF800080 keeps all
  // eight digits; zero padding holds the width when red is small.
  return QStringLiteral("#%1").arg(opaque ? Value >> 8 : Value, opaque ? 6 : 8, 16, QLatin1Char('0'));
}
