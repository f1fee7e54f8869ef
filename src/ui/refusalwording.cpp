/*
 * Turns the outcomes of refused changes, packs, patches and picture imports into sentences for the
 * user. Most functions switch on a refusal or kind and read the fields that go with it; none
 * changes its input. Limits on the archives' layout are worded by LayoutRefusalText, which a
 * single replacement uses directly and a folder pack reaches through LayoutProblemText, where
 * archives are named. A refusal without a sentence gives an empty string, so a caller has to
 * settle it before asking for text.
 */
#include "ui/refusalwording.h"

#include <QStringList>

#include "codec/ucompressor.h"
#include "document/archivelisting.h"
#include "system/filenaming.h"

QString LayoutRefusalText(const TRepackProblem& Problem) {
  switch (Problem.Refusal) {
    case TRepackRefusal::DataTooLong:
      // Excess counts the bytes over the limit, so the full length is the limit plus it: were the
      // limit 1000 and Excess 20, the sentence would give 1020, 1000 and 20.
      return QStringLiteral("%1 bytes do not fit in an archive: it holds at most %2 bytes, %3 bytes fewer.")
          .arg(QString::number(MaxArchiveDataLength + Problem.Excess), QString::number(MaxArchiveDataLength), QString::number(Problem.Excess));
    // These three share one sentence that names no archive; LayoutProblemText words the first two
    // itself, with the archive's number, and comes here only for the third.
    case TRepackRefusal::NoSuchArchive:
    case TRepackRefusal::RepeatedArchive:
    case TRepackRefusal::NotContiguous:
      return QStringLiteral("The archives of this ROM image do not follow one another as its directory "
                            "says, so they cannot be moved.");
    case TRepackRefusal::PastImageEnd:
      return QStringLiteral("The archives would end %1 bytes beyond the end of the ROM image.")
          .arg(QString::number(Problem.Excess));
    case TRepackRefusal::PastOffsetRange:
      return QStringLiteral("The archives would end %1 bytes beyond the last offset the directory can hold.")
          .arg(QString::number(Problem.Excess));
  }
  return {};
}


QString SmallestQuestion(const TChangeOutcome& Outcome, bool OneFile) {
  const QString excess = QString::number(Outcome.Excess);
  // SmallestExcess is zero or negative when the smallest streams fit, so its sign is turned to
  // give the spare bytes: an Excess of 40 and a SmallestExcess of -12 read as 40 over and 12 to
  // spare.
  const QString spare = QString::number(-Outcome.SmallestExcess.value_or(0));
  return OneFile ? QStringLiteral("The compressed file does not fit by %1 bytes. A tighter compression fits with %2 "
                                  "bytes to spare. Use it?")
                       .arg(excess, spare)
                 : QStringLiteral("The compressed files do not fit by %1 bytes. Tighter compression fits them with %2 "
                                  "bytes to spare. Use it?")
                       .arg(excess, spare);
}

// Needs an outcome with at least one problem, since front() of an empty list is undefined.
// PutFileInPlace and ReplaceFromImage run UseSmallestIfAsked before this, so smallest streams that
// fit have been offered by then, and an excess still known here is worded as a miss.
QString ReplacementRefusalText(const TChangeOutcome& Outcome, const QString& FileName) {
  // A replacement is a change set of one: it has one problem.
  const TPackProblem& problem = Outcome.Problems.front();
  QString refusal = problem.Kind == TPackProblemKind::StreamTooLong
                        ? QStringLiteral("The compressed stream of \"%1\" would be longer than %2 bytes.")
                              .arg(NamePart(FileName), QString::number(MaxStreamLength))
                        : LayoutRefusalText(problem.Repack);
  if (Outcome.SmallestExcess) {
    refusal += QStringLiteral(" A tighter compression does not fit either: it misses by %1 bytes.")
                   .arg(QString::number(*Outcome.SmallestExcess));
  }
  return refusal;
}

