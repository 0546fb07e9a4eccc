/*
 * Reads a fixture from the build-time fixture directory in one piece, and throws when the file
 * cannot be opened.
 */
#include "support/fixture_files.h"

#include "test_paths.h"

#include <QFile>

#include <stdexcept>

namespace tessora::test {

QByteArray readFixture(const QString& relativePath) {
  QFile file(QStringLiteral(TESSORA_TEST_FIXTURES "/") + relativePath);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("missing fixture " + relativePath.toStdString());
  return file.readAll();
}

}  // namespace tessora::test
