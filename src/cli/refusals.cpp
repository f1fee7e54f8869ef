/*
 * Turns the refusals and warnings that packing, patching, drawing and importing report into the
 * words a command shows. The functions switch on the kind of refusal and fill in the names and
 * numbers the outcome carries; they print nothing and decide nothing. Longer texts are built from
 * shorter ones: a refused import may use the text of a refused replacement, which may use the
 * layout text, and pack uses the layout text too. Rewording a shared helper therefore changes what
 * several commands say.
 */
#include "cli/refusals.h"

#include <QStringList>

#include "codec/ucompressor.h"

// All values go into one arg() call, as strings, here and in the texts below. Chained calls would
// search the text again after each insertion, and a file name that contains "%2" would then
// swallow the next value.
QString FileTooLongText(uint16_t Index, const QString& FileName, const TReplacementFile& File) {
  return QStringLiteral("archive %1: \"%2\" is %3 bytes long, %4 bytes more than can be inserted (%5)")
      .arg(ArchiveNumberText(Index), FileName, QString::number(File.Length), QString::number(File.Excess()),
           QString::number(MaxUnpackedSize));
}

// Words a layout problem without naming an archive, so that callers can put the number in front or
// add the growing archives behind.
QString LayoutRefusalText(const TRepackProblem& Problem) {
  switch (Problem.Refusal) {
    case TRepackRefusal::DataTooLong:
      // The problem carries only the excess, so the full length is the limit plus the excess: with
      // an excess of 10, the text says limit + 10 bytes, 10 more than it holds.
      return QStringLiteral("%1 bytes do not fit in an archive, %2 bytes more than it holds (%3)")
          .arg(QString::number(MaxArchiveDataLength + Problem.Excess), QString::number(Problem.Excess),
               QString::number(MaxArchiveDataLength));
    // These three share one text here; RepackProblemText words the first two by themselves before
    // it would get this far.
    case TRepackRefusal::NoSuchArchive:
    case TRepackRefusal::RepeatedArchive:
    case TRepackRefusal::NotContiguous:
      return QStringLiteral("the archives do not follow one another as the directory says, so they cannot be moved");
    case TRepackRefusal::PastImageEnd:
      return QStringLiteral("the archives would end %1 bytes beyond the end of the ROM image")
          .arg(QString::number(Problem.Excess));
    case TRepackRefusal::PastOffsetRange:
      return QStringLiteral("the archives would end %1 bytes beyond the last offset the directory can hold")
          .arg(QString::number(Problem.Excess));
  }
  // Reached only by a value outside the enumeration. As the switch has no default, a compiler can
  // warn when a new refusal has no text yet.
  return {};
}

// Needs a refused outcome: front() on an empty list of problems is undefined. Whatever is not
// StreamTooLong is read as a layout problem, through its Repack member.
QString ReplacementRefusalText(uint16_t Index, const QString& FileName, const TChangeOutcome& Outcome) {
  // A replacement is a change set of one: it has one problem.
  const TPackProblem& problem = Outcome.Problems.front();
  QString reason = problem.Kind == TPackProblemKind::StreamTooLong
                       ? QStringLiteral("the compressed stream of \"%1\" would be %2 bytes long, more than a stream can be (%3)")
                             .arg(FileName, QString::number(problem.Length), QString::number(MaxStreamLength))
                       : LayoutRefusalText(problem.Repack);
  if (Outcome.SmallestFits()) {
    // The excess is negative when the stream fits, so it is negated: -12 reads "12 bytes to
    // spare". The dereference relies on SmallestFits() being true only when SmallestExcess has a
    // value.
    reason += QStringLiteral("; --smallest would fit it with %1 bytes to spare")
                  .arg(QString::number(-*Outcome.SmallestExcess));
  } else if (Outcome.SmallestExcess) {
    // Here the value is the number of bytes still missing. With no value at all, neither ending is
    // added and the reason stands alone.
    reason += QStringLiteral("; the smallest stream still misses by %1 bytes").arg(QString::number(*Outcome.SmallestExcess));
  }
  return QStringLiteral("archive %1: %2").arg(ArchiveNumberText(Index), reason);
}

