#pragma once

// Starts work "without waiting": the one way to run a task nobody awaits. Whatever escapes the task
// goes to the failure recorder and never reaches the Qt event loop. The startup log installs itself as
// the recorder when it opens (it writes "Unhandled root-zone error"); until then a failure is written
// as a Qt warning.

#include <QCoroTask>
#include <QString>

#include <exception>

namespace tessora {

void startDetached(QCoro::Task<void> task, QString what = {});

// Receives what escaped a detached task and the task's description (may be empty). Must not throw.
using DetachedTaskFailureRecorder = void (*)(std::exception_ptr error, const QString& what) noexcept;

// nullptr: back to the Qt warning.
void setDetachedTaskFailureRecorder(DetachedTaskFailureRecorder recorder) noexcept;

}  // namespace tessora
