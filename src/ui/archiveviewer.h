// The viewer: a window beside the main one that shows the selected archive's
// bytes in hexadecimal and as 8x8 tiles, with the palette's swatches, saves
// or copies the tiles' picture and puts an edited picture of them back
// (Replace from Image). It reads the main window's image and redraws
// whenever it is told that the selection or the image changed. What it shows
// of each archive is remembered in the settings, per ROM file.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "drawing/tileview.h"
#include "rom/romimage.h"
#include "ui/swatchview.h"
#include "ui/tilepicture.h"
#include "ui/userdialogs.h"

class TArchiveViewer final : public QWidget {
  Q_OBJECT

 public:
  // Runs one step of the viewer's work as a command of the main window: a
  // failure is shown in the application's error box and goes no further.
  using TRunCommand = std::function<void(const std::function<void()>& Step)>;
  // Replace from Image once its file is chosen: the main window puts the
  // picture FileName of archive Index, drawn as Settings say, back.
  using TReplaceFromImage =
      std::function<void(uint16_t Index, const QString& FileName, const TTileViewSettings& Settings)>;
  // Asked before Replace from Image asks for a file: true when the main
  // window refuses to change the image at all (and has said why).
  using TRefuseChange = std::function<bool()>;

  // Rom and RomFileName are the main window's, read at every redraw; both
  // outlive the viewer. Dialogs asks for the files to read and write.
  TArchiveViewer(const TRomImage& Rom, const QString& RomFileName, IUserDialogs& Dialogs, TRunCommand RunCommand,
                 TRefuseChange RefuseChange, TReplaceFromImage ReplaceFromImage, QWidget* Parent);
  ~TArchiveViewer() override;

  // Shows archive Index (below the table's size), or the "no row selected"
  // state for -1, as it was last seen. While the viewer is hidden, it draws
  // only once it is shown.
  void ShowArchive(int Index);
  // Shows archive Index's bytes as a search reads them (not the stored ones),
  // the hex view's cursor on the byte at Offset: where Find in Archives hit.
  void ShowArchiveAt(int Index, std::size_t Offset);
  // Draws everything again from the image: after a replacement, undo or redo.
  void Redraw();
  // Places the window beside Main's frame: to its right, else to its left,
  // where the screen has room; where it has none, as far right as fits.
  void PlaceBeside(const QWidget& Main);

  // What the window shows, for reading.
  int Archive() { return FArchive; }
  QString HexText() const;
  int HexCursorPosition() const;
  const QImage& Image() { return FImage; }  // the picture at the zoom shown; null while nothing is drawn
  QString StatusText() const;
  QString CursorText() const;         // the status line's part about the tile under the mouse
  QString PaletteSourceText() const;  // where the colours come from
  // The bytes selected in the hex view, [first, end); nothing without a selection.
  std::optional<std::pair<std::size_t, std::size_t>> SelectedBytes() const;

  // Its controls, for the tests to drive as a user would.
  QComboBox& FormatBox() { return FFormat; }
  QComboBox& ArrangementBox() { return FArrangement; }
  QSpinBox& ColumnsBox() { return FColumns; }
  QSpinBox& ZoomBox() { return FZoom; }
  QLineEdit& OffsetEdit() { return FOffset; }
  QCheckBox& StoredBox() { return FStored; }
  QComboBox& PaletteBox() { return FPalette; }
  QSpinBox& PaletteArchiveBox() { return FPaletteArchive; }
  QLineEdit& PaletteOffsetEdit() { return FPaletteOffset; }
  QPushButton& PaletteFileButton() { return FPaletteFileButton; }
  QPushButton& SaveButton() { return FSave; }
  QPushButton& ReplaceFromImageButton() { return FReplaceFromImage; }
  QAction& GridAction() { return FGridAction; }
  QAction& BlockGridAction() { return FBlockGridAction; }
  QCheckBox& TransparentBox() { return FTransparent; }
  QPlainTextEdit& HexView() { return FHex; }
  TTilePicture& Picture() { return FPicture; }
  QScrollArea& PictureArea() { return FPictureArea; }
  TSwatchView& SwatchView() { return FSwatches; }