namespace {

// The archives that grow: what a final end past a limit is owed to.
QString GrownArchives(const std::vector<TPackChange>& Changes) {
  // Gives, for archives 3 and 7, " (growing: 003, 007)" with its leading space, or an empty string
  // when none grows, so the caller can append it unconditionally.
  QStringList grown;
  for (const uint16_t index : GrowingArchives(Changes)) grown << ArchiveNumberText(index);
  return grown.isEmpty() ? QString() : QStringLiteral(" (growing: %1)").arg(grown.join(QStringLiteral(", ")));
}

// The variant for a set of changes: where one archive is at fault it is named, and where the end
// of the whole layout is at fault the growing archives are listed, since no single one need be the
// cause.
QString RepackProblemText(const TRepackProblem& Problem, const std::vector<TPackChange>& Changes) {
  const QString number = ArchiveNumberText(Problem.Index);
  switch (Problem.Refusal) {
    case TRepackRefusal::DataTooLong:
      return QStringLiteral("archive %1: %2 bytes more than an archive holds (%3)")
          .arg(number, QString::number(Problem.Excess), QString::number(MaxArchiveDataLength));
    case TRepackRefusal::NoSuchArchive: return QStringLiteral("archive %1 is not in the table").arg(number);
    case TRepackRefusal::RepeatedArchive: return QStringLiteral("archive %1 is changed twice").arg(number);
    case TRepackRefusal::NotContiguous: return LayoutRefusalText(Problem);
    case TRepackRefusal::PastImageEnd:
    case TRepackRefusal::PastOffsetRange: return LayoutRefusalText(Problem) + GrownArchives(Changes);
  }
  return {};
}

}  // namespace

// Path and OtherPath change their meaning with the kind: two files in a conflict, a folder or
// manifest and its ROM in others, and for UnreadableFolder OtherPath is the reason shown after the
// colon. Changes is used for layout problems only.
QString PackProblemText(const TPackProblem& Problem, const std::vector<TPackChange>& Changes) {
  const QString number = ArchiveNumberText(Problem.Index);
  switch (Problem.Kind) {
    case TPackProblemKind::NoFolder: return QStringLiteral("\"%1\" is not a folder").arg(Problem.Path);
    case TPackProblemKind::Conflict:
      return QStringLiteral("archive %1: \"%2\" and \"%3\" both differ from the archive; put back only one of them")
          .arg(number, Problem.Path, Problem.OtherPath);
    // Worded like FileTooLongText, but the limit quoted is MaxPackFileLength, not MaxUnpackedSize.
    case TPackProblemKind::FileTooLong:
      return QStringLiteral("archive %1: \"%2\" is %3 bytes long, %4 bytes more than can be inserted (%5)")
          .arg(number, Problem.Path, QString::number(Problem.Length),
               QString::number(Problem.Excess()), QString::number(MaxPackFileLength));
    case TPackProblemKind::Unreadable:
      return QStringLiteral("archive %1: Unable to open file \"%2\"").arg(number, Problem.Path);
    case TPackProblemKind::StreamTooLong:
      return QStringLiteral("archive %1: the compressed stream of \"%2\" would be longer than %3 bytes")
          .arg(number, Problem.Path, QString::number(MaxStreamLength));
    case TPackProblemKind::Layout: return RepackProblemText(Problem.Repack, Changes);
    case TPackProblemKind::RawUnpackedCopy:
      return QStringLiteral("archive %1 is stored as it is: put back its archive file, not its unpacked copy").arg(number);
    case TPackProblemKind::NoFileOfRom:
      return QStringLiteral("no file in %1 belongs to %2").arg(Problem.Path, Problem.OtherPath);
    case TPackProblemKind::DamagedManifest:
      return QStringLiteral("\"%1\" cannot be read as the manifest of %2: delete it, or extract the ROM again")
          .arg(Problem.Path, Problem.OtherPath);
    case TPackProblemKind::SymbolicLink:
      return QStringLiteral("%1 is a symbolic link: put the file itself there").arg(Problem.Path);
    case TPackProblemKind::NotRegular: return QStringLiteral("%1 is not a regular file").arg(Problem.Path);
    case TPackProblemKind::UnreadableFolder:
      return QStringLiteral("Unable to read folder \"%1\": %2").arg(Problem.Path, Problem.OtherPath);
  }
  return {};
}

QString PackWarningText(const TPackWarning& Warning) {
  switch (Warning.Kind) {
    case TPackWarningKind::NoManifest:
      return QStringLiteral("%1 has no manifest: every file was compared with %2").arg(Warning.Path, Warning.OtherPath);
    // %1 appears twice and stands for OtherPath, the ROM; Path is the extracted folder, as in the
    // case above. Swapping the arguments would still compile and blame the folder.
    case TPackWarningKind::RomChanged:
      return QStringLiteral("%1 changed since %2 was extracted: every file was compared with %1")
          .arg(Warning.OtherPath, Warning.Path);
    case TPackWarningKind::RawUnpackedCopyIgnored:
      return QStringLiteral("archive %1 is stored as it is: its unpacked copy was ignored")
          .arg(ArchiveNumberText(Warning.Index));
  }
  return {};
}

