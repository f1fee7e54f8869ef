#include "ui/archiveviewer.h"

#include <QFontDatabase>
#include <QPixmap>
#include <QScrollBar>
#include <QTextDocument>
#include <QScreen>

#include "document/archivelisting.h"
#include "system/filenaming.h"
#include "drawing/hexdump.h"
#include "drawing/shownbytes.h"
#include "ui/filefilters.h"

namespace {

// The formats in the order the format box lists them, with their captions.
struct TFormatItem {
  TTileFormat Format;
  const char* Caption;
};
constexpr TFormatItem FormatItems[] = {
    {TTileFormat::Bpp1, "1 bpp"},
    {TTileFormat::Planar2, "2 bpp planar"},
    {TTileFormat::Planar4, "4 bpp planar"},
    {TTileFormat::Planar8, "8 bpp planar"},
    {TTileFormat::Linear8, "8 bpp linear"},
};

// The palette box's items, in the order of TPaletteSource.
constexpr const char* PaletteItems[] = {"Grey", "Archive", "File"};

// The characters of one line of the hex view.
constexpr int HexLineCharacters = 8 + 3 * HexBytesPerLine - 1 + 2 + HexBytesPerLine;

// Wide enough for a line of the hex view beside its scroll bar.
int HexViewWidth(const QPlainTextEdit& Hex) {
  const int text = Hex.fontMetrics().horizontalAdvance(QString(HexLineCharacters, QLatin1Char('0')));
  const int margins = 2 * static_cast<int>(Hex.document()->documentMargin()) + 2 * Hex.frameWidth();
  return text + margins + Hex.verticalScrollBar()->sizeHint().width() + 4;
}
constexpr int InitialPictureHeight = 160;
constexpr int InitialHeight = 640;
constexpr int GapBesideMain = 8;

const QString OffsetForms = QStringLiteral("decimal, or hexadecimal after 0x");

void SetUpOffsetField(QLabel& Label, const QString& Caption, QLineEdit& Field) {
  Label.setText(Caption);
  Label.setBuddy(&Field);
  Field.setText(QStringLiteral("0"));
  Field.setToolTip(OffsetForms);
}

// The offset a field holds; nothing, with Problem telling why, when it is not a number.
std::optional<uint64_t> OffsetIn(const QLineEdit& Field, const QString& What, QString& Problem) {
  const std::optional<uint64_t> offset = ParseByteOffset(Field.text().trimmed());
  if (!offset) Problem = QStringLiteral("%1 \"%2\" is not a number (%3).").arg(What, Field.text(), OffsetForms);
  return offset;
}

}  // namespace

TArchiveViewer::TArchiveViewer(const TRomImage& Rom, const QString& RomFileName, IUserDialogs& Dialogs,
                               TRunCommand RunCommand, QWidget* Parent)
    : QWidget(Parent, Qt::Window),
      FRom(Rom),
      FRomFileName(RomFileName),
      FDialogs(Dialogs),
      FRunCommand(std::move(RunCommand)) {
  FFormatLabel.setText(QStringLiteral("&Format:"));
  FFormatLabel.setBuddy(&FFormat);
  for (const TFormatItem& item : FormatItems) FFormat.addItem(QString::fromLatin1(item.Caption));
  FFormat.setCurrentIndex(static_cast<int>(DefaultTileFormat));
  FColumns.setRange(MinTileColumns, MaxTileColumns);
  FColumns.setValue(DefaultTileColumns);
  FColumns.setPrefix(QStringLiteral("Tiles a row: "));
  FZoom.setRange(MinZoom, MaxZoom);
  FZoom.setPrefix(QStringLiteral("Zoom: "));
  FZoom.setSuffix(QStringLiteral("x"));
  SetUpOffsetField(FOffsetLabel, QStringLiteral("&Start offset:"), FOffset);
  FStored.setText(QStringLiteral("S&tored bytes"));
  FStored.setToolTip(QStringLiteral("Show the stored bytes also of an archive that looks compressed"));

  FPaletteLabel.setText(QStringLiteral("&Palette:"));
  FPaletteLabel.setBuddy(&FPalette);
  for (const char* item : PaletteItems) FPalette.addItem(QString::fromLatin1(item));
  FPaletteArchive.setPrefix(QStringLiteral("Archive "));
  FPaletteArchive.setRange(0, 0);
  SetUpOffsetField(FPaletteOffsetLabel, QStringLiteral("&Colours at:"), FPaletteOffset);
  FPaletteFileButton.setText(QStringLiteral("F&ile..."));
  FSave.setText(QStringLiteral("Save &Image..."));

  FHex.setReadOnly(true);
  FHex.setLineWrapMode(QPlainTextEdit::NoWrap);
  FHex.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FHex.setMinimumWidth(HexViewWidth(FHex));
  FPicture.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FPictureArea.setWidget(&FPicture);
  FPictureArea.setWidgetResizable(false);
  FPictureArea.setMinimumHeight(InitialPictureHeight);
  FSplitter.addWidget(&FHex);
  FSplitter.addWidget(&FPictureArea);
  FSplitter.setOrientation(Qt::Vertical);
  FSplitter.setChildrenCollapsible(false);

  // Settings above, the hex view over the tiles below: narrow enough to
  // stand beside the main window.
  FLayout.addWidget(&FFormatLabel, 0, 0);
  FLayout.addWidget(&FFormat, 0, 1);
  FLayout.addWidget(&FColumns, 0, 2);
  FLayout.addWidget(&FZoom, 0, 3);
  FLayout.addWidget(&FOffsetLabel, 1, 0);
  FLayout.addWidget(&FOffset, 1, 1);
  FLayout.addWidget(&FStored, 1, 2);
  FLayout.addWidget(&FSave, 1, 3);
  FLayout.addWidget(&FPaletteLabel, 2, 0);
  FLayout.addWidget(&FPalette, 2, 1);
  FLayout.addWidget(&FPaletteArchive, 2, 2);
  FLayout.addWidget(&FPaletteFileButton, 2, 3);
  FLayout.addWidget(&FPaletteOffsetLabel, 3, 0);
  FLayout.addWidget(&FPaletteOffset, 3, 1);
  FLayout.addWidget(&FPaletteFileLabel, 3, 2, 1, 2);
  FLayout.addWidget(&FSplitter, 4, 0, 1, 4);
  FLayout.addWidget(&FStatus, 5, 0, 1, 4);
  FLayout.setRowStretch(4, 1);
  setLayout(&FLayout);
  resize(sizeHint().width(), InitialHeight);

  const auto tiles = [this] { FRunCommand([this] { RedrawTiles(); }); };
  connect(&FFormat, &QComboBox::currentIndexChanged, this, tiles);
  connect(&FColumns, &QSpinBox::valueChanged, this, tiles);
  connect(&FZoom, &QSpinBox::valueChanged, this, tiles);
  connect(&FOffset, &QLineEdit::textChanged, this, tiles);
  connect(&FPalette, &QComboBox::currentIndexChanged, this, tiles);
  connect(&FPaletteArchive, &QSpinBox::valueChanged, this, tiles);
  connect(&FPaletteOffset, &QLineEdit::textChanged, this, tiles);
  connect(&FStored, &QCheckBox::toggled, this, [this] { FRunCommand([this] { RedrawBytes(); }); });
  connect(&FPaletteFileButton, &QPushButton::clicked, this, &TArchiveViewer::PaletteFileClick);
  connect(&FSave, &QPushButton::clicked, this, &TArchiveViewer::SaveImageClick);
  ShowArchive(-1);
}

