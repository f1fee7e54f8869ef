#include "ui/appicon.h"

#include <QDir>

#include "ui/apptitle.h"

namespace {

// The resource folder that src/ui/CMakeLists.txt fills with the PNGs.
const QString BundledIconFolder = QStringLiteral(":/icons");

QIcon BundledIcon() {
  QIcon icon;
  for (const QFileInfo& file : QDir(BundledIconFolder).entryInfoList(QDir::Files)) icon.addFile(file.filePath());
  return icon;
}

}  // namespace

QIcon ApplicationIcon() {
  // The resource lives in a static library: nothing else would link it in.
  Q_INIT_RESOURCE(bam_icons);
  return QIcon::fromTheme(QString::fromLatin1(ApplicationId), BundledIcon());
}
