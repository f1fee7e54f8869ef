// The swatches of a palette: the colours around those the tiles use, so that
// a click on one can choose another sub-palette of 2^bpp colours.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "drawing/tiles.h"

// A page of colours: as many as an 8 bpp tile can use.
inline constexpr std::size_t SwatchPageColours = 256;

struct TSwatches {
  TPalette Colours;             // the page, up to SwatchPageColours colours
  uint64_t PageOffset = 0;      // where the page's first colour lies in the palette's bytes
  std::size_t FirstInUse = 0;   // the index in Colours of the tiles' colour 0
  std::size_t InUse = 0;        // how many colours from FirstInUse the tiles use (fewer at the page's end)
};

// The page of the colours in Bytes that holds the colour at Offset: it starts
// a whole number of pages of colours before or at Offset, so that a palette
// at an odd offset keeps its alignment.
TSwatches PaletteSwatches(std::span<const uint8_t> Bytes, uint64_t Offset, TTileFormat Format);
// The grey levels of the format, all of them in use.
TSwatches GreySwatches(TTileFormat Format);

// The offset of the colours that makes the tiles use the 2^bpp colours
// holding swatch Index (below Swatches.Colours.size()): the first colour of
// that group. Nothing for a format that uses the whole page.
std::optional<uint64_t> SubPaletteOffset(const TSwatches& Swatches, std::size_t Index, TTileFormat Format);
