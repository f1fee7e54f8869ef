/*
 * Shows one archive of a ROM as a hex dump and as tiles, and keeps controls, picture and stored
 * settings in step. A changed tile or palette control runs RedrawTiles through FRunCommand;
 * another archive or the stored bytes box runs RedrawBytes, which renews the hex text and then
 * calls RedrawTiles. That leaves its result in FDrawn, FView, FImage and FTiles, and hovering,
 * clicking and saving work from these, not from the controls. RememberSettings stores the controls
 * per archive and per ROM, and RestoreSettings brings them back before another archive is drawn.
 */
#include "ui/archiveviewer.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>

#include "document/archivelisting.h"
#include "drawing/hexdump.h"
#include "drawing/pngfile.h"
#include "drawing/qtgui/tileimage.h"
#include "drawing/shownbytes.h"
#include "system/filenaming.h"
#include "system/operationerror.h"
#include "ui/appsettings.h"
#include "ui/filefilters.h"
#include "ui/fixedfont.h"
#include "ui/windowplacement.h"

namespace {

// The formats in the order the format box lists them, with their captions.
struct TFormatItem {
  TTileFormat Format;
  const char* Caption;
};
// The format box is filled from this table, so its current index is an index into the table. The
// settings store a format's name and not its index, so a changed order here does not change what
// they mean.
constexpr TFormatItem FormatItems[] = {
    {TTileFormat::Bpp1, "1 bpp"},
    {TTileFormat::Planar2, "2 bpp planar"},
    {TTileFormat::Planar3, "3 bpp planar"},
    {TTileFormat::Planar4, "4 bpp planar"},
    {TTileFormat::Planar8, "8 bpp planar"},
    {TTileFormat::Linear8, "8 bpp linear"},
};

// A format that is not in the table gives item 0, so the result is a valid index for the box.
int FormatItemOf(TTileFormat Format) {
  for (std::size_t i = 0; i < std::size(FormatItems); ++i)
    if (FormatItems[i].Format == Format) return static_cast<int>(i);
  return 0;
}

// The arrangement box's items, in the order of TTileArrangement.
constexpr const char* ArrangementItems[] = {"8x8 tiles", "16x16 blocks"};

// The palette box's items, in the order of TPaletteSource; their names in the settings.
constexpr const char* PaletteItems[] = {"Grey", "Archive", "File"};

// The characters of one line of the hex view.
constexpr int HexLineCharacters = 8 + 3 * HexBytesPerLine - 1 + 2 + HexBytesPerLine;

// Wide enough for a line of the hex view beside its scroll bar.
int HexViewWidth(const QPlainTextEdit& Hex) {
  // A run of zeros measures the line correctly only in a fixed pitch font, and the font must
  // already be set on Hex.
  const int text = Hex.fontMetrics().horizontalAdvance(QString(HexLineCharacters, QLatin1Char('0')));
  const int margins = 2 * static_cast<int>(Hex.document()->documentMargin()) + 2 * Hex.frameWidth();
  return text + margins + Hex.verticalScrollBar()->sizeHint().width() + 4;
}
constexpr int InitialPictureHeight = 160;
constexpr int InitialHexHeight = 200;
constexpr int InitialPictureAreaHeight = 320;
constexpr int InitialSwatchHeight = 72;  // four rows of swatches: 64 colours
constexpr int InitialWidth = 700;  // the status line and the tile under the mouse side by side
constexpr int InitialHeight = 720;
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
  // One arg call puts in all three texts in a single pass, so a "%3" typed into the field is shown
  // as typed and not replaced.
  if (!offset) Problem = QStringLiteral("%1 \"%2\" is not a number (%3).").arg(What, Field.text(), OffsetForms);
  return offset;
}

// 0x04A0: uppercase, at least four digits.
QString OffsetText(uint64_t Offset) {
  // 0x12345 keeps its five digits, since the padding never cuts. The prefix is added after
  // toUpper, so its x stays lowercase.
  return QStringLiteral("0x") + QString::number(Offset, 16).toUpper().rightJustified(4, u'0');
}

// The keys of one view's settings in its group.
namespace key {
// These texts stand in the users' settings files: values stored under a key's former text are not
// found once it is changed.
const QString Format = QStringLiteral("format");
const QString Arrangement = QStringLiteral("arrangement");
const QString Columns = QStringLiteral("columns");
const QString Offset = QStringLiteral("offset");
const QString Zoom = QStringLiteral("zoom");
const QString Palette = QStringLiteral("palette");
const QString PaletteArchive = QStringLiteral("paletteArchive");
const QString PaletteOffset = QStringLiteral("paletteOffset");
const QString PaletteFile = QStringLiteral("paletteFile");
const QString Grid = QStringLiteral("grid");
const QString BlockGrid = QStringLiteral("blockGrid");
}  // namespace key

// The group of what an archive never seen takes: the ROM's last format and palette.
const QString LastUsedGroup = QStringLiteral("last");

}  // namespace