namespace {

// Eight digits with leading zeros, in upper case: 0x1A2B gives 00001A2B, so two CRCs in one
// message line up digit by digit.
QString CrcText(uint32_t Crc) { return QStringLiteral("%1").arg(Crc, 8, 16, QLatin1Char('0')).toUpper(); }

}  // namespace

// Which fields of Outcome are read depends on the refusal: the damage, the two CRCs, or the sizes.
// A patch that was applied gives an empty string.
QString ApplyRefusalText(const QString& RomPath, const QString& PatchPath, const TApplyOutcome& Outcome) {
  switch (Outcome.Refusal) {
    case TApplyRefusal::Damaged:
      return QStringLiteral("\"%1\" cannot be applied: %2").arg(PatchPath, DamageText(Outcome.Damage));
    case TApplyRefusal::WrongSource:
      return QStringLiteral("%1 was made for an image with CRC-32 %2; %3 has CRC-32 %4")
          .arg(PatchPath, CrcText(Outcome.PatchSourceCrc), RomPath, CrcText(Outcome.ImageCrc));
    case TApplyRefusal::TargetLengthDiffers:
      return QStringLiteral("\"%1\" makes an image of %2 bytes, and \"%3\" is %4 bytes long: the image keeps its length")
          .arg(PatchPath, QString::number(Outcome.TargetSize), RomPath, QString::number(Outcome.ImageSize));
    case TApplyRefusal::PastEnd:
      return QStringLiteral("\"%1\" writes past the end of \"%2\" (%3 bytes): the image keeps its length")
          .arg(PatchPath, RomPath, QString::number(Outcome.ImageSize));
    case TApplyRefusal::None: break;
  }
  return {};
}

// Limit has two meanings: for TooLargeForIps it is how far an IPS patch reaches, for ShrinksForIps
// the length of the ROM. A patch that was made gives an empty string.
QString PatchRefusalText(const QString& Path, const TPatchOutcome& Outcome) {
  switch (Outcome.Refusal) {
    case TPatchRefusal::UnknownExtension:
      return QStringLiteral("\"%1\": a patch file name ends in .bps or .ips").arg(Path);
    case TPatchRefusal::TooLargeForIps:
      return QStringLiteral("\"%1\": the image is %2 bytes long, and an IPS patch reaches only %3 bytes; make a .bps patch")
          .arg(Path, QString::number(Outcome.Size), QString::number(Outcome.Limit));
    case TPatchRefusal::ShrinksForIps:
      return QStringLiteral("\"%1\": the image is %2 bytes long, shorter than the %3 bytes of the ROM, and an IPS patch cannot shorten it")
          .arg(Path, QString::number(Outcome.Size), QString::number(Outcome.Limit));
    case TPatchRefusal::VerificationFailed:
      return QStringLiteral("\"%1\": the patch made did not give the image back when applied").arg(Path);
    case TPatchRefusal::None: break;
  }
  return {};
}

// Tells an empty archive from an offset that leaves nothing: with 64 bytes and offset 64 the
// second text is used, as a smaller offset could still help.
QString NothingToDrawText(uint16_t Index, std::size_t ByteCount, uint64_t Offset) {
  const QString number = ArchiveNumberText(Index);
  return ByteCount == 0 ? QStringLiteral("archive %1 is empty: there is nothing to draw").arg(number)
                        : QStringLiteral("archive %1 shows %2 bytes: offset %3 leaves nothing to draw")
                              .arg(number, QString::number(ByteCount), QString::number(Offset));
}

QString PaletteTooShortText(const TTileViewSettings& Settings, std::size_t Colours, std::size_t Needed) {
  return QStringLiteral("the palette holds %1 colours from offset %2; %3 bpp needs %4")
      .arg(QString::number(Colours), QString::number(Settings.Palette.Offset),
           QString::number(BitsPerPixel(Settings.Format)), QString::number(Needed));
}

// To be called only for a refused view: anything other than NothingToDraw, even a view that was
// drawn, is worded as a palette that is too short.
QString RenderRefusalText(uint16_t Index, const TTileViewSettings& Settings, const TTileView& View) {
  return View.Refusal == TTileViewRefusal::NothingToDraw ? NothingToDrawText(Index, View.ByteCount, Settings.Offset)
                                                         : PaletteTooShortText(Settings, View.PaletteColours, View.ColoursNeeded);
}

