// The swatches of the palette in use, 16 a row, the colours the tiles use
// framed; a click on one asks for the sub-palette that holds it.
#pragma once

#include <QWidget>

#include "drawing/swatches.h"

inline constexpr int SwatchesARow = 16;

class TSwatchView final : public QWidget {
  Q_OBJECT

 public:
  explicit TSwatchView(QWidget* Parent = nullptr);

  void SetSwatches(const TSwatches& Swatches);
  const TSwatches& Swatches() const { return FSwatches; }
  // Where swatch Index is drawn.
  QRect SwatchRect(std::size_t Index) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void Clicked(std::size_t Index);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;

 private:
  TSwatches FSwatches;
};