namespace {

// The archives that grow: what an end past a limit is owed to.
QString GrowingText(const std::vector<TPackChange>& Changes) {
  QStringList grown;
  for (const uint16_t index : GrowingArchives(Changes)) grown << ArchiveNumberText(index);
  // The leading space lets this follow a finished sentence; when nothing grows, the whole addition
  // vanishes.
  return grown.isEmpty() ? QString() : QStringLiteral(" Growing: %1.").arg(grown.join(QStringLiteral(", ")));
}

// The wording for a pack, where several archives may change at once and the user has to know which
// one is meant. An end past a limit comes from all the changes together, so the growing archives
// are listed there in place of a single number.
QString LayoutProblemText(const TRepackProblem& Problem, const std::vector<TPackChange>& Changes) {
  switch (Problem.Refusal) {
    case TRepackRefusal::DataTooLong:
      return QStringLiteral("Archive %1: %2 bytes more than an archive holds (%3 bytes).")
          .arg(ArchiveNumberText(Problem.Index), QString::number(Problem.Excess), QString::number(MaxArchiveDataLength));
    case TRepackRefusal::NoSuchArchive:
      return QStringLiteral("Archive %1 is not in the table.").arg(ArchiveNumberText(Problem.Index));
    case TRepackRefusal::RepeatedArchive:
      return QStringLiteral("Archive %1 is changed twice.").arg(ArchiveNumberText(Problem.Index));
    case TRepackRefusal::NotContiguous: return LayoutRefusalText(Problem);
    case TRepackRefusal::PastImageEnd:
    case TRepackRefusal::PastOffsetRange: return LayoutRefusalText(Problem) + GrowingText(Changes);
  }
  return {};
}

// Pads to eight hexadecimal digits, so that two checksums can be compared digit by digit: 0x1A2B
// gives 00001A2B.
QString CrcText(uint32_t Crc) { return QStringLiteral("%1").arg(Crc, 8, 16, QLatin1Char('0')).toUpper(); }

}  // namespace

// Path and OtherPath change their meaning with Kind, so each case picks how to show them: NamePart
// shortens a file's path, while a folder's is given whole. Changes matter to the Layout case
// alone.
QString PackProblemText(const TPackProblem& Problem, const std::vector<TPackChange>& Changes) {
  const QString number = ArchiveNumberText(Problem.Index);
  switch (Problem.Kind) {
    case TPackProblemKind::NoFolder: return QStringLiteral("\"%1\" is not a folder.").arg(Problem.Path);
    case TPackProblemKind::Conflict:
      // All the texts go in with one arg call, which fills the places in a single pass: a file
      // name that itself holds "%1" or "%2" stays as it is, where chained calls would replace
      // inside it.
      return QStringLiteral("Archive %1: \"%2\" and \"%3\" both differ from the archive; put back only one of them.")
          .arg(number, NamePart(Problem.Path), NamePart(Problem.OtherPath));
    case TPackProblemKind::FileTooLong:
      return QStringLiteral("Archive %1: the file \"%2\" is %3 bytes long; at most %4 bytes can be inserted, %5 bytes fewer.")
          .arg(number, NamePart(Problem.Path), QString::number(Problem.Length), QString::number(MaxPackFileLength),
               QString::number(Problem.Excess()));
    case TPackProblemKind::Unreadable:
      return QStringLiteral("Archive %1: Unable to open file \"%2\".").arg(number, NamePart(Problem.Path));
    case TPackProblemKind::StreamTooLong:
      return QStringLiteral("Archive %1: the compressed stream of \"%2\" would be longer than %3 bytes.")
          .arg(number, NamePart(Problem.Path), QString::number(MaxStreamLength));
    case TPackProblemKind::Layout: return LayoutProblemText(Problem.Repack, Changes);
    case TPackProblemKind::RawUnpackedCopy:
      return QStringLiteral("Archive %1 is stored as it is: put back its archive file, not its unpacked copy.").arg(number);
    case TPackProblemKind::NoFileOfRom:
      return QStringLiteral("No file in %1 belongs to %2.").arg(Problem.Path, NamePart(Problem.OtherPath));
    case TPackProblemKind::DamagedManifest:
      return QStringLiteral("\"%1\" cannot be read as the manifest of %2: delete it, or extract the ROM again.")
          .arg(NamePart(Problem.Path), NamePart(Problem.OtherPath));
    case TPackProblemKind::SymbolicLink:
      return QStringLiteral("Archive %1: \"%2\" is a symbolic link: put the file itself there.")
          .arg(number, NamePart(Problem.Path));
    case TPackProblemKind::NotRegular:
      return QStringLiteral("Archive %1: \"%2\" is not a regular file.").arg(number, NamePart(Problem.Path));
    case TPackProblemKind::UnreadableFolder:
      // OtherPath holds the reason here, not a path, so it goes in whole.
      return QStringLiteral("Unable to read folder \"%1\": %2.").arg(Problem.Path, Problem.OtherPath);
  }
  return {};
}

