#include "utils/fresh_file.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#endif

namespace tessora {

bool openFreshFile(QFile& file) {
  const QFileInfo existing(file.fileName());
  // When the name cannot be cleared, the exclusive open below fails and says why.
  if (existing.exists() || existing.isSymLink()) QFile::remove(file.fileName());
  return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

int noFollowOpenFlag() {
#if defined(Q_OS_UNIX) && defined(O_NOFOLLOW)
  return O_NOFOLLOW;
#else
  return 0;
#endif
}

}  // namespace tessora
