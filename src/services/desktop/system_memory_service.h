#pragma once

// The machine's physical memory and the bounds it sets for the game's heap.

#include "services/desktop/process_runner.h"

#include <QCoroTask>
#include <QtGlobal>

#include <algorithm>
#include <optional>

namespace tessora {

struct SystemMemoryPlan {
  int minimumMb = 1024;
  int maximumMb = 4096;
  int recommendedMb = 1024;
  std::optional<qint64> totalMb;  // the machine's physical memory in MiB, when it could be read

  // At most 4096 MiB and at most 90 % of the machine's memory, never below 1024 MiB.
  static SystemMemoryPlan forTotalMemory(std::optional<qint64> totalMb);

  int clamp(qint64 megabytes) const { return static_cast<int>(std::clamp<qint64>(megabytes, minimumMb, maximumMb)); }

  bool operator==(const SystemMemoryPlan&) const = default;
};

class SystemMemoryService {
 public:
  // The runner is used where the memory size comes from the "sysctl" command (macOS).
  explicit SystemMemoryService(ProcessRunner runner = runProcessToCompletion);

  QCoro::Task<SystemMemoryPlan> buildPlan() const;

  // MiB, rounded down; nothing when the system does not tell.
  QCoro::Task<std::optional<qint64>> totalPhysicalMemoryMb() const;

  // "sysctl -n hw.memsize" with a 2-second limit: the byte count in MiB, or nothing when the command
  // fails, times out or prints something other than an integer.
  static QCoro::Task<std::optional<qint64>> memoryFromSysctl(ProcessRunner runner);

 private:
  ProcessRunner _runner;
};

}  // namespace tessora