// The scroll area deletes the widget it holds; the picture is a member.
TArchiveViewer::~TArchiveViewer() { FPictureArea.takeWidget(); }

void TArchiveViewer::PlaceBeside(const QWidget& Main) {
  const QRect main = Main.frameGeometry();
  QRect frame = frameGeometry();
  frame.moveTopLeft(QPoint(main.right() + 1 + GapBesideMain, main.top()));
  // On a small screen it moves left until it fits, over the main window if need be.
  if (const QScreen* screen = Main.screen()) {
    const QRect room = screen->availableGeometry();
    if (frame.right() > room.right()) frame.moveRight(room.right());
    if (frame.bottom() > room.bottom()) frame.moveBottom(room.bottom());
    if (frame.left() < room.left()) frame.moveLeft(room.left());
    if (frame.top() < room.top()) frame.moveTop(room.top());
  }
  move(frame.topLeft());
}

QString TArchiveViewer::HexText() const { return FHex.toPlainText(); }

int TArchiveViewer::HexCursorPosition() const { return FHex.textCursor().position(); }

void TArchiveViewer::ShowArchiveAt(int Index, std::size_t Offset) {
  {
    // The bytes redraw once, below.
    const QSignalBlocker blocker(FStored);
    FStored.setChecked(false);
  }
  ShowArchive(Index);
  const auto position = static_cast<int>(HexTextPosition(Offset));
  if (FArchive < 0 || position >= FHex.document()->characterCount()) return;
  // The cursor before the byte's digits, the digits selected.
  QTextCursor cursor(FHex.document());
  cursor.setPosition(position);
  cursor.setPosition(position + 2, QTextCursor::KeepAnchor);
  FHex.setTextCursor(cursor);
  FHex.ensureCursorVisible();
}

QString TArchiveViewer::StatusText() const { return FStatus.text(); }

void TArchiveViewer::ShowArchive(int Index) {
  const auto count = static_cast<int>(FRom.Archives().size());
  FArchive = Index >= 0 && Index < count ? Index : -1;
  {
    // The range changes without a redraw of its own: the one below follows.
    const QSignalBlocker blocker(FPaletteArchive);
    FPaletteArchive.setRange(0, std::max(count - 1, 0));
  }
  Redraw();
}

void TArchiveViewer::Redraw() {
  // A hidden viewer draws when it is shown again.
  if (!isVisible()) return;
  UpdateTitle();
  FRunCommand([this] { RedrawBytes(); });
}

void TArchiveViewer::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  Redraw();
}

