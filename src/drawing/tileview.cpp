/*
 * Draws an archive's bytes as a zoomed picture with its palette, and reads palette files from
 * disk. RenderTileView fetches the bytes, settles the palette, then decodes and zooms, stopping at
 * the first step that cannot go on. Refusals are recorded in the returned view, while an overlong
 * palette file is reported by an exception.
 */
#include "drawing/tileview.h"

#include <cstring>

#include "drawing/shownbytes.h"
#include "system/filestore.h"
#include "system/operationerror.h"

TIndexedPixels ZoomPixels(const TIndexedPixels& Pixels, int Zoom) {
  if (Zoom == 1) return Pixels;
  TIndexedPixels zoomed;
  zoomed.Width = Pixels.Width * Zoom;
  zoomed.Height = Pixels.Height * Zoom;
  const auto zoom = static_cast<std::size_t>(Zoom);
  const auto width = static_cast<std::size_t>(zoomed.Width);
  zoomed.Pixels.resize(width * static_cast<std::size_t>(zoomed.Height));
  for (int y = 0; y < Pixels.Height; ++y) {
    // Source row y starts at output row y * zoom. That row is widened once, then copied to the
    // zoom - 1 rows below it: at zoom 3, source row 2 fills rows 6 to 8.
    uint8_t* first = &zoomed.Pixels[static_cast<std::size_t>(y) * zoom * width];
    const uint8_t* source = &Pixels.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Pixels.Width)];
    for (int x = 0; x < Pixels.Width; ++x) std::memset(first + static_cast<std::size_t>(x) * zoom, source[x], zoom);
    for (std::size_t copy = 1; copy < zoom; ++copy) std::memcpy(first + copy * width, first, width);
  }
  return zoomed;
}

std::optional<TPalette> ChosenPalette(const TRomImage& Rom, const TTileViewSettings& Settings, TTileView& View) {
  const TPaletteChoice& choice = Settings.Palette;
  // Grey is computed, so it ignores the palette offset and cannot be refused.
  if (choice.Source == TPaletteSource::Grey) return GreyPalette(Settings.Format);
  const auto needed = static_cast<std::size_t>(ColourCount(Settings.Format));
  // The palette archive shows its own bytes: Stored is the drawn archive's switch alone.
  const std::vector<uint8_t> archiveBytes =
      choice.Source == TPaletteSource::Archive ? ShownBytes(Rom, choice.Archive, false) : std::vector<uint8_t>();
  // Binds to whichever vector applies without copying the file's bytes; archiveBytes is a named
  // local so that the reference stays valid.
  const std::vector<uint8_t>& paletteBytes = choice.Source == TPaletteSource::Archive ? archiveBytes : choice.FileBytes;
  std::optional<TPalette> read = PaletteFromBytes(paletteBytes, choice.Offset, needed);
  // View is written only on failure; on success the caller stores the returned palette itself.
  if (!read) {
    View.Refusal = TTileViewRefusal::PaletteTooShort;
    View.PaletteColours = ColoursFrom(paletteBytes, choice.Offset);
    View.ColoursNeeded = needed;
  }
  return read;
}

TTileView RenderTileView(const TRomImage& Rom, uint16_t Index, const TTileViewSettings& Settings) {
  TTileView view;
  const std::vector<uint8_t> bytes = ShownBytes(Rom, Index, Settings.Stored);
  view.ByteCount = bytes.size();
  // Tested before the palette, so NothingToDraw wins when both would be refused. It also ensures
  // that DecodeTiles gets an offset below the size.
  if (Settings.Offset >= bytes.size()) {
    view.Refusal = TTileViewRefusal::NothingToDraw;
    return view;
  }
  std::optional<TPalette> palette = ChosenPalette(Rom, Settings, view);
  // ChosenPalette has already put the reason and the colour counts into view.
  if (!palette) return view;
  view.Palette = std::move(*palette);
  view.Picture = ZoomPixels(DecodeTiles(bytes, Settings.Format, Settings.Columns, Settings.Offset, Settings.Arrangement), Settings.Zoom);
  return view;
}

std::vector<uint8_t> ReadPaletteFile(const QString& Path) {
  int64_t length = 0;
  std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(Path, MaxPaletteFileLength, length);
  // An empty result is reported as a file over the limit, using the length that ReadWholeFile was
  // given to fill in.
  if (!bytes) {
    throw TOperationError(QStringLiteral("Unable to open file \"%1\": it is %2 bytes long, more than a palette file can be (%3 bytes).")
                              .arg(Path, QString::number(length), QString::number(MaxPaletteFileLength)));
  }
  return std::move(*bytes);
}
