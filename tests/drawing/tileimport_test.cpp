// The way back from a picture of an archive's tiles: a rendered picture gives
// the archive's bytes back in every format and zoom, painted tiles give the
// hand-made tiles' bytes, and what the format, the palette or the archive
// cannot hold is refused with the pixel it is about.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "drawing/shownbytes.h"
#include "drawing/tileimport.h"
#include "support/greedystream.h"
#include "support/handmadetiles.h"
#include "support/pngwriter.h"
#include "support/qtfiles.h"
#include "support/romimagebuilder.h"

using namespace romtest;
using namespace tiletest;

namespace {

// Bytes of every value, in no order a tile would have.
std::vector<uint8_t> Scrambled(std::size_t Count, uint8_t Seed) {
  std::vector<uint8_t> bytes(Count);
  for (std::size_t i = 0; i < Count; ++i) bytes[i] = static_cast<uint8_t>(i * 151 + Seed + (i >> 3));
  return bytes;
}

const std::vector<uint8_t> UnpackedTiles = Scrambled(200, 7);  // 200 bytes: a 4 bpp tile cut short at the end
const std::vector<uint8_t> RawTiles = [] {
  std::vector<uint8_t> bytes = Scrambled(150, 99);
  bytes[0] = bytes[1] = 0;  // first word 0: it does not look compressed
  return bytes;
}();

constexpr uint16_t Compressed = 0;
constexpr uint16_t Raw = 1;
constexpr uint16_t Palette = 2;

std::vector<uint8_t> SampleImage() {
  return ImageWithArchives({{.Bytes = GreedyStream(UnpackedTiles)},
                            {.Bytes = RawTiles, .Raw = true},
                            {.Bytes = HandMadePaletteBytes(), .Raw = true}},
                           4096);
}

TTileFormat FormatOf(const THandMadeTile& Tile) { return *TileFormatNamed(QString::fromLatin1(Tile.Name)); }

// The picture as a paint program would save it: the indexed PNG render writes, read back.
TPicture Rendered(const TRomImage& Rom, uint16_t Index, const TTileViewSettings& Settings) {
  const TTileView view = RenderTileView(Rom, Index, Settings);
  EXPECT_TRUE(view.Done());
  return DecodePng(EncodePng(view.Picture, view.Palette), QStringLiteral("p.png"));
}

// Paints tile Tile's cell of an indexed picture with a hand-made tile's written-out pixels.
void Paint(TPicture& Picture, int Columns, int Zoom, std::size_t Tile, const THandMadeTile& Painted,
           TTileArrangement Arrangement = TTileArrangement::Tiles8x8) {
  const TTileCell cell = CellOfTile(Tile, Columns, Arrangement);
  const std::size_t left = cell.Column * TileSide;
  const std::size_t top = cell.Row * TileSide;
  for (int y = 0; y < 8 * Zoom; ++y)
    for (int x = 0; x < 8 * Zoom; ++x)
      Picture.Samples[(top * static_cast<std::size_t>(Zoom) + static_cast<std::size_t>(y)) * static_cast<std::size_t>(Picture.Width) +
                      left * static_cast<std::size_t>(Zoom) + static_cast<std::size_t>(x)] =
          static_cast<uint8_t>(PixelOf(Painted.Rows[static_cast<std::size_t>(y / Zoom)], x / Zoom));
}

class ImportRoundTrip : public ::testing::TestWithParam<std::tuple<THandMadeTile, int>> {};

// render, then import of the same picture, changes nothing, for a
// compressed and a raw archive, whole and from an offset, tile by tile and
// in 16x16 blocks (whose short last block has cells of no tile).
TEST_P(ImportRoundTrip, OfARenderedPictureChangesNothing) {
  const auto& [tile, zoom] = GetParam();
  const TRomImage rom = Loaded(SampleImage());
  for (const TTileArrangement arrangement : AllTileArrangements) {
    for (const uint16_t index : {Compressed, Raw}) {
      for (const uint64_t offset : {0, 5}) {
        TTileViewSettings settings;
        settings.Format = FormatOf(tile);
        settings.Arrangement = arrangement;
        settings.Columns = arrangement == TTileArrangement::Blocks16x16 ? 4 : 3;
        settings.Zoom = zoom;
        settings.Offset = offset;
        const std::string what = std::string(tile.Name) + " " + ArrangementName(arrangement).toStdString() + " archive " +
                                 std::to_string(index) + " offset " + std::to_string(offset);
        const TImportOutcome outcome = PlanTileImport(rom, index, Rendered(rom, index, settings), settings, {});
        ASSERT_TRUE(outcome.Done()) << what << " refused " << static_cast<int>(outcome.Refusal);
        EXPECT_TRUE(outcome.Unchanged) << what;
        EXPECT_EQ(outcome.Data, ShownBytes(rom, index, false)) << what;
        EXPECT_EQ(outcome.Unpacked, index == Compressed);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFormatAndZoom, ImportRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(HandMadeTiles()), ::testing::Values(1, 3)),
                         [](const auto& Info) {
                           const std::string name = std::get<0>(Info.param).Name;
                           return (name == "8l" ? std::string("8Linear") : "Bpp" + name) + "Zoom" +
                                  std::to_string(std::get<1>(Info.param));
                         });

class ImportInDocument : public ::testing::Test {
 protected:
  QTemporaryDir Dir;
  TRomDocument Document;

  void SetUp() override {
    const QString path = Dir.filePath(QStringLiteral("game.smc"));
    qttest::WriteFile(path, SampleImage());
    Document.Open(path);
  }
};

class ImportedTiles : public ImportInDocument, public ::testing::WithParamInterface<THandMadeTile> {};

// A cell painted with the hand-made tile gives exactly that tile's bytes
// there and keeps every other byte: in the archive's unpacked bytes, put
// back compressed, and in a raw archive's stored bytes, stored raw; from an
// offset, and from a picture of fewer tiles than the archive has.
// In 16x16 blocks the picture is one row of blocks, 8 tiles, and tile 2 of
// the compressed archive (whole in every format) is painted: the bottom left
// cell of the first block, where tile by tile the fifth tile would lie.
TEST_P(ImportedTiles, PaintedCellsGiveTheTilesBytes) {
  const THandMadeTile& tile = GetParam();
  const std::size_t tileBytes = tile.Bytes.size();
  for (const TTileArrangement arrangement : AllTileArrangements) {
    for (const uint16_t index : {Compressed, Raw}) {
      TTileViewSettings settings;
      settings.Format = FormatOf(tile);
      settings.Arrangement = arrangement;
      const bool blocks = arrangement == TTileArrangement::Blocks16x16;
      settings.Columns = blocks ? 4 : 1;
      settings.Zoom = 2;
      settings.Offset = 3;
      TPicture picture = Rendered(Document.Image(), index, settings);
      // Two rows of cells only: fewer tiles than the archive holds.
      picture.Height = 16 * settings.Zoom;
      picture.Samples.resize(picture.PixelCount());
      const std::size_t painted = blocks && index == Compressed ? 2 : 1;
      Paint(picture, settings.Columns, settings.Zoom, painted, tile, arrangement);
      const std::vector<uint8_t> before = ShownBytes(Document.Image(), index, false);
      std::vector<uint8_t> expected = before;
      std::copy(tile.Bytes.begin(), tile.Bytes.end(), expected.begin() + 3 + static_cast<std::ptrdiff_t>(painted * tileBytes));

      const std::string what = std::string(tile.Name) + " " + ArrangementName(arrangement).toStdString();
      const TImportOutcome outcome = ImportTiles(Document, index, picture, settings, {});
      ASSERT_TRUE(outcome.Done()) << what << " refused " << static_cast<int>(outcome.Refusal);
      EXPECT_EQ(outcome.Data, expected) << what;
      EXPECT_EQ(ShownBytes(Document.Image(), index, false), expected) << what;
      EXPECT_EQ(Document.Image().Archives()[index].IsRaw, index == Raw);
      EXPECT_EQ(Document.UndoLabel(), (TEditLabel{TEditKind::ReplaceFromImage, index}));
      Document.Undo();
      EXPECT_EQ(ShownBytes(Document.Image(), index, false), before);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, ImportedTiles, ::testing::ValuesIn(HandMadeTiles()),
                         [](const auto& Info) { return std::string(Info.param.Name) == "8l" ? std::string("8Linear") : std::string("Bpp") + Info.param.Name; });

// With Stored, a compressed archive's stream is drawn, and an edit of it is
// stored as it is, raw, as `replace --raw` stores a file.
TEST_F(ImportInDocument, OfTheStoredStreamStoresItRaw) {
  TTileViewSettings settings;
  settings.Format = TTileFormat::Bpp1;
  settings.Stored = true;
  TPicture picture = Rendered(Document.Image(), Compressed, settings);
  const std::span<const uint8_t> stream = Document.Image().StoredBytes(Compressed);
  std::vector<uint8_t> expected(stream.begin(), stream.end());
  EXPECT_TRUE(ImportTiles(Document, Compressed, picture, settings, {}).Unchanged);
  Paint(picture, settings.Columns, 1, 2, HandMadeTile("1"));
  std::copy(HandMadeTile("1").Bytes.begin(), HandMadeTile("1").Bytes.end(), expected.begin() + 16);

  const TImportOutcome outcome = ImportTiles(Document, Compressed, picture, settings, {});
  ASSERT_TRUE(outcome.Done()) << static_cast<int>(outcome.Refusal);
  EXPECT_FALSE(outcome.Unpacked);
  EXPECT_TRUE(Document.Image().Archives()[Compressed].IsRaw);
  const std::span<const uint8_t> stored = Document.Image().StoredBytes(Compressed);
  EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.end()), expected);
}

// An RGB picture in the palette's colours gives what the indexed one gives;
// a colour the palette holds twice is its lowest index, and a clear pixel is
// colour 0.
TEST(ImportColours, MatchThePalettesColours) {
  const TRomImage rom = Loaded(SampleImage());
  TTileViewSettings settings;
  settings.Columns = 1;
  settings.Palette.Source = TPaletteSource::Archive;
  settings.Palette.Archive = Palette;
  // Colours 4 and 5 are both white, which an RGB picture gives as 4.
  TPicture indexed = Rendered(rom, Compressed, settings);
  std::replace(indexed.Samples.begin(), indexed.Samples.end(), uint8_t{5}, uint8_t{4});
  std::vector<uint16_t> rgb;
  for (const uint8_t index : indexed.Samples) {
    const uint32_t colour = HandMadePalette()[index].Argb;
    rgb.insert(rgb.end(), {static_cast<uint16_t>(colour >> 16 & 0xFF), static_cast<uint16_t>(colour >> 8 & 0xFF),
                           static_cast<uint16_t>(colour & 0xFF)});
  }
  const TPicture picture = DecodePng(pngtest::PngBytes(indexed.Width, indexed.Height, {PNG_COLOR_TYPE_RGB, 8}, rgb),
                                     QStringLiteral("p.png"));
  const TImportOutcome fromRgb = PlanTileImport(rom, Compressed, picture, settings, {});
  ASSERT_TRUE(fromRgb.Done()) << static_cast<int>(fromRgb.Refusal);
  EXPECT_EQ(fromRgb.Data, PlanTileImport(rom, Compressed, indexed, settings, {}).Data);

  // Alpha 0 is colour 0 whatever its colour.
  TPicture edited = picture;
  const auto setPixel = [&](std::size_t Pixel, std::array<uint8_t, 4> Rgba) {
    std::copy(Rgba.begin(), Rgba.end(), edited.Samples.begin() + static_cast<std::ptrdiff_t>(4 * Pixel));
  };
  setPixel(0, {255, 255, 255, 255});
  setPixel(1, {12, 34, 56, 0});
  const TImportOutcome outcome = PlanTileImport(rom, Compressed, edited, settings, {});
  ASSERT_TRUE(outcome.Done());
  const TIndexedPixels pixels = DecodeTiles(outcome.Data, settings.Format, 1, 0);
  EXPECT_EQ(pixels.At(0, 0), 4);
  EXPECT_EQ(pixels.At(1, 0), 0);
}

struct TRefusalCase {
  const char* Name;
  TTileViewSettings Settings;
  std::function<void(TPicture&)> Edit;
  TImportRefusal Refusal;
  TPicturePixel Pixel;  // where it names one
};

TTileViewSettings Layout(TTileFormat Format, int Columns, int Zoom, bool Grey = true) {
  TTileViewSettings settings;
  settings.Format = Format;
  settings.Columns = Columns;
  settings.Zoom = Zoom;
  if (!Grey) {
    settings.Palette.Source = TPaletteSource::Archive;
    settings.Palette.Archive = Palette;
  }
  return settings;
}

TTileViewSettings Blocks(TTileViewSettings Settings) {
  Settings.Arrangement = TTileArrangement::Blocks16x16;
  return Settings;
}

void SetRgba(TPicture& Picture, int X, int Y, std::array<uint8_t, 4> Rgba) {
  std::copy(Rgba.begin(), Rgba.end(),
            Picture.Samples.begin() + 4 * (static_cast<std::ptrdiff_t>(Y) * Picture.Width + X));
}

// An indexed picture as an RGBA one in the grey palette of Format.
TPicture AsGrey(const TPicture& Indexed, TTileFormat Format) {
  TPicture picture = Indexed;
  picture.Indexed = false;
  picture.Samples.clear();
  for (const uint8_t index : Indexed.Samples) {
    const auto grey = static_cast<uint8_t>(GreyPalette(Format)[index]);
    picture.Samples.insert(picture.Samples.end(), {grey, grey, grey, 255});
  }
  return picture;
}

// Each refusal, with the pixel it names, and nothing changed. Archive 0
// holds 200 bytes: 6 whole 4 bpp tiles and 8 bytes of a seventh, 4 tiles a
// row here (2 rows, the last one cell behind the last tile).
TEST(ImportRefusals, NameThePixelAndChangeNothing) {
  const auto zoomed = [](TPicture& Picture, int Width, int Height) {
    Picture.Width = Width;
    Picture.Height = Height;
    Picture.Samples.assign(Picture.PixelCount() * (Picture.Indexed ? 1 : 4), 0);
  };
  const TRefusalCase cases[] = {
      {"IndexTooLarge", Layout(TTileFormat::Planar2, 4, 1),
       [](TPicture& P) { P.Samples[5 * static_cast<std::size_t>(P.Width) + 9] = 4; P.Samples[20 * static_cast<std::size_t>(P.Width)] = 255; },
       TImportRefusal::IndexTooLarge, {9, 5, 4, 2}},
      {"ColourOffThePalette", Layout(TTileFormat::Planar4, 4, 1),
       [](TPicture& P) { P = AsGrey(P, TTileFormat::Planar4); SetRgba(P, 3, 1, {1, 2, 3, 255}); },
       TImportRefusal::NotInPalette, {3, 1, 0x010203FF, 1}},
      {"HalfClear", Layout(TTileFormat::Planar4, 4, 1),
       [](TPicture& P) { P = AsGrey(P, TTileFormat::Planar4); SetRgba(P, 0, 2, {255, 255, 255, 128}); SetRgba(P, 1, 2, {0, 0, 0, 254}); },
       TImportRefusal::NotInPalette, {0, 2, 0xFFFFFF80, 2}},
      {"WrongWidth", Layout(TTileFormat::Planar4, 4, 1), [&](TPicture& P) { zoomed(P, 33, 16); }, TImportRefusal::WrongSize, {}},
      {"ZoomedWidthAtZoomOne", Layout(TTileFormat::Planar4, 4, 1), [&](TPicture& P) { zoomed(P, 64, 32); }, TImportRefusal::WrongSize, {}},
      {"NotWholeTileRows", Layout(TTileFormat::Planar4, 4, 2), [&](TPicture& P) { zoomed(P, 64, 24); }, TImportRefusal::WrongSize, {}},
      {"TwoColoursInABlock", Layout(TTileFormat::Planar4, 4, 2),
       [](TPicture& P) {
         for (const std::size_t pixel : {2 * P.Width + 4, 2 * P.Width + 5, 3 * P.Width + 4, 3 * P.Width + 5}) P.Samples[pixel] = 0;
         P.Samples[3 * static_cast<std::size_t>(P.Width) + 5] = 1;
       },
       TImportRefusal::TwoColours, {4, 2, 0, 4}},
      {"MoreRowsThanTiles", Layout(TTileFormat::Planar4, 4, 1), [&](TPicture& P) { zoomed(P, 32, 24); }, TImportRefusal::TooManyTiles, {}},
      {"HalfABlockRow", Blocks(Layout(TTileFormat::Planar4, 4, 1)), [&](TPicture& P) { zoomed(P, 32, 24); }, TImportRefusal::WrongSize, {}},
      // The cell behind the last tile, and the missing planes of the cut-short one.
      {"BehindTheLastTile", Layout(TTileFormat::Planar4, 4, 1),
       [](TPicture& P) { P.Samples[12 * static_cast<std::size_t>(P.Width) + 30] = 1; P.Samples[15 * static_cast<std::size_t>(P.Width) + 31] = 1; },
       TImportRefusal::BeyondTheTiles, {30, 12, 1, 2}},
      {"InTheMissingBytes", Layout(TTileFormat::Planar4, 4, 1),
       [](TPicture& P) { P.Samples[13 * static_cast<std::size_t>(P.Width) + 17] = 4; },  // plane 2 of row 5: byte 26 of 8
       TImportRefusal::BeyondTheTiles, {17, 13, 4, 1}},
  };
  const TRomImage rom = Loaded(SampleImage());
  for (const TRefusalCase& c : cases) {
    TPicture picture = Rendered(rom, Compressed, c.Settings);
    c.Edit(picture);
    const TImportOutcome outcome = PlanTileImport(rom, Compressed, picture, c.Settings, {});
    EXPECT_EQ(outcome.Refusal, c.Refusal) << c.Name;
    if (c.Pixel.Count == 0) continue;
    EXPECT_EQ(outcome.Pixel.X, c.Pixel.X) << c.Name;
    EXPECT_EQ(outcome.Pixel.Y, c.Pixel.Y) << c.Name;
    EXPECT_EQ(outcome.Pixel.Value, c.Pixel.Value) << c.Name;
    EXPECT_EQ(outcome.Pixel.Count, c.Pixel.Count) << c.Name;
  }

  // A change of the missing bytes' pixel that sets only bits within the
  // archive (plane 0 of row 3, byte 6) is taken.
  TTileViewSettings settings = Layout(TTileFormat::Planar4, 4, 1);
  TPicture picture = Rendered(rom, Compressed, settings);
  picture.Samples[11 * static_cast<std::size_t>(picture.Width) + 16] ^= 1;
  const TImportOutcome taken = PlanTileImport(rom, Compressed, picture, settings, {});
  ASSERT_TRUE(taken.Done());
  EXPECT_EQ(taken.Data.size(), UnpackedTiles.size());
  EXPECT_EQ(taken.Data[192 + 6], UnpackedTiles[192 + 6] ^ 0x80);
}

// --grow: the unpacked bytes grow by the tiles behind the last one, the
// cut-short tile made whole; cells left colour 0 add nothing.
TEST(ImportGrow, AddsTheExtraTilesToACompressedArchive) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("game.smc"));
  qttest::WriteFile(path, SampleImage());
  TRomDocument document;
  document.Open(path);
  TTileViewSettings settings = Layout(TTileFormat::Planar4, 4, 1);
  TPicture picture = Rendered(document.Image(), Compressed, settings);
  const TPicture rendered = picture;
  // A third row: its second cell (tile 9) holds the hand-made tile.
  picture.Height = 24;
  picture.Samples.resize(picture.PixelCount(), 0);
  Paint(picture, 4, 1, 9, HandMadeTile("4"));
  EXPECT_EQ(ImportTiles(document, Compressed, picture, settings, {}).Refusal, TImportRefusal::TooManyTiles);
  EXPECT_FALSE(document.CanUndo());

  const TImportOutcome grown = ImportTiles(document, Compressed, picture, settings, {.Grow = true});
  ASSERT_TRUE(grown.Done()) << static_cast<int>(grown.Refusal);
  std::vector<uint8_t> expected = UnpackedTiles;
  expected.resize(10 * 32, 0);
  std::copy(HandMadeTile("4").Bytes.begin(), HandMadeTile("4").Bytes.end(), expected.begin() + 9 * 32);
  EXPECT_EQ(ShownBytes(document.Image(), Compressed, false), expected);
  EXPECT_FALSE(document.Image().Archives()[Compressed].IsRaw);

  // The rendered picture with --grow adds nothing: its last cells are colour 0.
  document.Undo();
  EXPECT_TRUE(ImportTiles(document, Compressed, rendered, settings, {.Grow = true}).Unchanged);
}

}  // namespace
