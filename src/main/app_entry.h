#pragma once

#include "main/launcher_host_channel.h"

#include <QStringList>
#include <QtCore/qglobal.h>

#if defined(TESSORA_APP_LIBRARY)
#define TESSORA_APP_EXPORT Q_DECL_EXPORT
#else
#define TESSORA_APP_EXPORT Q_DECL_IMPORT
#endif

// The entry point of every launcher process (launcher window, messenger window, notification).
// Without a host: creates the application object itself, then runs as runLauncherApplication without
// a channel or incoming links.
extern "C" TESSORA_APP_EXPORT int tessoraAppMain(int argc, char** argv);

namespace tessora {

// "--render-screens DIR": draw every screen of the launcher to PNG files in DIR instead of starting.
inline constexpr char kRenderScreensSwitch[] = "--render-screens";
// "--render-languages=uk,de" or "all" with it: the languages drawn (default: en and uk).
inline constexpr char kRenderLanguagesSwitch[] = "--render-languages";
// "--render-only=login,friends" with it: only these screens (default: every screen).
inline constexpr char kRenderOnlySwitch[] = "--render-only";
// "--render-font-scale=1.25" with it: the desktop's interface font that many times the designed size.
inline constexpr char kRenderFontScaleSwitch[] = "--render-font-scale";

// The entry point for a host program that has created the QApplication: opens the startup log,
// chooses the kind of process from `arguments` (the command line without the program), starts its
// window and runs the event loop until the process ends; returns the exit code. The host's channel and
// link source, when given, must live until it returns.
TESSORA_APP_EXPORT int runLauncherApplication(const QStringList& arguments, LauncherHost host);

}  // namespace tessora