QString PackWarningText(const TPackWarning& Warning) {
  switch (Warning.Kind) {
    case TPackWarningKind::NoManifest:
      return QStringLiteral("%1 has no manifest: every file was compared with %2.")
          .arg(Warning.Path, NamePart(Warning.OtherPath));
    case TPackWarningKind::RomChanged:
      // The arguments are swapped against NoManifest: OtherPath comes first, as the file that
      // changed, and Path fills both places of %2's counterpart only once.
      return QStringLiteral("%1 changed since %2 was extracted: every file was compared with %1.")
          .arg(NamePart(Warning.OtherPath), Warning.Path);
    case TPackWarningKind::RawUnpackedCopyIgnored:
      return QStringLiteral("Archive %1 is stored as it is: its unpacked copy was ignored.")
          .arg(ArchiveNumberText(Warning.Index));
  }
  return {};
}

// Size is the image's length now, while the meaning of Limit depends on the refusal: how far an
// IPS patch reaches for TooLargeForIps, the length at opening for ShrinksForIps.
QString PatchRefusalText(const QString& Name, const TPatchOutcome& Outcome) {
  switch (Outcome.Refusal) {
    case TPatchRefusal::UnknownExtension:
      return QStringLiteral("The patch file \"%1\" must end in .bps or .ips.").arg(Name);
    case TPatchRefusal::TooLargeForIps:
      return QStringLiteral("The ROM image is %1 bytes long; an IPS patch reaches only %2 bytes. Choose a .bps patch.")
          .arg(QString::number(Outcome.Size), QString::number(Outcome.Limit));
    case TPatchRefusal::ShrinksForIps:
      return QStringLiteral("The ROM image is %1 bytes long, shorter than the %2 bytes it was opened with; an IPS "
                            "patch cannot shorten it. Choose a .bps patch.")
          .arg(QString::number(Outcome.Size), QString::number(Outcome.Limit));
    // VerificationFailed gives an empty string just as None does, so empty text must not be taken
    // for success.
    case TPatchRefusal::VerificationFailed:
    case TPatchRefusal::None: break;
  }
  return {};
}

QString ApplyRefusalText(const QString& Name, const TApplyOutcome& Outcome) {
  switch (Outcome.Refusal) {
    case TApplyRefusal::Damaged:
      return QStringLiteral("\"%1\" cannot be applied: %2.").arg(Name, DamageText(Outcome.Damage));
    case TApplyRefusal::WrongSource:
      return QStringLiteral("The patch \"%1\" was made for an image with CRC-32 %2; the ROM image has CRC-32 %3.")
          .arg(Name, CrcText(Outcome.PatchSourceCrc), CrcText(Outcome.ImageCrc));
    case TApplyRefusal::TargetLengthDiffers:
      return QStringLiteral("The patch \"%1\" makes an image of %2 bytes; the ROM image is %3 bytes long and keeps "
                            "its length.")
          .arg(Name, QString::number(Outcome.TargetSize), QString::number(Outcome.ImageSize));
    case TApplyRefusal::PastEnd:
      return QStringLiteral("The patch \"%1\" writes past the end of the ROM image (%2 bytes), which keeps its length.")
          .arg(Name, QString::number(Outcome.ImageSize));
    case TApplyRefusal::None: break;
  }
  return {};
}

namespace {

QString PixelText(const TPicturePixel& Pixel) {
  return QStringLiteral("Pixel (%1, %2) of the picture").arg(QString::number(Pixel.X), QString::number(Pixel.Y));
}

// Count includes the pixel the sentence has just named: 1 says that it stands alone, 5 gives " 5
// pixels are so." The leading space parts it from the sentence before.
QString HowMany(std::size_t Count) {
  return Count == 1 ? QStringLiteral(" It is the only one.")
                    : QStringLiteral(" %1 pixels are so.").arg(QString::number(Count));
}

}  // namespace