namespace {

QString PixelText(const TPicturePixel& Pixel) {
  return QStringLiteral("pixel (%1, %2)").arg(QString::number(Pixel.X), QString::number(Pixel.Y));
}

// Gives the count with its noun, so that one offending pixel reads "1 pixel so" and three read "3
// pixels so".
QString Pixels(std::size_t Count) {
  return Count == 1 ? QStringLiteral("1 pixel") : QStringLiteral("%1 pixels").arg(QString::number(Count));
}

// What a row of the picture is made of.
QString RowUnit(TTileArrangement Arrangement) {
  return Arrangement == TTileArrangement::Blocks16x16 ? QStringLiteral("16x16 blocks") : QStringLiteral("tiles");
}

}  // namespace

QString ImportRefusalText(uint16_t Index, const QString& FileName, const TPicture& Picture,
                          const TTileViewSettings& Settings, const TImportOutcome& Outcome) {
  const QString number = ArchiveNumberText(Index);
  const TPicturePixel& pixel = Outcome.Pixel;
  // Made before the switch for the cases that quote it, and also when the refusal concerns no
  // pixel; there the text is simply not used. Picture.Indexed chooses how the value is written.
  const QString value = PixelValueText(Picture.Indexed, pixel.Value);
  switch (Outcome.Refusal) {
    case TImportRefusal::NothingToDraw: return NothingToDrawText(Index, Outcome.ByteCount, Settings.Offset);
    case TImportRefusal::PaletteTooShort:
      return PaletteTooShortText(Settings, Outcome.PaletteColours, Outcome.ColoursNeeded);
    case TImportRefusal::WrongSize:
      return QStringLiteral("\"%1\" is %2 x %3 pixels; %4 tiles a row at zoom %5 need a picture %6 pixels wide and "
                            "a multiple of %7 pixels high")
          .arg(FileName, QString::number(Picture.Width), QString::number(Picture.Height),
               QString::number(Settings.Columns), QString::number(Settings.Zoom), QString::number(Outcome.ExpectedWidth),
               QString::number(Outcome.CellSide));
    // The rows of the picture are its height divided by CellSide, which must not be zero: 128
    // pixels at a side of 16 are 8 rows. They are set against the rows the archive fills from the
    // offset on.
    case TImportRefusal::TooManyTiles:
      return QStringLiteral("\"%1\" holds %2 rows of %3; archive %4 has %5 tiles from offset %6, %7 rows of %8 "
                            "(--grow adds the others)")
          .arg(FileName, QString::number(Picture.Height / Outcome.CellSide), RowUnit(Settings.Arrangement), number,
               QString::number(Outcome.Tiles), QString::number(Settings.Offset), QString::number(Outcome.TileRows),
               QString::number(Settings.Columns));
    case TImportRefusal::IndexTooLarge:
      return QStringLiteral("\"%1\": %2 has index %3, and %4 bpp has %5 colours (%6 so)")
          .arg(FileName, PixelText(pixel), value, QString::number(BitsPerPixel(Settings.Format)),
               QString::number(ColourCount(Settings.Format)), Pixels(pixel.Count));
    case TImportRefusal::NotInPalette:
      return QStringLiteral("\"%1\": %2 has the colour %3, which is not in the palette (%4 so; alpha must be 255, "
                            "or 0 for colour 0)")
          .arg(FileName, PixelText(pixel), value, Pixels(pixel.Count));
    // A tile pixel is drawn as a square of Zoom x Zoom picture pixels, so the zoom is given for
    // both sides of the block, and the pixel named is where that block starts.
    case TImportRefusal::TwoColours:
      return QStringLiteral("\"%1\": the %2 x %2 block from %3 holds more than one colour")
          .arg(FileName, QString::number(Settings.Zoom), PixelText(pixel));
    case TImportRefusal::BeyondTheTiles:
      return QStringLiteral("\"%1\": %2 is %3, not 0, where archive %4 has no bytes (%5 so; --grow adds them)")
          .arg(FileName, PixelText(pixel), value, number, Pixels(pixel.Count));
    case TImportRefusal::TooLong:
      return QStringLiteral("archive %1: the picture needs %2 bytes, more than it can show (%3)")
          .arg(number, QString::number(Outcome.DataLength), QString::number(Outcome.Limit));
    // The picture itself was accepted, but the archive could not take its data: the nested outcome
    // is worded as for any replacement, with the picture as the file.
    case TImportRefusal::NotReplaced: return ReplacementRefusalText(Index, FileName, Outcome.Replacement);
    case TImportRefusal::None: break;
  }
  return {};
}
