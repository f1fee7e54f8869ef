// Names that Windows cannot hold: a device's name (with any extension) or a
// name ending in a dot or a space. Such a file is refused with the failure
// text of a file that cannot be created and the reason, never written under
// a changed name. Elsewhere the same names are ordinary files.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "system/filenaming.h"
#include "system/filestore.h"
#include "system/operationerror.h"
#include "support/qtfiles.h"
#include "support/romimagebuilder.h"

using namespace qttest;
using romtest::Text;

namespace {

struct TNameCase {
  const char* Name;
  const char* WindowsReason;  // nullptr: Windows holds it too
};

const TNameCase Cases[] = {
    {"CON", "Windows reserves the name \"CON\" for a device"},
    {"nul.smc", "Windows reserves the name \"nul\" for a device"},
    {"Aux.0001.smc", "Windows reserves the name \"Aux\" for a device"},
    {"PRN.dec.bin", "Windows reserves the name \"PRN\" for a device"},
    {"com1.smc", "Windows reserves the name \"com1\" for a device"},
    {"LPT9", "Windows reserves the name \"LPT9\" for a device"},
    {"game.", "Windows cannot hold a name that ends in a dot or a space"},
    {"game.smc ", "Windows cannot hold a name that ends in a dot or a space"},
    {"COM10.smc", nullptr},
    {"console.smc", nullptr},
    {"nulls", nullptr},
    {"LPT.smc", nullptr},
};

// The rule itself is string logic, the same on every host.
TEST(WindowsNames, TheRuleNamesTheReasonForWindowsAndNoneElsewhere) {
  for (const TNameCase& c : Cases) {
    const QString name = QString::fromLatin1(c.Name);
    EXPECT_EQ(NameRefusalReason(name, TPathSystem::Windows), c.WindowsReason ? QString::fromLatin1(c.WindowsReason) : QString())
        << c.Name;
    EXPECT_TRUE(NameRefusalReason(name, TPathSystem::Posix).isEmpty()) << c.Name;
  }
}

TEST(WindowsNames, ANameWindowsCannotHoldIsRefusedWithItsReason) {
  for (const TNameCase& c : Cases) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(c.Name));
#ifdef _WIN32
    const char* refused = c.WindowsReason;
#else
    const char* refused = nullptr;
#endif
    if (!refused) {
      EXPECT_NO_THROW(WriteWholeFile(path, Text("bytes"))) << c.Name;
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList(QString::fromLatin1(c.Name)));
      continue;
    }
    try {
      WriteWholeFile(path, Text("bytes"));
      ADD_FAILURE() << c.Name << " was written";
    } catch (const TOperationError& error) {
      EXPECT_EQ(error.WithReason(QStringLiteral(": ")),
                UnableToOpenFileMessage(path) + QStringLiteral(": ") + QString::fromLatin1(refused));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList()) << c.Name;
  }
}

#ifdef _WIN32
// A device's name is refused when read, wherever the name is: opening the
// console would wait for a key, and NUL would read as an empty file.
TEST(WindowsNames, ADeviceIsNeverReadAsAFile) {
  QTemporaryDir dir;
  for (const QString& path : {QStringLiteral("NUL"), QStringLiteral("CON"), dir.filePath(QStringLiteral("nul.smc")),
                              dir.filePath(QStringLiteral("CON"))}) {
    int64_t length = -1;
    try {
      ReadWholeFile(path, 1 << 20, length);
      ADD_FAILURE() << path.toStdString() << " was read";
    } catch (const TOperationError& error) {
      EXPECT_EQ(error.WithReason(QStringLiteral(": ")), UnableToOpenFileMessage(path) + QStringLiteral(": Not a regular file"));
    }
  }
}
#endif

}  // namespace
