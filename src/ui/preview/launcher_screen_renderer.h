#pragma once

// Pictures of the launcher's screens for review: every signed-out screen, the main screen with its
// profile, settings, dialogs and download panels, and the notification card, with fixture data, in
// the wide (1440 × 810) and narrow (800 × 700) layouts and in the chosen languages (English and
// Ukrainian unless told), as PNG files named <screen>_<layout>_<language>.png, with clipped-texts.txt
// listing every label or button whose text does not fit.

#include <QString>
#include <QStringList>

namespace tessora {

// Needs a QApplication. Runs a session in a throw-away home folder against a small in-process
// stand-in for the auth service on 127.0.0.1, with no platform services. Returns 0 when every
// picture was written, 1 otherwise (the failures are printed to stderr).
// `screens` names the screens to draw (all when empty).
int renderLauncherScreens(const QString& directory,
                          const QStringList& languages = {QStringLiteral("en"), QStringLiteral("uk")},
                          const QStringList& screens = {});

}  // namespace tessora
