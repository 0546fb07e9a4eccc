#pragma once

// Finds and loads the character editor's web engine plugin, once, on first use. Where the build has
// no web engine, or the plugin cannot be loaded here, there is none and the Character section shows
// its fallback card.

#include <QByteArray>
#include <QString>

namespace tessora::ui {

class CharacterWebEngine;

// Whether this build comes with the web engine plugin at all.
bool characterWebEngineBuilt();
// The engine; null when there is none. Loading it loads QtWebEngine: call it only when the editor
// is about to be shown.
CharacterWebEngine* characterWebEngine();
// Whether the web engine may be started by this process. Chromium's sandbox refuses to start as root on
// Linux and ends the whole process, so root needs the sandbox switched off: QTWEBENGINE_DISABLE_SANDBOX=1
// or "--no-sandbox" among QTWEBENGINE_CHROMIUM_FLAGS (a container). The arguments are the facts of the
// running process; webEngineMayStartHere() reads them.
bool webEngineMayStart(bool runsAsRoot, const QByteArray& disableSandbox, const QByteArray& chromiumFlags);
bool webEngineMayStartHere();
// Looks in `folder` before the program's own plugin folders (tests run from their own folder).
void setCharacterWebEnginePluginFolder(const QString& folder);

}  // namespace tessora::ui
