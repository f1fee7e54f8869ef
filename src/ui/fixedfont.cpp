/*
 * Picks the first family that really draws with a fixed pitch, trying the preferred one, then the
 * system's, then every installed one.
 */
#include "ui/fixedfont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace {

bool IsFixedPitch(const QString& Family) {
  QFont font(Family);
  font.setPixelSize(FixedFontPixelSize);
  // The database judges the family by name, QFontInfo the font Qt actually resolves it to.
  return QFontDatabase::isFixedPitch(Family) && QFontInfo(font).fixedPitch();
}

}  // namespace

QFont FixedPitchFont() {
  QStringList candidates{QStringLiteral("Lucida Console"),
                         QFontDatabase::systemFont(QFontDatabase::FixedFont).family()};
  candidates << QFontDatabase::families();
  // Stays the result if no candidate passes.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  for (const QString& family : candidates) {
    if (IsFixedPitch(family)) {
      font = QFont(family);
      break;
    }
  }
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(FixedFontPixelSize);
  return font;
}
