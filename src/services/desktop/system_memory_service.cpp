/*
 * Reads the machine's physical memory and turns it into heap bounds for the game. buildPlan awaits
 * totalPhysicalMemoryMb, which on macOS asks sysctl through the stored runner and elsewhere
 * multiplies sysconf's page count by page size, then hands the result to forTotalMemory.
 */
#include "services/desktop/system_memory_service.h"

#include <unistd.h>

namespace tessora {

namespace {
constexpr qint64 kBytesPerMb = 1048576;
}

SystemMemoryPlan SystemMemoryPlan::forTotalMemory(std::optional<qint64> totalMb) {
  SystemMemoryPlan plan;
  plan.totalMb = totalMb;
  qint64 maximum = 4096;
  if (totalMb && *totalMb >= 1) {
    // Takes 90 % of the total, capped at 4096 MiB: 2048 MiB gives 1843, and 8192 MiB gives 7372,
    // so 4096.
    maximum = std::min<qint64>(4096, *totalMb * 9 / 10);
  }
  // The floor applies after the cap, so a 1000 MiB machine (900) still gets 1024; minimum and
  // recommended keep their defaults.
  plan.maximumMb = static_cast<int>(std::max<qint64>(1024, maximum));
  return plan;
}

SystemMemoryService::SystemMemoryService(ProcessRunner runner) : _runner(std::move(runner)) {}

QCoro::Task<SystemMemoryPlan> SystemMemoryService::buildPlan() const {
  co_return SystemMemoryPlan::forTotalMemory(co_await totalPhysicalMemoryMb());
}

QCoro::Task<std::optional<qint64>> SystemMemoryService::totalPhysicalMemoryMb() const {
#if defined(Q_OS_MACOS)
  co_return co_await memoryFromSysctl(_runner);
#else
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) {
    co_return std::nullopt;
  }
  co_return static_cast<qint64>(pages) * pageSize / kBytesPerMb;
#endif
}

QCoro::Task<std::optional<qint64>> SystemMemoryService::memoryFromSysctl(ProcessRunner runner) {
  const QStringList arguments{QStringLiteral("-n"), QStringLiteral("hw.memsize")};
  const ProcessRunResult result =
      co_await runner(QStringLiteral("sysctl"), arguments, QString(), std::chrono::milliseconds(2000));
  if (result.outcome != ProcessRunResult::Outcome::finished || result.exitCode != 0) {
    co_return std::nullopt;
  }
  bool ok = false;
  const qint64 bytes = result.standardOutput.trimmed().toLongLong(&ok);
  if (!ok || bytes < 0) {
    co_return std::nullopt;
  }
  co_return bytes / kBytesPerMb;
}

}  // namespace tessora
