#pragma once

// Pictures of the launcher's screens for review: every signed-out screen, the main screen with its
// profile, settings, dialogs and download panels, and the notification card, with fixture data, in
// the wide (1440 × 810) and narrow (800 × 700) layouts and in English and Ukrainian, as PNG files
// named <screen>_<layout>_<language>.png.

#include <QString>

namespace tessora {

// Needs a QApplication. Runs a session in a throw-away home folder against a small in-process
// stand-in for the auth service on 127.0.0.1, with no platform services. Returns 0 when every
// picture was written, 1 otherwise (the failures are printed to stderr).
int renderLauncherScreens(const QString& directory);

}  // namespace tessora
