#pragma once

// Pictures of the moderation desk for the screen renderer: the queue (with its reviews, empty,
// failed, without the right), a review (launchable, blocked, failed to load), the review's
// world-type question and the main screen with the "To review" item and its badge, each wide
// (1440 × 810) and narrow (800 × 700), named <screen>_<layout>_<language>.png.

#include "state/account.h"

#include <QString>
#include <QStringList>

namespace tessora {

class PlatformBootstrap;

namespace ui {

// The screen names these pictures use.
QStringList moderationPreviewScreens();

// Signs a new account in through the auth stand-in of `options` against a small moderation service
// of its own on 127.0.0.1 and writes the pictures. Needs a QApplication and HOME pointing at a
// throw-away folder. False when a picture was not written.
bool renderModerationScreens(const QString& directory, const QString& language, PlatformBootstrap& platform,
                             SessionOptions options);

}  // namespace ui
}  // namespace tessora
