#include "services/desktop/system_memory_service.h"

#include <QByteArray>
#include <QCoroProcess>
#include <QProcess>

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
    maximum = std::min<qint64>(4096, *totalMb * 9 / 10);
  }
  plan.maximumMb = static_cast<int>(std::max<qint64>(1024, maximum));
  return plan;
}

QCoro::Task<SystemMemoryPlan> SystemMemoryService::buildPlan() const {
  co_return SystemMemoryPlan::forTotalMemory(co_await totalPhysicalMemoryMb());
}

QCoro::Task<std::optional<qint64>> SystemMemoryService::totalPhysicalMemoryMb() const {
#if defined(Q_OS_MACOS)
  co_return co_await _memoryFromSysctl();
#else
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) {
    co_return std::nullopt;
  }
  co_return static_cast<qint64>(pages) * pageSize / kBytesPerMb;
#endif
}

QCoro::Task<std::optional<qint64>> SystemMemoryService::_memoryFromSysctl() {
  QProcess process;
  process.setProgram(QStringLiteral("sysctl"));
  process.setArguments({QStringLiteral("-n"), QStringLiteral("hw.memsize")});
  const std::chrono::milliseconds limit(2000);
  if (!co_await qCoro(process).start(QIODevice::ReadOnly, limit) || !co_await qCoro(process).waitForFinished(limit)) {
    process.kill();
    co_return std::nullopt;
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    co_return std::nullopt;
  }
  co_return _megabytesFromByteCount(process.readAllStandardOutput());
}

std::optional<qint64> SystemMemoryService::_megabytesFromByteCount(const QByteArray& output) {
  bool ok = false;
  const qint64 bytes = output.trimmed().toLongLong(&ok);
  if (!ok) {
    return std::nullopt;
  }
  return bytes / kBytesPerMb;
}

}  // namespace tessora
