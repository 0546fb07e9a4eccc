#include "main/app_entry.h"

#include <QtWidgets/QApplication>

extern "C" int tessoraAppMain(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tessora"));
  QApplication::setOrganizationName(QStringLiteral("Tessora"));
  // The windows arrive with the screens; until then the process starts and ends cleanly.
  return 0;
}