void TArchiveViewer::UpdateTitle() {
  if (FArchive < 0) {
    setWindowTitle(QStringLiteral("View: no row selected"));
    return;
  }
  const QStringList texts = ArchiveRowTexts(FArchive, FRom.Archives()[static_cast<std::size_t>(FArchive)]);
  setWindowTitle(QStringLiteral("Archive %1 at %2").arg(texts[0], texts[1]));
}

void TArchiveViewer::RedrawBytes() {
  if (FArchive < 0) {
    FHex.clear();
    ShowProblem(QStringLiteral("No row selected."));
    return;
  }
  FHex.setPlainText(HexDumpText(ShownBytes(FRom, static_cast<uint16_t>(FArchive), FStored.isChecked())));
  RedrawTiles();
}

bool TArchiveViewer::ReadSettings(TTileViewSettings& Settings, QString& Problem) const {
  Settings.Format = FormatItems[FFormat.currentIndex()].Format;
  Settings.Columns = FColumns.value();
  Settings.Zoom = FZoom.value();
  Settings.Stored = FStored.isChecked();
  const std::optional<uint64_t> offset = OffsetIn(FOffset, QStringLiteral("The start offset"), Problem);
  if (!offset) return false;
  Settings.Offset = *offset;

  TPaletteChoice& palette = Settings.Palette;
  palette.Source = static_cast<TPaletteSource>(FPalette.currentIndex());
  if (palette.Source == TPaletteSource::Grey) return true;
  const std::optional<uint64_t> paletteOffset = OffsetIn(FPaletteOffset, QStringLiteral("The palette's offset"), Problem);
  if (!paletteOffset) return false;
  palette.Offset = *paletteOffset;
  palette.Archive = static_cast<uint16_t>(FPaletteArchive.value());
  if (palette.Source == TPaletteSource::File) {
    if (FPaletteFileName.isEmpty()) {
      Problem = QStringLiteral("Choose the palette file with File....");
      return false;
    }
    palette.FileBytes = FPaletteFile;
  }
  return true;
}

void TArchiveViewer::RedrawTiles() {
  const TPaletteSource source = static_cast<TPaletteSource>(FPalette.currentIndex());
  FPaletteArchive.setEnabled(source == TPaletteSource::Archive);
  FPaletteFileButton.setEnabled(source == TPaletteSource::File);
  FPaletteOffset.setEnabled(source != TPaletteSource::Grey);
  FPaletteFileLabel.setText(source == TPaletteSource::File && !FPaletteFileName.isEmpty()
                                ? QStringLiteral("Palette file: %1").arg(FPaletteFileName)
                                : QString());
  if (FArchive < 0) return ShowProblem(QStringLiteral("No row selected."));

  TTileViewSettings settings;
  QString problem;
  if (!ReadSettings(settings, problem)) return ShowProblem(problem);
  const auto index = static_cast<uint16_t>(FArchive);
  const TTileView view = RenderTileView(FRom, index, settings);
  switch (view.Refusal) {
    case TTileViewRefusal::NothingToDraw:
      return ShowProblem(view.ByteCount == 0
                             ? QStringLiteral("The archive is empty: there is nothing to draw.")
                             : QStringLiteral("The archive shows %1 bytes: start offset %2 leaves nothing to draw.")
                                   .arg(QString::number(view.ByteCount), QString::number(settings.Offset)));
    case TTileViewRefusal::PaletteTooShort:
      return ShowProblem(QStringLiteral("The palette holds %1 colours from offset %2; %3 needs %4.")
                             .arg(QString::number(view.PaletteColours), QString::number(settings.Palette.Offset),
                                  FFormat.currentText(), QString::number(view.ColoursNeeded)));
    case TTileViewRefusal::None: break;
  }
  FImage = view.Image;
  FPicture.setPixmap(QPixmap::fromImage(FImage));
  FPicture.resize(FImage.size());
  const std::size_t tiles = TileCount(view.ByteCount, settings.Format, settings.Offset);
  FStatus.setText(QStringLiteral("%1 bytes, %2 tiles; the picture is %3 x %4 pixels.")
                      .arg(QString::number(view.ByteCount), QString::number(tiles), QString::number(FImage.width()),
                           QString::number(FImage.height())));
  FSave.setEnabled(true);
}

void TArchiveViewer::ShowProblem(const QString& Text) {
  FImage = QImage();
  FPicture.clear();
  FPicture.resize(0, 0);
  FStatus.setText(Text);
  FSave.setEnabled(false);
}

void TArchiveViewer::PaletteFileClick() {
  if (!FDialogs.ExecuteOpen(FOpenFileName)) return;
  FRunCommand([this] {
    FPaletteFile = ReadPaletteFile(FOpenFileName);
    FPaletteFileName = FOpenFileName;
  });
  FRunCommand([this] { RedrawTiles(); });
}

void TArchiveViewer::SaveImageClick() {
  if (FImage.isNull() || FArchive < 0) return;
  FSaveFileName = NamePart(ReplaceExtension(FRomFileName, QString::asprintf(".%.4d.png", FArchive)));
  if (!FDialogs.ExecuteSave(FSaveFileName, ImageFileFilters)) return;
  FRunCommand([this] { WritePngFile(FSaveFileName, FImage); });
}
