// The viewer's picture of the tiles: the rendered picture as it is, with what
// only the screen shows drawn over it (the grids, the tile the hex cursor is
// on, colour 0 as a checkerboard), and the mouse told in the tiles' pixels.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstddef>
#include <optional>

#include "drawing/tiles.h"

class TTilePicture final : public QWidget {
  Q_OBJECT

 public:
  explicit TTilePicture(QWidget* Parent = nullptr);

  // Image is the tiles drawn Zoom times; Columns and Arrangement say where
  // each of its Tiles tiles lies. A null image shows nothing.
  void SetImage(const QImage& Image, int Zoom, int Columns, TTileArrangement Arrangement, std::size_t Tiles);
  void SetGrid(bool On);
  void SetBlockGrid(bool On);
  void SetTransparentZero(bool On);
  // The tile framed as the one the hex cursor is on, or none.
  void SetHighlight(std::optional<std::size_t> Tile);
  std::optional<std::size_t> Highlight() const { return FHighlight; }

  // The tile that pixel Pixel (unzoomed) of the picture shows; nothing in an
  // empty cell or outside the picture.
  std::optional<std::size_t> TileAt(QPoint Pixel) const;
  // Where tile Tile lies in the widget.
  QRect TileRect(std::size_t Tile) const;

  QSize sizeHint() const override;

 signals:
  // The mouse over pixel Pixel of the tiles (unzoomed), or away from them.
  void Hovered(QPoint Pixel);
  void Left();
  void Clicked(QPoint Pixel);
  // Ctrl and the wheel: +1 to zoom in, -1 to zoom out.
  void ZoomStepped(int Steps);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;

 private:
  // The pixel of the tiles under widget position Position, or nothing outside the picture.
  std::optional<QPoint> PixelAt(QPointF Position) const;
  void UpdateShown();

  QImage FImage;
  QImage FShown;  // FImage as painted: colour 0 transparent when asked
  int FZoom = 1;
  int FColumns = DefaultTileColumns;
  TTileArrangement FArrangement = TTileArrangement::Tiles8x8;
  std::size_t FTiles = 0;
  bool FGrid = false;
  bool FBlockGrid = false;
  bool FTransparentZero = false;
  std::optional<std::size_t> FHighlight;
};
