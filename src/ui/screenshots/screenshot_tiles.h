#pragma once

// What the gallery, the viewer and the game page's strip say about a screenshot and how they paint
// its picture: the game's name (title, else id, else "Unknown game"), the local timestamp, the
// caption under a card, and the picture box (the picture cut to the box, a grey box while it is
// decoded, a broken-picture symbol when it cannot be read).

#include "l10n/app_strings.h"
#include "models/game_screenshot.h"
#include "ui/screenshots/screenshot_image_loader.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace tessora::ui {

// The screenshot's game: title, else id, else "Unknown game".
QString screenshotGameName(const AppStrings& strings, const GameScreenshot& screenshot);
// The same for a group.
QString screenshotGroupName(const AppStrings& strings, const ScreenshotGameGroup& group);

// Local time as "05.03.2026  14:07" (two spaces between date and time).
QString formatScreenshotTimestamp(const QDateTime& time);

// The line under a card: the version label, " • " and the timestamp; the timestamp alone without a label.
QString screenshotCaption(const GameScreenshot& screenshot);

// Paints what a picture box shows for a loader result.
void paintScreenshotPicture(QPainter& painter, const QRectF& box, const ScreenshotImageLoader::Result& result,
                            bool cover = true);

// A broken-picture symbol on a dark or light box.
void paintBrokenPicture(QPainter& painter, const QRectF& box, bool onDark);

// Answers a tool tip event of a view of screenshots: the file name of the screenshot at `index` over
// its `area`, or no tip (and the event left to others) where there is none.
void showScreenshotToolTip(QWidget* view, QHelpEvent* help, const QList<GameScreenshot>& screenshots, int index,
                           const QRect& area);

}  // namespace tessora::ui
