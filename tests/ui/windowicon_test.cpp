// The window's icon: the installed theme icon by the application's id, the
// bundled one where no theme has it.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ui/appicon.h"
#include "ui/apptitle.h"
#include "support/windowfixture.h"

namespace {

// Icon theme and application icon belong to the whole process, so each test must put them back for
// those that follow.
class WindowIconTest : public WindowTest {
 protected:
  // Read when the fixture is built, before a test body changes them.
  QStringList SearchPaths = QIcon::themeSearchPaths();
  QString ThemeName = QIcon::themeName();

  void TearDown() override {
    QIcon::setThemeSearchPaths(SearchPaths);
    QIcon::setThemeName(ThemeName);
    QApplication::setWindowIcon(QIcon());
  }

  // A hicolor theme under Dir holding only the application's 48x48 icon.
  void InstallThemeIcon() {
    const QString theme = Dir.filePath(QStringLiteral("icons/hicolor"));
    ASSERT_TRUE(QDir().mkpath(theme + QStringLiteral("/48x48/apps")));
    // The icon loader finds a theme's folders through this index; without it the copied icon would
    // stay unknown.
    WriteFile(theme + QStringLiteral("/index.theme"),
              Text("[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n"));
    // The lookup goes by file name, so the copy is named after the application's id.
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/icons/48x48.png"),
                            theme + QStringLiteral("/48x48/apps/") + QString::fromLatin1(ApplicationId) + QStringLiteral(".png")));
    QIcon::setThemeSearchPaths({Dir.filePath(QStringLiteral("icons"))});
    QIcon::setThemeName(QStringLiteral("hicolor"));
  }
};

TEST_F(WindowIconTest, WithoutAThemeIconTheWindowShowsTheBundledOneAtEverySize) {
  QIcon::setThemeSearchPaths({Dir.filePath(QStringLiteral("no-themes"))});
  QApplication::setWindowIcon(ApplicationIcon());

  // A window without an icon of its own reports the application's.
  const QIcon icon = Window->windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_TRUE(icon.name().isEmpty());
  const QList<QSize> sizes = icon.availableSizes();
  for (const int size : {16, 32, 48, 64, 128, 256}) EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
  EXPECT_EQ(icon.pixmap(32).size(), QSize(32, 32));
}

TEST_F(WindowIconTest, TheInstalledThemeIconComesFirst) {
  // The theme must be in place before ApplicationIcon() looks for it.
  InstallThemeIcon();
  QApplication::setWindowIcon(ApplicationIcon());

  const QIcon icon = Window->windowIcon();
  EXPECT_EQ(icon.name(), QString::fromLatin1(ApplicationId));
  // The bundled icon has more sizes, so 48x48 alone shows that the theme's was taken.
  EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(48, 48)});
}

}  // namespace
