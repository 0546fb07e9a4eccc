#pragma once

// The test fixtures under tests/fixtures, read whole.

#include <QByteArray>
#include <QString>

namespace tessora::test {

// The bytes of tests/fixtures/<relativePath>; throws std::runtime_error when the file is missing.
QByteArray readFixture(const QString& relativePath);

}  // namespace tessora::test