 public slots:
  void SaveImageClick();
  void ReplaceFromImageClick();
  void PaletteFileClick();

 protected:
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // The hex view and the picture again: the archive, the stored switch or the image changed.
  void RedrawBytes();
  // The picture again: a setting of the tile view changed.
  void RedrawTiles();
  // The settings the controls hold; false (with Problem set) when a text is not a number.
  bool ReadSettings(TTileViewSettings& Settings, QString& Problem) const;
  void ShowProblem(const QString& Text);
  void ShowSwatches();
  void UpdateTitle();
  void ChangeZoom(int Zoom);
  // The largest zoom at which the tiles' width fits the picture's pane.
  int FittingZoom() const;

  void HoverTile(QPoint Pixel);
  void ClickTile(QPoint Pixel);
  void HighlightHexTile();
  void SwatchClicked(std::size_t Index);
  void CopyImage();

  // The remembered settings: the group of the ROM file, of one archive in it.
  QString RomGroup() const;
  // Puts the controls as archive Index was last seen, or for an archive
  // never seen as the ROM's last format and palette (the zoom fitting the pane).
  void RestoreSettings(int Index);
  void RememberSettings();

  const TRomImage& FRom;
  const QString& FRomFileName;
  IUserDialogs& FDialogs;
  TRunCommand FRunCommand;
  TRefuseChange FRefuseChange;
  TReplaceFromImage FReplaceFromImageStep;
  std::unique_ptr<QSettings> FSettings;
  int FArchive = -1;                    // the archive shown; -1 when no row is selected
  QImage FImage;                        // the picture shown, null while nothing is drawn
  TTileView FView;                      // its pixels and palette, as Save Image writes them
  TTileViewSettings FDrawn;             // what FImage was drawn with
  std::size_t FByteCount = 0;           // the bytes the archive shows
  std::size_t FTiles = 0;               // the tiles FImage holds
  std::vector<uint8_t> FPaletteFile;    // the bytes of the palette file chosen last
  QString FPaletteFileName;             // its path, empty before one was chosen
  QString FPaletteNotice;               // why the palette is not the remembered one, until it is changed
  QString FSaveFileName;                // what Save Image's dialog starts with
  QString FOpenFileName;                // what the palette file's and Replace from Image's dialogs start with
  bool FRestoring = false;              // the controls are being set from the settings
  bool FFitZoom = false;                // the zoom is to fit the pane once the window is laid out
  bool FHexCursorMoved = false;         // the hex cursor moved since the text was set

  // The controls, children of the window. Containers come first, so that
  // what they hold is destroyed before them.
  QGridLayout FLayout;
  QHBoxLayout FViewRow;
  QHBoxLayout FStatusRow;
  QSplitter FSplitter;
  QScrollArea FPictureArea;
  QScrollArea FSwatchArea;
  QLabel FFormatLabel;
  QLabel FOffsetLabel;
  QLabel FPaletteLabel;
  QLabel FPaletteOffsetLabel;
  QPlainTextEdit FHex;
  TTilePicture FPicture;
  TSwatchView FSwatches;
  QComboBox FFormat;
  QComboBox FArrangement;
  QSpinBox FColumns;
  QSpinBox FZoom;
  QLineEdit FOffset;
  QCheckBox FStored;
  QComboBox FPalette;
  QSpinBox FPaletteArchive;
  QLineEdit FPaletteOffset;
  QPushButton FPaletteFileButton;
  QLabel FPaletteSource;
  QPushButton FSave;
  QPushButton FReplaceFromImage;
  QAction FGridAction;
  QAction FBlockGridAction;
  QToolButton FGridButton;
  QToolButton FBlockGridButton;
  QCheckBox FTransparent;
  QAction FZoomIn;
  QAction FZoomOut;
  QAction FZoomReset;
  QAction FCopy;
  QLabel FStatus;
  QLabel FCursor;
};
