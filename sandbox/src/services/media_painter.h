#pragma once

// Pictures of the sandbox, drawn with QPainter: game icons and screenshots, avatars and category
// icons. Each is made on first request and kept in the media folder.

#include <QByteArray>
#include <QString>

namespace tessora::sandbox {

QByteArray paintGameIcon(const QString& title, int hue, int size);
QByteArray paintGameScreenshot(const QString& title, int hue, int index, int width, int height);
QByteArray paintAvatar(const QString& login, int size);
QByteArray paintCategoryIcon(const QString& name, int size);
// The same picture as AVIF (as the platform's website serves category icons); empty when it cannot be
// encoded.
QByteArray pngToAvif(const QByteArray& png);

}  // namespace tessora::sandbox
