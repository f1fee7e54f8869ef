/*
 * Works out the page of colours around a palette offset, and the offset that a chosen swatch
 * stands for.
 */
#include "drawing/swatches.h"

#include <algorithm>

TSwatches PaletteSwatches(std::span<const uint8_t> Bytes, uint64_t Offset, TTileFormat Format) {
  TSwatches swatches;
  const uint64_t colourIndex = Offset / PaletteBytesPerColour;
  swatches.FirstInUse = static_cast<std::size_t>(colourIndex % SwatchPageColours);
  // With Offset at colour 300, FirstInUse is 44 and the page starts 44 colours earlier.
  swatches.PageOffset = Offset - PaletteBytesPerColour * swatches.FirstInUse;
  const std::size_t count = std::min(SwatchPageColours, ColoursFrom(Bytes, swatches.PageOffset));
  if (count > 0) swatches.Colours = *PaletteFromBytes(Bytes, swatches.PageOffset, count);
  // When the page's colours end before FirstInUse, InUse stays 0.
  if (swatches.FirstInUse < count)
    swatches.InUse = std::min(static_cast<std::size_t>(ColourCount(Format)), count - swatches.FirstInUse);
  return swatches;
}

TSwatches GreySwatches(TTileFormat Format) {
  TSwatches swatches;
  swatches.Colours = GreyPalette(Format);
  swatches.InUse = swatches.Colours.size();
  return swatches;
}

std::optional<uint64_t> SubPaletteOffset(const TSwatches& Swatches, std::size_t Index, TTileFormat Format) {
  const auto colours = static_cast<std::size_t>(ColourCount(Format));
  if (colours >= SwatchPageColours) return std::nullopt;
  // Rounds down to the group's start: with 16 colours, swatch 37 gives 32.
  return Swatches.PageOffset + PaletteBytesPerColour * (Index - Index % colours);
}