// Gives the controls their texts, ranges and starting values, lays them out, and connects their
// signals last, so that the starting values neither redraw nor store anything.
TArchiveViewer::TArchiveViewer(const TRomImage& Rom, const QString& RomFileName, IUserDialogs& Dialogs,
                               TRunCommand RunCommand, TRefuseChange RefuseChange, TReplaceFromImage ReplaceFromImage,
                               QWidget* Parent)
    : QWidget(Parent, Qt::Window),
      FRom(Rom),
      FRomFileName(RomFileName),
      FDialogs(Dialogs),
      FRunCommand(std::move(RunCommand)),
      FRefuseChange(std::move(RefuseChange)),
      FReplaceFromImageStep(std::move(ReplaceFromImage)),
      FSettings(OpenAppSettings()) {
  FFormatLabel.setText(QStringLiteral("&Format:"));
  FFormatLabel.setBuddy(&FFormat);
  for (const TFormatItem& item : FormatItems) FFormat.addItem(QString::fromLatin1(item.Caption));
  FFormat.setCurrentIndex(FormatItemOf(DefaultTileFormat));
  for (const char* item : ArrangementItems) FArrangement.addItem(QString::fromLatin1(item));
  FArrangement.setToolTip(QStringLiteral("16x16 blocks: four tiles in a row make a block, top left, top right, bottom left, bottom right"));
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
  // A placeholder: ShowArchive sets the range from the number of archives.
  FPaletteArchive.setRange(0, 0);
  SetUpOffsetField(FPaletteOffsetLabel, QStringLiteral("&Colours at:"), FPaletteOffset);
  FPaletteFileButton.setText(QStringLiteral("F&ile..."));
  FSave.setText(QStringLiteral("Save &Image..."));
  FReplaceFromImage.setText(QStringLiteral("&Replace from Image..."));
  FReplaceFromImage.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  FReplaceFromImage.setToolTip(QStringLiteral("Put an edited picture of these tiles back in place of the archive (Ctrl+I)"));

  FGridAction.setText(QStringLiteral("Grid"));
  FGridAction.setToolTip(QStringLiteral("Tile boundaries (G)"));
  FGridAction.setShortcut(QKeySequence(Qt::Key_G));
  FBlockGridAction.setText(QStringLiteral("16x16 grid"));
  FBlockGridAction.setToolTip(QStringLiteral("16x16 block boundaries (B)"));
  FBlockGridAction.setShortcut(QKeySequence(Qt::Key_B));
  for (QAction* grid : {&FGridAction, &FBlockGridAction}) {
    grid->setCheckable(true);
    // An action's shortcut works only while the action belongs to a widget; added to the window, G
    // and B work wherever the focus is in it, unless the focused widget takes the key itself.
    addAction(grid);
  }
  FGridButton.setDefaultAction(&FGridAction);
  FBlockGridButton.setDefaultAction(&FBlockGridAction);
  FTransparent.setText(QStringLiteral("Colour &0 transparent"));
  FTransparent.setToolTip(QStringLiteral("On the screen only: not in a saved or copied picture"));

  // On many keyboards plus is Shift and the equals key, so Ctrl with that key zooms in without
  // Shift.
  FZoomIn.setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  FZoomOut.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
  FZoomReset.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  for (QAction* zoom : {&FZoomIn, &FZoomOut, &FZoomReset}) addAction(zoom);
  // Ctrl+C copies the picture where it has the focus; the hex view copies its text.
  FCopy.setText(QStringLiteral("Copy Picture"));
  FCopy.setShortcut(QKeySequence::Copy);
  FCopy.setShortcutContext(Qt::WidgetShortcut);
  FPicture.addAction(&FCopy);

  FHex.setReadOnly(true);
  // Selection by keyboard gives the read-only text a cursor that the arrow keys move; the frame
  // around a tile in the picture follows that cursor.
  FHex.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  FHex.setLineWrapMode(QPlainTextEdit::NoWrap);
  FHex.setFont(FixedPitchFont());
  // HexViewWidth measures with the view's font, so this has to come after setFont.
  FHex.setMinimumWidth(HexViewWidth(FHex));
  FPictureArea.setWidget(&FPicture);
  // The picture keeps the size its zoom gives it and the area scrolls; the swatches below are
  // fitted to their area instead.
  FPictureArea.setWidgetResizable(false);
  FPictureArea.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FPictureArea.setMinimumHeight(InitialPictureHeight);
  // The wheel beside the picture reaches the viewport and not the picture, so eventFilter handles
  // it there.
  FPictureArea.viewport()->installEventFilter(this);
  FSplitter.addWidget(&FHex);
  FSplitter.addWidget(&FPictureArea);
  FSwatchArea.setWidget(&FSwatches);
  FSwatchArea.setWidgetResizable(true);
  FSwatchArea.setFrameShape(QFrame::NoFrame);
  FSplitter.addWidget(&FSwatchArea);
  FSplitter.setOrientation(Qt::Vertical);
  FSplitter.setChildrenCollapsible(false);
  // The tiles get the most room; the swatches what they need.
  FSplitter.setStretchFactor(0, 1);
  // The splitter's indexes follow the addWidget calls above: 0 is the hex view, 1 the picture, 2
  // the swatches. The sizes below use the same order.
  FSplitter.setStretchFactor(1, 2);
  FSplitter.setStretchFactor(2, 0);
  FSplitter.setSizes({InitialHexHeight, InitialPictureAreaHeight, InitialSwatchHeight});

  // Settings above, the hex view over the tiles and the swatches below:
  // narrow enough to stand beside the main window.
  FLayout.addWidget(&FFormatLabel, 0, 0);
  FLayout.addWidget(&FFormat, 0, 1);
  FLayout.addWidget(&FArrangement, 0, 2);
  FLayout.addWidget(&FColumns, 0, 3);
  FLayout.addWidget(&FOffsetLabel, 1, 0);
  FLayout.addWidget(&FOffset, 1, 1);
  FLayout.addWidget(&FStored, 1, 2);
  FLayout.addWidget(&FZoom, 1, 3);
  FLayout.addWidget(&FPaletteLabel, 2, 0);
  FLayout.addWidget(&FPalette, 2, 1);
  FLayout.addWidget(&FPaletteArchive, 2, 2);
  FLayout.addWidget(&FPaletteFileButton, 2, 3);
  FLayout.addWidget(&FPaletteOffsetLabel, 3, 0);
  FLayout.addWidget(&FPaletteOffset, 3, 1);
  FLayout.addWidget(&FPaletteSource, 3, 2, 1, 2);
  FViewRow.addWidget(&FGridButton);
  FViewRow.addWidget(&FBlockGridButton);
  FViewRow.addWidget(&FTransparent);
  FViewRow.addStretch(1);
  FViewRow.addWidget(&FSave);
  FViewRow.addWidget(&FReplaceFromImage);
  FLayout.addLayout(&FViewRow, 4, 0, 1, 4);
  FLayout.addWidget(&FSplitter, 5, 0, 1, 4);
  // Long texts are cut, never widen the window.
  for (QLabel* text : {&FStatus, &FCursor, &FPaletteSource}) text->setMinimumWidth(1);
  FStatusRow.addWidget(&FStatus);
  FStatusRow.addWidget(&FCursor, 1);
  FLayout.addLayout(&FStatusRow, 6, 0, 1, 4);
  // Only the splitter's row takes up the height that a taller window adds.
  FLayout.setRowStretch(5, 1);
  setLayout(&FLayout);
  resize(std::max(sizeHint().width(), InitialWidth), InitialHeight);

  // These settings change how the bytes are drawn and not the bytes, so the hex view keeps its
  // text, cursor and scroll position.
  const auto tiles = [this] { FRunCommand([this] { RedrawTiles(); }); };
  // A notice about a palette file that could not be read stays in the status line through changes
  // of the tile settings; a change of the palette ends it.
  const auto palette = [this] {
    FPaletteNotice.clear();
    FRunCommand([this] { RedrawTiles(); });
  };
  connect(&FFormat, &QComboBox::currentIndexChanged, this, tiles);
  connect(&FArrangement, &QComboBox::currentIndexChanged, this, tiles);
  connect(&FColumns, &QSpinBox::valueChanged, this, tiles);
  connect(&FZoom, &QSpinBox::valueChanged, this, tiles);
  connect(&FOffset, &QLineEdit::textChanged, this, tiles);
  connect(&FPalette, &QComboBox::currentIndexChanged, this, palette);
  connect(&FPaletteArchive, &QSpinBox::valueChanged, this, palette);
  connect(&FPaletteOffset, &QLineEdit::textChanged, this, palette);
  // This box changes the bytes themselves, so the hex view has to be renewed as well as the tiles.
  connect(&FStored, &QCheckBox::toggled, this, [this] { FRunCommand([this] { RedrawBytes(); }); });
  connect(&FPaletteFileButton, &QPushButton::clicked, this, &TArchiveViewer::PaletteFileClick);
  connect(&FSave, &QPushButton::clicked, this, &TArchiveViewer::SaveImageClick);
  connect(&FReplaceFromImage, &QPushButton::clicked, this, &TArchiveViewer::ReplaceFromImageClick);
  // The picture draws its grid itself, so nothing is rendered again. The settings are stored here
  // because RedrawTiles, which stores them for the other controls, does not run.
  connect(&FGridAction, &QAction::toggled, this, [this](bool On) {
    FPicture.SetGrid(On);
    RememberSettings();
  });
  connect(&FBlockGridAction, &QAction::toggled, this, [this](bool On) {
    FPicture.SetBlockGrid(On);
    RememberSettings();
  });
  // This goes to the picture alone and is not among the settings that RememberSettings stores.
  connect(&FTransparent, &QCheckBox::toggled, &FPicture, &TTilePicture::SetTransparentZero);
  connect(&FZoomIn, &QAction::triggered, this, [this] { ChangeZoom(FZoom.value() + 1); });
  connect(&FZoomOut, &QAction::triggered, this, [this] { ChangeZoom(FZoom.value() - 1); });
  connect(&FZoomReset, &QAction::triggered, this, [this] { ChangeZoom(MinZoom); });
  connect(&FPicture, &TTilePicture::ZoomStepped, this, [this](int Steps) { ChangeZoom(FZoom.value() + Steps); });
  connect(&FCopy, &QAction::triggered, this, &TArchiveViewer::CopyImage);
  connect(&FPicture, &TTilePicture::Hovered, this, &TArchiveViewer::HoverTile);
  connect(&FPicture, &TTilePicture::Left, &FCursor, &QLabel::clear);
  connect(&FPicture, &TTilePicture::Clicked, this, &TArchiveViewer::ClickTile);
  // Moves made by ClickTile and ShowArchiveAt arrive here as well as the user's own. RedrawBytes
  // blocks the signal while it sets a new text, so that does not count as a move.
  connect(&FHex, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    FHexCursorMoved = true;
    HighlightHexTile();
  });
  connect(&FSwatches, &TSwatchView::Clicked, this, &TArchiveViewer::SwatchClicked);
  // No archive is chosen yet, and the window is still hidden: the first drawing comes with
  // showEvent.
  ShowArchive(-1);
}

