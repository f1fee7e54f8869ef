// The fixed-pitch font of the archive list and the viewer's hex view, so
// that their columns line up on every platform.
#pragma once

#include <QFont>

inline constexpr int FixedFontPixelSize = 13;

// Lucida Console where it is installed, else a fixed-pitch family chosen
// explicitly, since the generic "monospace" may resolve to a family that Qt
// does not draw with a fixed pitch (Windows falls back to a proportional one).
QFont FixedPitchFont();
