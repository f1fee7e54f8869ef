/*
 * Shows a zoomed tile picture and turns mouse positions into unzoomed pixels. SetImage brings the
 * picture together with the zoom and layout that the tile lookups and grid lines depend on;
 * UpdateShown derives from it the copy that is painted. Painting goes from the checkerboard up
 * through picture and grids to the highlight, so later layers cover earlier ones.
 */
#include "ui/tilepicture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace {

constexpr int CheckerSquare = 4;  // screen pixels a square of the checkerboard is wide
const QColor CheckerLight(0xCC, 0xCC, 0xCC);
const QColor CheckerDark(0x99, 0x99, 0x99);
// Lines that show on light and dark tiles alike.
const QColor GridColour(0x60, 0x60, 0xFF, 0xC0);
const QColor BlockGridColour(0xFF, 0x20, 0x20);
const QColor HighlightColour(0xFF, 0xD0, 0x00);

}  // namespace

TTilePicture::TTilePicture(QWidget* Parent) : QWidget(Parent) {
  // Without tracking, Qt sends move events only while a button is held, and Hovered would miss
  // plain movement.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);  // a click gives it the focus, for Ctrl+C
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TTilePicture::SetImage(const QImage& Image, int Zoom, int Columns, TTileArrangement Arrangement,
                            std::size_t Tiles) {
  FImage = Image;
  FZoom = Zoom;
  FColumns = Columns;
  FArrangement = Arrangement;
  FTiles = Tiles;
  // A new picture may have fewer tiles, so a highlight beyond its last one is dropped.
  if (FHighlight && *FHighlight >= FTiles) FHighlight.reset();
  UpdateShown();
  resize(FImage.size());
  updateGeometry();
}

void TTilePicture::SetGrid(bool On) {
  FGrid = On;
  update();
}

void TTilePicture::SetBlockGrid(bool On) {
  FBlockGrid = On;
  update();
}

void TTilePicture::SetTransparentZero(bool On) {
  FTransparentZero = On;
  UpdateShown();
}

void TTilePicture::SetHighlight(std::optional<std::size_t> Tile) {
  if (Tile && *Tile >= FTiles) Tile.reset();
  if (Tile == FHighlight) return;
  FHighlight = Tile;
  update();
}

void TTilePicture::UpdateShown() {
  // The copy shares its data until setColor changes it, so FImage keeps its own colour 0 and
  // switching transparency off can bring it back.
  FShown = FImage;
  if (FTransparentZero && !FShown.isNull() && FShown.format() == QImage::Format_Indexed8 && FShown.colorCount() > 0)
    FShown.setColor(0, qRgba(0, 0, 0, 0));
  update();
}

std::optional<std::size_t> TTilePicture::TileAt(QPoint Pixel) const {
  // Negative positions are turned away before the division by TileSide, which rounds towards zero
  // and would put -1 in the first cell.
  if (FImage.isNull() || Pixel.x() < 0 || Pixel.y() < 0) return std::nullopt;
  if (Pixel.x() >= FImage.width() / FZoom || Pixel.y() >= FImage.height() / FZoom) return std::nullopt;
  const TTileCell cell{static_cast<std::size_t>(Pixel.x() / TileSide), static_cast<std::size_t>(Pixel.y() / TileSide)};
  const std::size_t tile = TileOfCell(cell, FColumns, FArrangement);
  if (tile >= FTiles) return std::nullopt;
  return tile;
}

QRect TTilePicture::TileRect(std::size_t Tile) const {
  const TTileCell cell = CellOfTile(Tile, FColumns, FArrangement);
  const int side = TileSide * FZoom;
  return {static_cast<int>(cell.Column) * side, static_cast<int>(cell.Row) * side, side, side};
}

QSize TTilePicture::sizeHint() const { return FImage.size(); }

std::optional<QPoint> TTilePicture::PixelAt(QPointF Position) const {
  const QPoint at = Position.toPoint();
  if (FImage.isNull() || !FImage.rect().contains(at)) return std::nullopt;
  return QPoint(at.x() / FZoom, at.y() / FZoom);
}

void TTilePicture::paintEvent(QPaintEvent*) {
  if (FShown.isNull()) return;
  QPainter painter(this);
  if (FTransparentZero) {
    // The squares are counted in screen pixels, so they keep their size at any zoom. They have to
    // be painted before the picture, whose transparent colour 0 lets them through.
    for (int y = 0; y < FShown.height(); y += CheckerSquare)
      for (int x = 0; x < FShown.width(); x += CheckerSquare)
        painter.fillRect(x, y, CheckerSquare, CheckerSquare,
                         (x / CheckerSquare + y / CheckerSquare) % 2 ? CheckerDark : CheckerLight);
  }
  painter.drawImage(0, 0, FShown);
  // Starts one step in, so no line is drawn on the left or top edge.
  const auto lines = [&](int Every, const QColor& Colour) {
    painter.setPen(Colour);
    for (int x = Every; x < FShown.width(); x += Every) painter.drawLine(x, 0, x, FShown.height() - 1);
    for (int y = Every; y < FShown.height(); y += Every) painter.drawLine(0, y, FShown.width() - 1, y);
  };
  if (FGrid) lines(TileSide * FZoom, GridColour);
  if (FBlockGrid) lines(BlockSide * TileSide * FZoom, BlockGridColour);
  if (FHighlight) {
    painter.setPen(QPen(HighlightColour, 1));
    painter.setBrush(Qt::NoBrush);
    // The one-pixel pen reaches a pixel past the rectangle's size, so the frame is drawn one
    // smaller to stay within the tile.
    painter.drawRect(TileRect(*FHighlight).adjusted(0, 0, -1, -1));
  }
}

void TTilePicture::mouseMoveEvent(QMouseEvent* Event) {
  if (const std::optional<QPoint> pixel = PixelAt(Event->position())) emit Hovered(*pixel);
  else emit Left();
}

void TTilePicture::mousePressEvent(QMouseEvent* Event) {
  setFocus(Qt::MouseFocusReason);
  if (Event->button() != Qt::LeftButton) return;
  if (const std::optional<QPoint> pixel = PixelAt(Event->position())) emit Clicked(*pixel);
}

void TTilePicture::leaveEvent(QEvent*) { emit Left(); }

void TTilePicture::wheelEvent(QWheelEvent* Event) {
  if (!(Event->modifiers() & Qt::ControlModifier) || Event->angleDelta().y() == 0) {
    Event->ignore();  // the scroll area scrolls
    return;
  }
  // Only the sign counts: a turn of 240 in one event is still a single step.
  emit ZoomStepped(Event->angleDelta().y() > 0 ? 1 : -1);
  Event->accept();
}