// A scroll area deletes the widget it holds; the picture and the swatches are members.
TArchiveViewer::~TArchiveViewer() {
  // The scroll area's viewport outlives the scroll area's own part while the
  // members go: it must not reach the filter then.
  FPictureArea.viewport()->removeEventFilter(this);
  FPictureArea.takeWidget();
  FSwatchArea.takeWidget();
}

void TArchiveViewer::PlaceBeside(const QWidget& Main) {
  const QScreen* screen = Main.screen();
  // Without a screen the room is a square of 1048576 pixels a side from the main window's corner,
  // in effect no limit to the right and below.
  const QRect room = screen ? screen->availableGeometry() : QRect(Main.frameGeometry().topLeft(), QSize(1 << 20, 1 << 20));
  move(PlacedBeside(Main.frameGeometry(), frameGeometry(), room, GapBesideMain).topLeft());
}

QString TArchiveViewer::HexText() const { return FHex.toPlainText(); }

int TArchiveViewer::HexCursorPosition() const { return FHex.textCursor().position(); }

// Shows an archive and selects the digits of the byte at Offset in the hex view. The stored bytes
// box is cleared first, so Offset counts in the bytes that are shown without it.
void TArchiveViewer::ShowArchiveAt(int Index, std::size_t Offset) {
  {
    // The bytes redraw once, below.
    const QSignalBlocker blocker(FStored);
    FStored.setChecked(false);
  }
  ShowArchive(Index);
  const auto position = static_cast<int>(HexTextPosition(Offset));
  // With no such archive, or a position behind the end of the text, the hex view's cursor stays
  // where it is.
  if (FArchive < 0 || position >= FHex.document()->characterCount()) return;
  // The cursor before the byte's digits, the digits selected.
  QTextCursor cursor(FHex.document());
  cursor.setPosition(position);
  // A byte is two digits; KeepAnchor leaves the anchor before the first, so both are selected.
  cursor.setPosition(position + 2, QTextCursor::KeepAnchor);
  FHex.setTextCursor(cursor);
  FHex.ensureCursorVisible();
}

