#pragma once

// Starts work "without waiting": the one way to run a task nobody awaits. Whatever escapes the task is
// recorded in the startup log as "Unhandled root-zone error" and never reaches the Qt event loop.

#include <QCoroTask>
#include <QString>

namespace tessora {

void startDetached(QCoro::Task<void> task, QString what = {});

}  // namespace tessora
