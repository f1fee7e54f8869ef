// Replace from Image and the command line's `import`: an edited picture of
// an archive's tiles, laid out as the tile view drew it, becomes tile bytes
// again and replaces the archive. Exact, or refused: a pixel the format or
// the palette cannot hold, a picture of the wrong size, or tiles the archive
// does not have are named, and nothing changes.
#pragma once

#include <cstdint>
#include <vector>

#include "document/replacement.h"
#include "document/romdocument.h"
#include "drawing/pngfile.h"
#include "drawing/tileview.h"

struct TImportOptions {
  // The picture may hold tiles behind the archive's last one: the archive's
  // bytes grow by them.
  bool Grow = false;
  // How unpacked bytes are put back; stored bytes are stored as they are (Raw).
  TEncoding Encoding = TEncoding::Greedy;
};

enum class TImportRefusal {
  None,
  NothingToDraw,    // as the tile view: ByteCount bytes, the offset at or past their end
  PaletteTooShort,  // as the tile view: PaletteColours, ColoursNeeded
  WrongSize,        // not ExpectedWidth wide, or not a whole number of CellSide-high tile rows
  TooManyTiles,     // more tile rows than the archive's Tiles fill (TileRows), without Grow
  IndexTooLarge,    // an indexed picture's index at or above ColourCount: Pixel
  NotInPalette,     // a colour that is not the palette's, or alpha other than 0 and 255: Pixel
  TwoColours,       // a zoomed block of more than one colour: Pixel, its first pixel
  BeyondTheTiles,   // a non-zero pixel where the archive has no bytes, without Grow: Pixel
  TooLong,          // grown past what the archive can hold: DataLength, Limit
  NotReplaced,      // the replacement was refused: Replacement says why
};

// A pixel a refusal names, in the picture's own pixels.
struct TPicturePixel {
  int X = 0;
  int Y = 0;
  // The pixel's index in an indexed picture; otherwise its colour as
  // 0xRRGGBBAA.
  uint32_t Value = 0;
  std::size_t Count = 0;  // how many of the picture's pixels the refusal is about
};

struct TImportOutcome {
  TImportRefusal Refusal = TImportRefusal::None;
  std::size_t ByteCount = 0;       // the bytes the archive shows before the import
  bool Unpacked = false;           // they are the unpacked ones, put back compressed
  std::size_t PaletteColours = 0;  // PaletteTooShort
  std::size_t ColoursNeeded = 0;
  int ExpectedWidth = 0;           // WrongSize: the width the layout needs
  int CellSide = 0;                // WrongSize: the height of a tile row (a row of blocks under 16x16)
  std::size_t Tiles = 0;           // TooManyTiles: the tiles from the offset
  std::size_t TileRows = 0;        // TooManyTiles: the rows they fill
  TPicturePixel Pixel;             // IndexTooLarge, NotInPalette, TwoColours, BeyondTheTiles
  std::size_t DataLength = 0;      // TooLong: the bytes the picture needs
  std::size_t Limit = 0;           // TooLong: the most the archive may show
  // The bytes the archive shows after the import (Done), which the picture
  // gave; equal to the ones before when Unchanged.
  std::vector<uint8_t> Data;
  bool Unchanged = false;          // the picture gives back the bytes there: nothing was changed
  TChangeOutcome Replacement;      // the replacement made, or NotReplaced's reason

  bool Done() const { return Refusal == TImportRefusal::None; }
};

// The bytes Picture gives archive Index of Rom drawn as Settings say, with
// nothing changed: the outcome with Data, or the refusal.
TImportOutcome PlanTileImport(const TRomImage& Rom, uint16_t Index, const TPicture& Picture,
                              const TTileViewSettings& Settings, const TImportOptions& Options);

// The same, and the archive replaced by them as one step of the document's
// history (ReplaceFromImage), unless they are the bytes there already.
TImportOutcome ImportTiles(TRomDocument& Document, uint16_t Index, const TPicture& Picture,
                           const TTileViewSettings& Settings, const TImportOptions& Options);

// Puts in the smallest stream that Refused (ImportTiles' outcome, refused
// with its Replacement's SmallestFits) measured: one step of the history, as
// ImportTiles.
TChangeOutcome ImportSmallest(TRomDocument& Document, const TImportOutcome& Refused);

// A pixel's value as refusals name it: "17" for an index, "#rrggbb" for an
// opaque colour, "#rrggbbaa" for another.
QString PixelValueText(bool Indexed, uint32_t Value);
