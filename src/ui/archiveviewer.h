// The viewer: a window beside the main one that shows the selected archive's
// bytes in hexadecimal and as 8x8 tiles, and saves the tiles as a PNG file.
// It reads the main window's image and redraws whenever it is told that the
// selection or the image changed.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QWidget>
#include <functional>
#include <vector>

#include "drawing/qtgui/tileview.h"
#include "rom/romimage.h"
#include "ui/userdialogs.h"


class TArchiveViewer final : public QWidget {
  Q_OBJECT

 public:
  // Runs one step of the viewer's work as a command of the main window: a
  // failure is shown in the application's error box and goes no further.
  using TRunCommand = std::function<void(const std::function<void()>& Step)>;

  // Rom and RomFileName are the main window's, read at every redraw; both
  // outlive the viewer. Dialogs asks for the files to read and write.
  TArchiveViewer(const TRomImage& Rom, const QString& RomFileName, IUserDialogs& Dialogs, TRunCommand RunCommand,
                 QWidget* Parent);
  ~TArchiveViewer() override;

  // Shows archive Index (below the table's size), or the "no row selected"
  // state for -1. While the viewer is hidden, it draws only once it is shown.
  void ShowArchive(int Index);
  // Shows archive Index's bytes as a search reads them (not the stored ones),
  // the hex view's cursor on the byte at Offset: where Find in Archives hit.
  void ShowArchiveAt(int Index, std::size_t Offset);
  // Draws everything again from the image: after a replacement, undo or redo.
  void Redraw();
  // Places the window to the right of Main's frame.
  void PlaceBeside(const QWidget& Main);

  // What the window shows, for reading.
  int Archive() { return FArchive; }
  QString HexText() const;
  int HexCursorPosition() const;
  const QImage& Image() { return FImage; }  // null while nothing is drawn
  QString StatusText() const;

  // Its controls, for the tests to drive as a user would.
  QComboBox& FormatBox() { return FFormat; }
  QSpinBox& ColumnsBox() { return FColumns; }
  QSpinBox& ZoomBox() { return FZoom; }
  QLineEdit& OffsetEdit() { return FOffset; }
  QCheckBox& StoredBox() { return FStored; }
  QComboBox& PaletteBox() { return FPalette; }
  QSpinBox& PaletteArchiveBox() { return FPaletteArchive; }
  QLineEdit& PaletteOffsetEdit() { return FPaletteOffset; }
  QPushButton& PaletteFileButton() { return FPaletteFileButton; }
  QPushButton& SaveButton() { return FSave; }

 public slots:
  void SaveImageClick();
  void PaletteFileClick();

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  // The hex view and the picture again: the archive, the stored switch or the image changed.
  void RedrawBytes();
  // The picture again: a setting of the tile view changed.
  void RedrawTiles();
  // The settings the controls hold; false (with Problem set) when a text is not a number.
  bool ReadSettings(TTileViewSettings& Settings, QString& Problem) const;
  void ShowProblem(const QString& Text);
  void UpdateTitle();

  const TRomImage& FRom;
  const QString& FRomFileName;
  IUserDialogs& FDialogs;
  TRunCommand FRunCommand;
  int FArchive = -1;                    // the archive shown; -1 when no row is selected
  QImage FImage;                        // the picture shown, null while nothing is drawn
  std::vector<uint8_t> FPaletteFile;    // the bytes of the palette file chosen last
  QString FPaletteFileName;             // its path, empty before one was chosen
  QString FSaveFileName;                // what Save Image's dialog starts with
  QString FOpenFileName;                // what the palette file's dialog starts with

  // The controls, children of the window. Containers come first, so that
  // what they hold is destroyed before them.
  QGridLayout FLayout;
  QSplitter FSplitter;
  QScrollArea FPictureArea;
  QLabel FFormatLabel;
  QLabel FOffsetLabel;
  QLabel FPaletteLabel;
  QLabel FPaletteOffsetLabel;
  QPlainTextEdit FHex;
  QLabel FPicture;
  QComboBox FFormat;
  QSpinBox FColumns;
  QSpinBox FZoom;
  QLineEdit FOffset;
  QCheckBox FStored;
  QComboBox FPalette;
  QSpinBox FPaletteArchive;
  QLineEdit FPaletteOffset;
  QPushButton FPaletteFileButton;
  QLabel FPaletteFileLabel;
  QPushButton FSave;
  QLabel FStatus;
};
