// The tile view's indexed pixels as a picture the window can show.
#pragma once

#include <QImage>

#include "drawing/tiles.h"

// Pixels as an indexed QImage with Palette as its colour table.
QImage TileImage(const TIndexedPixels& Pixels, const TPalette& Palette);