QString TArchiveViewer::StatusText() const { return FStatus.text(); }

QString TArchiveViewer::CursorText() const { return FCursor.text(); }

QString TArchiveViewer::PaletteSourceText() const { return FPaletteSource.text(); }

// The selected bytes as a half-open range: bytes 4 to 7 give (4, 8). There is no range without a
// selection, or when one of its ends is at no byte.
std::optional<std::pair<std::size_t, std::size_t>> TArchiveViewer::SelectedBytes() const {
  const QTextCursor cursor = FHex.textCursor();
  if (!cursor.hasSelection()) return std::nullopt;
  const auto start = static_cast<std::size_t>(cursor.selectionStart());
  const auto end = static_cast<std::size_t>(cursor.selectionEnd());
  const std::optional<std::size_t> first = ByteAtHexTextPosition(start, FByteCount);
  // selectionEnd is the position behind the last selected character, so the character before it
  // decides. A selection holds at least one character, so end - 1 cannot wrap.
  const std::optional<std::size_t> last = ByteAtHexTextPosition(end - 1, FByteCount);
  if (!first || !last) return std::nullopt;
  return std::pair(*first, *last + 1);
}

void TArchiveViewer::ShowArchive(int Index) {
  const auto count = static_cast<int>(FRom.Archives().size());
  // An index outside the directory becomes -1, the mark for no archive that the other methods test
  // with FArchive < 0.
  const int archive = Index >= 0 && Index < count ? Index : -1;
  {
    // The range changes without a redraw of its own: the one below follows.
    const QSignalBlocker blocker(FPaletteArchive);
    // This has to come before RestoreSettings: the box limits a restored archive number to the
    // range it has at that moment. Without archives the range is 0 to 0.
    FPaletteArchive.setRange(0, std::max(count - 1, 0));
  }
  // Only a change to another archive reads the settings; showing the same one again, after an edit
  // for example, keeps the controls as they are.
  if (archive != FArchive && archive >= 0) RestoreSettings(archive);
  FArchive = archive;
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
  // Qt marks the widget visible before it sends this event, so Redraw gets past its test and
  // catches up on what was left undrawn while hidden.
  Redraw();
}

