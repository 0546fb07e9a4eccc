#pragma once

// Pictures of the screenshot gallery for the screen renderer: the gallery in the main screen, the
// gallery filtered to one game, the gallery after a failed listing, the viewer, and a game's page
// with the player's own screenshots, each wide (1440 × 810) and narrow (800 × 700), named
// <screen>_<layout>_<language>.png.

#include "state/account.h"

#include <QString>
#include <QStringList>

namespace tessora {

class PlatformBootstrap;

namespace ui {

QStringList screenshotPreviewScreens();

// Writes generated screenshots with side files into a throw-away folder, signs a new account in
// through the auth stand-in of `options` and writes the pictures. Needs a QApplication and HOME
// pointing at a throw-away folder. False when a picture was not written.
bool renderScreenshotScreens(const QString& directory, const QString& language, PlatformBootstrap& platform,
                             SessionOptions options);

}  // namespace ui
}  // namespace tessora
