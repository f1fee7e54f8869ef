// The tile view of an archive as indexed pixels and a palette: the one
// rendering that the window's viewer shows, the command line's `render`
// writes, and `import` reads back.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "drawing/tiles.h"
#include "rom/romimage.h"

// Where the colours come from.
enum class TPaletteSource { Grey, Archive, File };

struct TPaletteChoice {
  TPaletteSource Source = TPaletteSource::Grey;
  uint16_t Archive = 0;               // Source Archive: the archive (below the table's size), shown as a view shows it
  std::vector<uint8_t> FileBytes;     // Source File: the file's bytes
  uint64_t Offset = 0;                // where the colours begin in those bytes
};

// What to draw: Columns within MinTileColumns-MaxTileColumns and fitting the
// arrangement, Zoom within MinZoom-MaxZoom.
struct TTileViewSettings {
  TTileFormat Format = DefaultTileFormat;
  TTileArrangement Arrangement = TTileArrangement::Tiles8x8;
  int Columns = DefaultTileColumns;
  uint64_t Offset = 0;
  int Zoom = MinZoom;
  bool Stored = false;  // the shown archive's stored bytes, whatever it holds
  TPaletteChoice Palette;
};

enum class TTileViewRefusal {
  None,
  NothingToDraw,    // the bytes are empty or the offset lies at or past their end
  PaletteTooShort,  // fewer than ColourCount colours lie from the palette's offset
};

struct TTileView {
  TTileViewRefusal Refusal = TTileViewRefusal::None;
  std::size_t ByteCount = 0;        // how many bytes the archive shows
  std::size_t PaletteColours = 0;   // PaletteTooShort: the colours there are from the offset
  std::size_t ColoursNeeded = 0;    // PaletteTooShort: the colours the format needs
  TIndexedPixels Picture;           // the picture, zoomed; empty when refused
  TPalette Palette;                 // its colours, ColourCount of the format

  bool Done() const { return Refusal == TTileViewRefusal::None; }
};

// Pixels with every pixel made a square of Zoom x Zoom.
TIndexedPixels ZoomPixels(const TIndexedPixels& Pixels, int Zoom);

// The palette Settings choose for drawing archives of Rom, or nothing when
// fewer colours than the format needs lie there: View then says how many.
std::optional<TPalette> ChosenPalette(const TRomImage& Rom, const TTileViewSettings& Settings, TTileView& View);

// Archive Index (below the table's size) drawn as Settings say.
TTileView RenderTileView(const TRomImage& Rom, uint16_t Index, const TTileViewSettings& Settings);

// A palette file may be a whole ROM image with its colours somewhere inside:
// it may be as long as the largest cartridge, 16 MiB.
inline constexpr int64_t MaxPaletteFileLength = 0x1000000;

// The bytes of a palette file. Throws TOperationError when it cannot be read
// or is longer than MaxPaletteFileLength.
std::vector<uint8_t> ReadPaletteFile(const QString& Path);
