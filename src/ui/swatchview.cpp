/*
 * Draws a palette as a grid of squares and reports which one was clicked. SetSwatches stores the
 * colours and asks for a new layout and repaint; painting and clicking both go through SwatchRect,
 * so what is seen and what is hit agree.
 */
#include "ui/swatchview.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int SwatchSide = 16;
constexpr int Margin = 2;

}  // namespace

TSwatchView::TSwatchView(QWidget* Parent) : QWidget(Parent) {}

void TSwatchView::SetSwatches(const TSwatches& Swatches) {
  FSwatches = Swatches;
  updateGeometry();
  update();
}

QRect TSwatchView::SwatchRect(std::size_t Index) const {
  const auto column = static_cast<int>(Index % SwatchesARow);
  const auto row = static_cast<int>(Index / SwatchesARow);
  return {Margin + column * SwatchSide, Margin + row * SwatchSide, SwatchSide, SwatchSide};
}

QSize TSwatchView::sizeHint() const {
  // Rounds up to whole rows: 17 colours take 2. An empty palette still gets the height of one row.
  const auto rows = static_cast<int>((FSwatches.Colours.size() + SwatchesARow - 1) / SwatchesARow);
  return {2 * Margin + SwatchesARow * SwatchSide, 2 * Margin + std::max(rows, 1) * SwatchSide};
}

QSize TSwatchView::minimumSizeHint() const { return {2 * Margin + SwatchesARow * SwatchSide, 2 * Margin + SwatchSide}; }

void TSwatchView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  for (std::size_t i = 0; i < FSwatches.Colours.size(); ++i)
    painter.fillRect(SwatchRect(i), QColor::fromRgba(FSwatches.Colours[i]));
  // The colours in use framed in black inside white, visible on any colour.
  painter.setBrush(Qt::NoBrush);
  for (std::size_t i = FSwatches.FirstInUse; i < FSwatches.FirstInUse + FSwatches.InUse; ++i) {
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so a pixel is
    // taken off to keep the frame inside its own swatch.
    const QRect swatch = SwatchRect(i).adjusted(0, 0, -1, -1);
    painter.setPen(Qt::white);
    painter.drawRect(swatch);
    painter.setPen(Qt::black);
    painter.drawRect(swatch.adjusted(1, 1, -1, -1));
  }
}

void TSwatchView::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  for (std::size_t i = 0; i < FSwatches.Colours.size(); ++i) {
    if (SwatchRect(i).contains(Event->position().toPoint())) {
      emit Clicked(i);
      return;
    }
  }
}
