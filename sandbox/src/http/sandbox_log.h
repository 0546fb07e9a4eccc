#pragma once

#include <QString>

namespace tessora::sandbox {

// One line on standard error: "[<UTC ISO time>] <message>". Callers never pass tokens, passwords
// or query values.
void logLine(const QString& message);

}  // namespace tessora::sandbox
