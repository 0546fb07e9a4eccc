#pragma once

// Pictures of the catalogue and game pages for the screen renderer: the games page, the catalogue
// page (as it opens, searching, with a category chosen, with nothing found), a game's page and its
// version and world-type questions, each wide (1440 × 810) and narrow (800 × 700), named
// <screen>_<layout>_<language>.png.

#include "state/account.h"

#include <QString>
#include <QStringList>

namespace tessora {

class PlatformBootstrap;

namespace ui {

// The screen names these pictures use.
QStringList catalogPreviewScreens();

// Signs a new account in through the auth stand-in of `options` against a small games service of
// its own on 127.0.0.1 (a fixed catalogue with generated pictures) and writes the pictures. Needs a
// QApplication and HOME pointing at a throw-away folder. False when a picture was not written.
bool renderCatalogScreens(const QString& directory, const QString& language, PlatformBootstrap& platform,
                          SessionOptions options);

}  // namespace ui
}  // namespace tessora