// Settings are those the picture was read with: ReplaceFromImage may have set their Zoom to
// MinZoom, so the viewer's own zoom comes separately as ShownZoom. The pixel's value and the bits
// per pixel are made into text once, for the cases that share them.
QString ImportRefusalText(const TPicture& Picture, const TTileViewSettings& Settings, int ShownZoom,
                          const TImportOutcome& Outcome) {
  const TPicturePixel& pixel = Outcome.Pixel;
  const QString value = PixelValueText(Picture.Indexed, pixel.Value);
  const QString bpp = QString::number(BitsPerPixel(Settings.Format));
  switch (Outcome.Refusal) {
    case TImportRefusal::NothingToDraw:
      return Outcome.ByteCount == 0
                 ? QStringLiteral("The archive is empty: there is nothing to draw.")
                 : QStringLiteral("The archive shows %1 bytes: start offset %2 leaves nothing to draw.")
                       .arg(QString::number(Outcome.ByteCount), QString::number(Settings.Offset));
    case TImportRefusal::PaletteTooShort:
      return QStringLiteral("The palette holds %1 colours from offset %2; %3 bpp needs %4.")
          .arg(QString::number(Outcome.PaletteColours), QString::number(Settings.Palette.Offset), bpp,
               QString::number(Outcome.ColoursNeeded));
    case TImportRefusal::WrongSize: {
      // When the width already matches, it is the height that is wrong, so one width is enough; at
      // MinZoom there is no second width to offer. Otherwise, were TileSide 8, 16 columns at zoom
      // 3 would read "128 pixels wide (or 384 at zoom 3x)".
      const int unzoomed = Settings.Columns * TileSide;
      // A width that fits neither zoom: both are named.
      const QString widths = Picture.Width == Outcome.ExpectedWidth || ShownZoom == MinZoom
                                 ? QStringLiteral("%1 pixels wide").arg(QString::number(Outcome.ExpectedWidth))
                                 : QStringLiteral("%1 pixels wide (or %2 at zoom %3x)")
                                       .arg(QString::number(unzoomed), QString::number(unzoomed * ShownZoom),
                                            QString::number(ShownZoom));
      return QStringLiteral("The picture is %1 x %2 pixels; %3 tiles a row need it %4 and a multiple of %5 pixels "
                            "high.")
          .arg(QString::number(Picture.Width), QString::number(Picture.Height), QString::number(Settings.Columns),
               widths, QString::number(Outcome.CellSide));
    }
    case TImportRefusal::TooManyTiles:
      // The height divided by CellSide gives the picture's rows: 96 pixels with a CellSide of 16
      // make 6. CellSide must not be 0 for this refusal.
      return QStringLiteral("The picture holds %1 rows of %2; the archive has %3 tiles from offset %4, %5 rows of %6.")
          .arg(QString::number(Picture.Height / Outcome.CellSide),
               Settings.Arrangement == TTileArrangement::Blocks16x16 ? QStringLiteral("16x16 blocks") : QStringLiteral("tiles"),
               QString::number(Outcome.Tiles), QString::number(Settings.Offset), QString::number(Outcome.TileRows),
               QString::number(Settings.Columns));
    case TImportRefusal::IndexTooLarge:
      return QStringLiteral("%1 has index %2; %3 bpp has %4 colours.%5")
          .arg(PixelText(pixel), value, bpp, QString::number(ColourCount(Settings.Format)), HowMany(pixel.Count));
    case TImportRefusal::NotInPalette:
      return QStringLiteral("%1 has the colour %2, which is not in the palette (or not opaque).%3")
          .arg(PixelText(pixel), value, HowMany(pixel.Count));
    case TImportRefusal::TwoColours:
      // The zoom fills both places of %1: at zoom 3, one pixel of a tile covers a 3 x 3 block,
      // which has to be of one colour to be read back as one pixel.
      return QStringLiteral("The %1 x %1 block from pixel (%2, %3) of the picture holds more than one colour.")
          .arg(QString::number(Settings.Zoom), QString::number(pixel.X), QString::number(pixel.Y));
    case TImportRefusal::BeyondTheTiles:
      return QStringLiteral("%1 is %2, not 0, where the archive has no bytes.%3")
          .arg(PixelText(pixel), value, HowMany(pixel.Count));
    case TImportRefusal::TooLong:
      return QStringLiteral("The picture needs %1 bytes; the archive can show at most %2.")
          .arg(QString::number(Outcome.DataLength), QString::number(Outcome.Limit));
    // ReplaceFromImage handles NotReplaced before it would come here, through
    // ReplacementRefusalText, so it has no sentence.
    case TImportRefusal::NotReplaced:
    case TImportRefusal::None: break;
  }
  return {};
}
