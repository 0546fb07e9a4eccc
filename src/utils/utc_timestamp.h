#pragma once

// ISO-8601 time stamps in UTC with microseconds, as written into our log and state files:
// "2024-05-01T12:34:56.123456Z".

#include <QString>

#include <chrono>

namespace tessora {

QString isoUtcTimestamp(std::chrono::system_clock::time_point time = std::chrono::system_clock::now());

}  // namespace tessora
