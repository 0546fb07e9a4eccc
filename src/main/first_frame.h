#pragma once

// "After the first frame": the moment the process has drawn a window for the first time.

#include <QCoroTask>
#include <QStringList>

#include <functional>

namespace tessora {

// Runs `action` once, from the event loop, right after the first window of the process has been
// exposed and drawn; when a window is already showing, on the next turn of the event loop. Needs a
// QGuiApplication (or QApplication); without one the action never runs.
void runAfterFirstFrame(std::function<void()> action);

// Starts the asynchronous window set-up `action` right after the first frame, without awaiting it;
// whatever it throws is recorded in the startup log as "Desktop window configuration failed".
void configureWindowAfterFirstFrame(std::function<QCoro::Task<void>()> action);

// After the first frame: StartupDiagnostics::recordFirstFrame with these arguments (the startup log
// line and the readiness file of "--bootstrap-ready-file=").
void registerFirstFrameSignal(QStringList arguments);

}  // namespace tessora