// Ctrl and the wheel beside the picture zoom too; without Ctrl the area scrolls.
bool TArchiveViewer::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FPictureArea.viewport() && Event->type() == QEvent::Wheel) {
    const auto* wheel = static_cast<QWheelEvent*>(Event);
    if (wheel->modifiers() & Qt::ControlModifier && wheel->angleDelta().y() != 0) {
      // One event is one step, whatever the size of its delta.
      ChangeZoom(FZoom.value() + (wheel->angleDelta().y() > 0 ? 1 : -1));
      // The event ends here, so the area does not scroll while it zooms.
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

void TArchiveViewer::UpdateTitle() {
  if (FArchive < 0) {
    setWindowTitle(QStringLiteral("View: no row selected"));
    return;
  }
  const QStringList texts = ArchiveRowTexts(FArchive, FRom.Archives()[static_cast<std::size_t>(FArchive)]);
  setWindowTitle(QStringLiteral("Archive %1 at %2").arg(texts[0], texts[1]));
}

// At a limit the value stays the same, the box sends no valueChanged, and nothing is redrawn.
void TArchiveViewer::ChangeZoom(int Zoom) { FZoom.setValue(std::clamp(Zoom, MinZoom, MaxZoom)); }

// The largest whole zoom at which a row of tiles fits the pane: 16 tiles of 8 pixels are 128 wide,
// so a pane of 700 gives 700 / 128 = 5, if the limits allow it. A row too wide even for MinZoom
// still gets MinZoom.
int TArchiveViewer::FittingZoom() const {
  const int tilesWidth = FColumns.value() * TileSide;
  return std::clamp(FPictureArea.viewport()->width() / tilesWidth, MinZoom, MaxZoom);
}

void TArchiveViewer::RedrawBytes() {
  if (FArchive < 0) {
    FByteCount = 0;
    FHex.clear();
    ShowProblem(QStringLiteral("No row selected."));
    return;
  }
  if (FFitZoom) {
    // RestoreSettings only asks for the fitting zoom, since it also runs while the window is
    // hidden and the pane may not have its width yet. The flag is cleared so that later redraws
    // keep the zoom the user sets.
    FFitZoom = false;
    // Without the blocker the new value would start a RedrawTiles of its own, before the one at
    // the end.
    const QSignalBlocker blocker(FZoom);
    FZoom.setValue(FittingZoom());
  }
  const std::vector<uint8_t> bytes = ShownBytes(FRom, static_cast<uint16_t>(FArchive), FStored.isChecked());
  // The length as shown, which may differ from the stored length. ClickTile, SelectedBytes and
  // HighlightHexTile use it as the limit of the bytes in the hex text.
  FByteCount = bytes.size();
  {
    // A new text puts the cursor at its start: no tile is framed until the cursor moves.
    const QSignalBlocker blocker(FHex);
    FHex.setPlainText(HexDumpText(bytes));
  }
  // This has to come before RedrawTiles, which ends in HighlightHexTile and would otherwise frame
  // a tile for the cursor's new place at the start.
  FHexCursorMoved = false;
  RedrawTiles();
}

// Collects the controls into Settings. On false, Problem holds the sentence for the status line
// and Settings is filled only in part, so it must not be drawn with.
bool TArchiveViewer::ReadSettings(TTileViewSettings& Settings, QString& Problem) const {
  Settings.Format = FormatItems[FFormat.currentIndex()].Format;
  Settings.Arrangement = static_cast<TTileArrangement>(FArrangement.currentIndex());
  Settings.Columns = FColumns.value();
  Settings.Zoom = FZoom.value();
  Settings.Stored = FStored.isChecked();
  // The box accepts odd numbers for either arrangement, so 15 tiles a row with 16x16 blocks is
  // caught here and not by its range.
  if (!ColumnsFitArrangement(Settings.Columns, Settings.Arrangement)) {
    Problem = QStringLiteral("16x16 blocks need an even number of tiles a row, not %1.").arg(Settings.Columns);
    return false;
  }
  const std::optional<uint64_t> offset = OffsetIn(FOffset, QStringLiteral("The start offset"), Problem);
  if (!offset) return false;
  Settings.Offset = *offset;

  TPaletteChoice& palette = Settings.Palette;
  palette.Source = static_cast<TPaletteSource>(FPalette.currentIndex());
  // Grey takes nothing from the fields below, so a palette offset that is not a number does not
  // keep the tiles from being drawn.
  if (palette.Source == TPaletteSource::Grey) return true;
  const std::optional<uint64_t> paletteOffset = OffsetIn(FPaletteOffset, QStringLiteral("The palette's offset"), Problem);
  if (!paletteOffset) return false;
  palette.Offset = *paletteOffset;
  palette.Archive = static_cast<uint16_t>(FPaletteArchive.value());
  if (palette.Source == TPaletteSource::File) {
    // The source can be set to File before a file is chosen; the tiles wait for one.
    if (FPaletteFileName.isEmpty()) {
      Problem = QStringLiteral("Choose the palette file with File....");
      return false;
    }
    palette.FileBytes = FPaletteFile;
  }
  return true;
}

// Draws the tiles from the controls. Each way out before the picture is made goes through
// ShowProblem, so no picture from earlier settings stays beside a message about the new ones.
void TArchiveViewer::RedrawTiles() {
  const TPaletteSource source = static_cast<TPaletteSource>(FPalette.currentIndex());
  // The controls are enabled and the swatches shown before anything can be refused, so the user
  // can mend the setting that stops the drawing.
  FPaletteArchive.setEnabled(source == TPaletteSource::Archive);
  FPaletteFileButton.setEnabled(source == TPaletteSource::File);
  FPaletteOffset.setEnabled(source != TPaletteSource::Grey);
  // With blocks the arrows step by whole blocks, so from a number that fits they reach the next
  // that fits; a typed number can still be one that does not.
  FColumns.setSingleStep(FArrangement.currentIndex() == static_cast<int>(TTileArrangement::Blocks16x16) ? BlockSide : 1);
  ShowSwatches();
  if (FArchive < 0) return ShowProblem(QStringLiteral("No row selected."));
  // Stored before the settings are checked: an offset that is not a number comes back as it was
  // typed when the archive is shown again.
  RememberSettings();

  TTileViewSettings settings;
  QString problem;
  if (!ReadSettings(settings, problem)) return ShowProblem(problem);
  const auto index = static_cast<uint16_t>(FArchive);
  TTileView view = RenderTileView(FRom, index, settings);
  switch (view.Refusal) {
    // Two causes share this refusal: an archive without bytes, and a start offset that leaves too
    // few of them, such as 200 in an archive of 100 bytes.
    case TTileViewRefusal::NothingToDraw:
      return ShowProblem(view.ByteCount == 0
                             ? QStringLiteral("The archive is empty: there is nothing to draw.")
                             : QStringLiteral("The archive shows %1 bytes: start offset %2 leaves nothing to draw.")
                                   .arg(QString::number(view.ByteCount), QString::number(settings.Offset)));
    case TTileViewRefusal::PaletteTooShort:
      // The colours are counted from the palette's offset, so an offset near the end of a long
      // palette can lead here too.
      return ShowProblem(QStringLiteral("The palette holds %1 colours from offset %2; %3 needs %4.")
                             .arg(QString::number(view.PaletteColours), QString::number(settings.Palette.Offset),
                                  FFormat.currentText(), QString::number(view.ColoursNeeded)));
    case TTileViewRefusal::None: break;
  }
  FImage = TileImage(view.Picture, view.Palette);
  FTiles = TileCount(view.ByteCount, settings.Format, settings.Offset);
  FPicture.SetImage(FImage, settings.Zoom, settings.Columns, settings.Arrangement, FTiles);
  // Kept for Save Image and Replace from Image, which use what is shown;
  // a palette file's bytes are not copied again.
  FDrawn = std::move(settings);
  // This needs FDrawn and FImage from this drawing: the tile is worked out from FDrawn's offset
  // and format.
  HighlightHexTile();
  QString status = QStringLiteral("%1 bytes, %2 tiles; the picture is %3 x %4 pixels.")
                       .arg(QString::number(view.ByteCount), QString::number(FTiles), QString::number(FImage.width()),
                            QString::number(FImage.height()));
  if (!FPaletteNotice.isEmpty()) status = FPaletteNotice + u' ' + status;
  FStatus.setText(status);
  FSave.setEnabled(true);
  FReplaceFromImage.setEnabled(true);
  // Kept so that SaveImageClick can write the picture as shown without rendering it again.
  FView = std::move(view);
}

// Leaves the viewer without a picture, with Text in the status line. A null FImage is the mark
// that hovering, copying, saving and replacing test. FDrawn still holds the settings of the last
// picture drawn, so it means something only while FImage is not null.
void TArchiveViewer::ShowProblem(const QString& Text) {
  FImage = QImage();
  FView = TTileView();
  FTiles = 0;
  FPicture.SetImage(FImage, MinZoom, DefaultTileColumns, TTileArrangement::Tiles8x8, 0);
  FCursor.clear();
  FStatus.setText(FPaletteNotice.isEmpty() ? Text : FPaletteNotice + u' ' + Text);
  FSave.setEnabled(false);
  FReplaceFromImage.setEnabled(false);
}

// The palette in use as swatches, and where it comes from.
void TArchiveViewer::ShowSwatches() {
  const TTileFormat format = FormatItems[FFormat.currentIndex()].Format;
  const auto source = static_cast<TPaletteSource>(FPalette.currentIndex());
  // An offset that is not a number only leaves the swatches empty and the place out of the text;
  // the message about it comes from ReadSettings.
  const std::optional<uint64_t> offset = ParseByteOffset(FPaletteOffset.text().trimmed());
  FPaletteSource.setToolTip(QString());
  const QString where = offset ? QStringLiteral(" at %1").arg(OffsetText(*offset)) : QString();
  if (source == TPaletteSource::Grey) {
    FSwatches.SetSwatches(GreySwatches(format));
    FPaletteSource.setText(QStringLiteral("Grey"));
  } else if (source == TPaletteSource::Archive) {
    const auto archive = static_cast<uint16_t>(FPaletteArchive.value());
    // In a ROM without archives the box still holds 0, which names none.
    const bool exists = archive < FRom.Archives().size();
    // The stored bytes box concerns the archive drawn as tiles; the swatches are read without it.
    FSwatches.SetSwatches(exists && offset ? PaletteSwatches(ShownBytes(FRom, archive, false), *offset, format) : TSwatches{});
    FPaletteSource.setText(QStringLiteral("Archive %1%2").arg(ArchiveNumberText(archive), where));
  } else if (FPaletteFileName.isEmpty()) {
    FSwatches.SetSwatches({});
    FPaletteSource.setText(QStringLiteral("No palette file chosen"));
  } else {
    FSwatches.SetSwatches(offset ? PaletteSwatches(FPaletteFile, *offset, format) : TSwatches{});
    FPaletteSource.setText(QFileInfo(FPaletteFileName).fileName() + where);
    FPaletteSource.setToolTip(FPaletteFileName);
  }
}

void TArchiveViewer::SwatchClicked(std::size_t Index) {
  // Grey is not read from any bytes, so there is no offset to move to.
  if (static_cast<TPaletteSource>(FPalette.currentIndex()) == TPaletteSource::Grey) return;
  const std::optional<uint64_t> offset =
      SubPaletteOffset(FSwatches.Swatches(), Index, FormatItems[FFormat.currentIndex()].Format);
  // A changed text sends textChanged, which redraws with the new palette; nothing more is needed
  // here.
  if (offset) FPaletteOffset.setText(QStringLiteral("0x") + QString::number(*offset, 16).toUpper());
}

// "Tile 37 (0x25) at offset 0x04A0, pixel 3,5: colour 6"
void TArchiveViewer::HoverTile(QPoint Pixel) {
  // Pixel counts in the tiles' own pixels, before the zoom.
  const std::optional<std::size_t> tile = FPicture.TileAt(Pixel);
  if (!tile || FImage.isNull()) return FCursor.clear();
  // With start offset 0 and 32 bytes a tile (4 bpp), tile 37 begins at 37 * 32 = 1184, which is
  // 0x04A0.
  const uint64_t offset = FDrawn.Offset + *tile * static_cast<uint64_t>(TileBytes(FDrawn.Format));
  // FImage is already zoomed: at 4x the tile pixel 3,5 is read at 12,20. pixelIndex gives the
  // number in the palette and not the colour itself.
  const int colour = FImage.pixelIndex(Pixel.x() * FDrawn.Zoom, Pixel.y() * FDrawn.Zoom);
  FCursor.setText(QStringLiteral("Tile %1 (0x%2) at offset %3, pixel %4,%5: colour %6")
                      .arg(QString::number(*tile), QString::number(*tile, 16).toUpper(), OffsetText(offset),
                           QString::number(Pixel.x() % TileSide), QString::number(Pixel.y() % TileSide),
                           QString::number(colour)));
}

// The tile's bytes selected in the hex view and scrolled to.
void TArchiveViewer::ClickTile(QPoint Pixel) {
  const std::optional<std::size_t> tile = FPicture.TileAt(Pixel);
  if (!tile) return;
  const auto tileBytes = static_cast<std::size_t>(TileBytes(FDrawn.Format));
  const std::size_t first = static_cast<std::size_t>(FDrawn.Offset) + *tile * tileBytes;
  // The last tile may be filled only in part: of 100 bytes at 32 a tile, tile 3 begins at 96 and
  // selects 96 to 99 instead of 96 to 127.
  const std::size_t end = std::min(first + tileBytes, FByteCount);
  if (first >= end) return;
  QTextCursor cursor(FHex.document());
  cursor.setPosition(static_cast<int>(HexTextPosition(first)));
  // The selection ends behind the second digit of the last byte, not behind the space that may
  // follow it.
  cursor.setPosition(static_cast<int>(HexTextPosition(end - 1) + 2), QTextCursor::KeepAnchor);
  FHex.setTextCursor(cursor);
  FHex.ensureCursorVisible();
  // A cursor that already was at this place sends no cursorPositionChanged, so the frame cannot be
  // left to HighlightHexTile alone.
  FPicture.SetHighlight(*tile);
}

// The tile that holds the byte at the hex cursor framed in the picture, once the cursor was moved.
void TArchiveViewer::HighlightHexTile() {
  if (!FHexCursorMoved) return FPicture.SetHighlight(std::nullopt);
  const QTextCursor cursor = FHex.textCursor();
  // The start of a selection decides: ClickTile leaves the cursor at the end of the selected
  // bytes, and a selection over several tiles frames the first.
  const int position = cursor.hasSelection() ? cursor.selectionStart() : cursor.position();
  const std::optional<std::size_t> byte = ByteAtHexTextPosition(static_cast<std::size_t>(position), FByteCount);
  // Bytes before the start offset belong to no tile; testing for them here also keeps the unsigned
  // subtraction below from wrapping.
  if (!byte || FImage.isNull() || *byte < FDrawn.Offset) return FPicture.SetHighlight(std::nullopt);
  // Byte 0x4B3 with start offset 0x10 and 32 bytes a tile gives (1203 - 16) / 32 = 37, rounded
  // down.
  FPicture.SetHighlight((*byte - static_cast<std::size_t>(FDrawn.Offset)) / static_cast<std::size_t>(TileBytes(FDrawn.Format)));
}

void TArchiveViewer::CopyImage() {
  // The clipboard gets the picture at the zoom it is shown with, unlike Save Image, which offers
  // 1x first.
  if (!FImage.isNull()) QGuiApplication::clipboard()->setImage(FImage);
}

void TArchiveViewer::PaletteFileClick() {
  if (!FDialogs.ExecuteOpen(FOpenFileName)) return;
  FRunCommand([this] {
    // If the file cannot be read, the exception leaves before the name is set, so FPaletteFile and
    // FPaletteFileName still belong to the same file.
    FPaletteFile = ReadPaletteFile(FOpenFileName);
    FPaletteFileName = FOpenFileName;
    FPaletteNotice.clear();
  });
  FRunCommand([this] { RedrawTiles(); });
}

namespace {

// "game.0007.png": the name Save Image proposes, and Replace from Image too.
QString PictureFileName(const QString& RomFileName, int Archive) {
  // The number is filled up to four digits and never cut: archive 12345 gives ".12345.png".
  return NamePart(ReplaceExtension(RomFileName, QString::asprintf(".%.4d.png", Archive)));
}

}  // namespace

void TArchiveViewer::SaveImageClick() {
  if (FImage.isNull() || FArchive < 0) return;
  // 1x by default: the picture a round trip through an image editor wants.
  bool shownZoom = false;
  // At the smallest zoom both answers would give the same picture, so the question is left out.
  if (FDrawn.Zoom > MinZoom) {
    const std::optional<int> choice = FDialogs.ChooseItem(
        QStringLiteral("Save the picture at:"), QStringLiteral("Save Image"),
        {QStringLiteral("1x, a pixel for each pixel of the tiles"), QStringLiteral("%1x, as shown").arg(FDrawn.Zoom)}, 0);
    if (!choice) return;
    // The answer is an index into the list above: 0 is 1x, 1 is the zoom shown. Closing the
    // question without an answer saves nothing.
    shownZoom = *choice == 1;
  }
  FSaveFileName = PictureFileName(FRomFileName, FArchive);
  if (!FDialogs.ExecuteSave(FSaveFileName, ImageFileFilters)) return;
  FRunCommand([this, shownZoom] {
    if (shownZoom) return WritePngFile(FSaveFileName, FView.Picture, FView.Palette);
    // A copy of the drawn settings with only the zoom changed, so the file holds the tiles that
    // are on the screen. The picture is rendered again from the ROM because FView holds it zoomed.
    TTileViewSettings settings = FDrawn;
    settings.Zoom = MinZoom;
    const TTileView unzoomed = RenderTileView(FRom, static_cast<uint16_t>(FArchive), settings);
    WritePngFile(FSaveFileName, unzoomed.Picture, unzoomed.Palette);
  });
}

// FRefuseChange is asked last, only when there is something to replace, and before the file
// dialog, so that nobody picks a file for a change that is then refused.
void TArchiveViewer::ReplaceFromImageClick() {
  // Only a drawn view has settings that a picture can be read with.
  if (FImage.isNull() || FArchive < 0 || FRefuseChange()) return;
  FOpenFileName = PictureFileName(FRomFileName, FArchive);
  if (!FDialogs.ExecuteOpen(FOpenFileName, ImageOpenFilters)) return;
  // FDrawn goes along because the picture has to be read with the format, arrangement and offset
  // it was drawn with.
  FReplaceFromImageStep(static_cast<uint16_t>(FArchive), FOpenFileName, FDrawn);
}

QString TArchiveViewer::RomGroup() const {
  const QFileInfo file(FRomFileName);
  // The canonical path resolves links, so a ROM opened through a link finds the settings stored
  // under its real path. It is empty when the file does not exist, and then the absolute path
  // serves. "/roms/game.sfc" becomes "viewer/%2Froms%2Fgame.sfc/".
  const QString path = file.canonicalFilePath().isEmpty() ? file.absoluteFilePath() : file.canonicalFilePath();
  // A path's slashes would make groups of the settings: it is one key, percent-encoded.
  return QStringLiteral("viewer/") + QString::fromLatin1(QUrl::toPercentEncoding(path)) + u'/';
}

void TArchiveViewer::RestoreSettings(int Index) {
  const QString rom = RomGroup();
  const QString archive = rom + QString::number(Index) + u'/';
  // RememberSettings writes the format with every store, so this key alone tells whether the
  // archive has settings.
  const bool seen = FSettings->contains(archive + key::Format);
  // An archive never seen: the ROM's last format, palette and grids, the
  // other settings as they start, the zoom fitting the pane.
  const QString shared = seen ? archive : rom + LastUsedGroup + u'/';
  // Nothing is stored for this ROM yet: the controls stay as they are, and only the zoom is
  // fitted.
  if (!seen && !FSettings->contains(shared + key::Format)) {
    FFitZoom = true;
    return;
  }
  const auto value = [this](const QString& Key) { return FSettings->value(Key); };

  // FArchive still names the archive shown before, so a RememberSettings in the middle of this
  // would store the new archive's values under the old one. The blockers below hold back the
  // redraws too; the caller redraws once at the end.
  FRestoring = true;
  const QSignalBlocker blockers[] = {QSignalBlocker(FFormat),  QSignalBlocker(FArrangement),   QSignalBlocker(FColumns),
                                     QSignalBlocker(FZoom),    QSignalBlocker(FOffset),        QSignalBlocker(FPalette),
                                     QSignalBlocker(FPaletteArchive), QSignalBlocker(FPaletteOffset),
                                     QSignalBlocker(FGridAction),     QSignalBlocker(FBlockGridAction)};
  // A name that is not known, or a missing key, gives the default here and for the arrangement
  // below.
  const std::optional<TTileFormat> format = TileFormatNamed(value(shared + key::Format).toString());
  FFormat.setCurrentIndex(FormatItemOf(format.value_or(DefaultTileFormat)));
  const std::optional<TTileArrangement> arrangement = ArrangementNamed(value(shared + key::Arrangement).toString());
  FArrangement.setCurrentIndex(static_cast<int>(arrangement.value_or(TTileArrangement::Tiles8x8)));
  // A stored text that is not a number reads as 0, and the box raises it to its smallest value;
  // the zoom below is limited in the same way.
  FColumns.setValue(seen ? value(archive + key::Columns).toInt() : DefaultTileColumns);
  FOffset.setText(seen ? value(archive + key::Offset).toString() : QStringLiteral("0"));
  // RedrawBytes works out the fitting zoom for an unseen archive once the pane can be measured.
  FFitZoom = !seen;
  if (seen) FZoom.setValue(value(archive + key::Zoom).toInt());
  FGridAction.setChecked(value(shared + key::Grid).toBool());
  FBlockGridAction.setChecked(value(shared + key::BlockGrid).toBool());
  // The actions' toggled signals are blocked, so the picture has to be told directly.
  FPicture.SetGrid(FGridAction.isChecked());
  FPicture.SetBlockGrid(FBlockGridAction.isChecked());

  // The stored name is compared as text with each item; one that is not in the list falls back to
  // item 0, Grey.
  const auto source = std::find(std::begin(PaletteItems), std::end(PaletteItems), value(shared + key::Palette).toString());
  FPalette.setCurrentIndex(source == std::end(PaletteItems) ? 0 : static_cast<int>(source - std::begin(PaletteItems)));
  FPaletteArchive.setValue(value(shared + key::PaletteArchive).toInt());
  FPaletteOffset.setText(value(shared + key::PaletteOffset).toString());
  if (FPaletteOffset.text().isEmpty()) FPaletteOffset.setText(QStringLiteral("0"));
  const QString paletteFile = value(shared + key::PaletteFile).toString();
  // A file that is already loaded is not read again, so moving between archives that share a
  // palette file costs no reading.
  if (static_cast<TPaletteSource>(FPalette.currentIndex()) == TPaletteSource::File && paletteFile != FPaletteFileName) {
    try {
      FPaletteFile = ReadPaletteFile(paletteFile);
      FPaletteFileName = paletteFile;
    } catch (const std::exception&) {  // unreadable, too long, or gone: grey, and the status line says so
      // The palette box's signal is blocked here; otherwise its handler would clear the notice set
      // on the next line.
      FPalette.setCurrentIndex(static_cast<int>(TPaletteSource::Grey));
      FPaletteNotice = QStringLiteral("The palette file \"%1\" is gone: the colours are grey.").arg(paletteFile);
    }
  }
  FRestoring = false;
}

void TArchiveViewer::RememberSettings() {
  // While settings are being restored, or without an archive, there is nothing that may be stored.
  if (FRestoring || FArchive < 0) return;
  const QString rom = RomGroup();
  const QString archive = rom + QString::number(FArchive) + u'/';
  const QString last = rom + LastUsedGroup + u'/';
  // Columns, offset and zoom suit one archive, so they are stored for it alone. What the loop
  // below writes also goes to the ROM's last group, from which archives not yet seen take their
  // start.
  FSettings->setValue(archive + key::Columns, FColumns.value());
  FSettings->setValue(archive + key::Offset, FOffset.text());
  FSettings->setValue(archive + key::Zoom, FZoom.value());
  const auto source = static_cast<TPaletteSource>(FPalette.currentIndex());
  for (const QString& group : {archive, last}) {
    FSettings->setValue(group + key::Format, TileFormatName(FormatItems[FFormat.currentIndex()].Format));
    FSettings->setValue(group + key::Arrangement, ArrangementName(static_cast<TTileArrangement>(FArrangement.currentIndex())));
    FSettings->setValue(group + key::Palette, QString::fromLatin1(PaletteItems[FPalette.currentIndex()]));
    FSettings->setValue(group + key::PaletteArchive, FPaletteArchive.value());
    FSettings->setValue(group + key::PaletteOffset, FPaletteOffset.text());
    // The file's name is stored only while it is the source; with another source an empty name
    // replaces the one stored before.
    FSettings->setValue(group + key::PaletteFile, source == TPaletteSource::File ? FPaletteFileName : QString());
    FSettings->setValue(group + key::Grid, FGridAction.isChecked());
    FSettings->setValue(group + key::BlockGrid, FBlockGridAction.isChecked());
  }
}
