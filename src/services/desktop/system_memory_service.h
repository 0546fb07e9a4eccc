#pragma once

// The machine's physical memory and the bounds it sets for the game's heap.

#include <QCoroTask>
#include <QtGlobal>

#include <optional>

class QByteArray;

namespace tessora {

struct SystemMemoryPlan {
  int minimumMb = 1024;
  int maximumMb = 4096;
  int recommendedMb = 1024;
  std::optional<qint64> totalMb;  // the machine's physical memory in MiB, when it could be read

  // At most 4096 MiB and at most 90 % of the machine's memory, never below 1024 MiB.
  static SystemMemoryPlan forTotalMemory(std::optional<qint64> totalMb);

  int clamp(int megabytes) const { return qBound(minimumMb, megabytes, maximumMb); }

  bool operator==(const SystemMemoryPlan&) const = default;
};

class SystemMemoryService {
 public:
  QCoro::Task<SystemMemoryPlan> buildPlan() const;

  // MiB, rounded down; nothing when the system does not tell.
  QCoro::Task<std::optional<qint64>> totalPhysicalMemoryMb() const;

 private:
  // "sysctl -n hw.memsize" with a 2-second limit (macOS).
  static QCoro::Task<std::optional<qint64>> _memoryFromSysctl();
  static std::optional<qint64> _megabytesFromByteCount(const QByteArray& output);
};

}  // namespace tessora
