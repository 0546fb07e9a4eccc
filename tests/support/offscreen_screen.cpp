/*
 * Writes a one-screen JSON configuration into a new temporary folder and points the offscreen
 * platform at it through QT_QPA_PLATFORM.
 */
#include "support/offscreen_screen.h"

#include <QFile>

namespace tessora::test {

std::unique_ptr<QTemporaryDir> useOffscreenScreen(QRect geometry) {
  auto dir = std::make_unique<QTemporaryDir>();
  const QString config = dir->filePath(QStringLiteral("screens.json"));
  QFile file(config);
  // If the file cannot be opened, the folder is still returned and QT_QPA_PLATFORM is left as it
  // was.
  if (!file.open(QIODevice::WriteOnly)) return dir;
  file.write(QStringLiteral(R"({"screens":[{"name":"main","x":%1,"y":%2,"width":%3,"height":%4,)"
                            R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})")
                 .arg(geometry.x())
                 .arg(geometry.y())
                 .arg(geometry.width())
                 .arg(geometry.height())
                 .toUtf8());
  file.close();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
  return dir;
}

}  // namespace tessora::test
