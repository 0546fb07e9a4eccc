/*
 * Picks the service platform key of the running build: the OS from compile-time macros, the arch
 * from Qt's build ABI.
 */
#include "services/desktop/runtime_platform.h"

#include <QSysInfo>

namespace tessora {

RuntimePlatform RuntimePlatform::current() {
#if defined(Q_OS_MACOS)
  const QString os = QStringLiteral("macos");
#elif defined(Q_OS_WIN)
  const QString os = QStringLiteral("windows");
#else
  const QString os = QStringLiteral("linux");
#endif
  return {os, archForAbi(QSysInfo::buildAbi())};
}

QString RuntimePlatform::archForAbi(const QString& abiName) {
  const QString lower = abiName.toLower();
  // Any other ABI, 32-bit ones included, falls back to x64.
  if (lower.contains(QLatin1String("arm64")) || lower.contains(QLatin1String("aarch64"))) {
    return QStringLiteral("aarch64");
  }
  return QStringLiteral("x64");
}

}  // namespace tessora
