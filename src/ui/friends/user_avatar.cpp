/*
 * Draws a user's avatar and wraps that drawing in a fixed-size widget. paintUserAvatar asks the
 * shared network image loader for the picture at each paint. It draws the picture clipped to a
 * circle or rounded square when the picture is ready, and a letter tile otherwise, then adds an
 * optional border and status dot. UserAvatar listens for the loader's finished signal and repaints
 * when its own address arrives, so the first paint may show the letter and a later one the
 * picture.
 */
#include "ui/friends/user_avatar.h"

#include "ui/catalog/network_image_loader.h"
#include "ui/theme/launcher_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace tessora::ui {

QString avatarLetter(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper();
}

void paintUserAvatar(QPainter& painter, const QRectF& box, const std::optional<QUrl>& picture, const QString& letter,
                     const AvatarLook& look) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // A negative cornerRadius gives half the width, which makes a circle for a square box.
  const qreal radius = look.cornerRadius < 0 ? box.width() / 2 : look.cornerRadius;
  shape.addRoundedRect(box, radius, radius);

  QImage image;
  if (picture && NetworkImageLoader::isLoadableAddress(picture->toString())) {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const auto result = NetworkImageLoader::shared().request(
        picture->toString(), NetworkImageLoader::decodeWidthFor(box.width() * 2, ratio));
    // Any state other than ready leaves the image null, so the letter tile is drawn instead.
    if (result.state == NetworkImageLoader::State::ready) image = result.image;
  }
  painter.setClipPath(shape);
  if (!image.isNull()) {
    // Cover the box: scale to fill, centred.
    const QSizeF scaled = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2, scaled.width(),
                        scaled.height());
    painter.drawImage(target, image);
  } else {
    painter.fillPath(shape, QColor(palette::kAccentSoft));
    painter.setPen(QColor(palette::kAccentDeep));
    painter.setFont(LauncherTheme::font(std::max(10, int(box.height() * 0.42)), QFont::Bold));
    painter.drawText(box, Qt::AlignCenter, letter);
  }
  // Clipping is turned off before the border and the dot, because both extend past the shape.
  painter.setClipping(false);
  if (look.whiteBorder) {
    painter.setPen(QPen(QColor(palette::kSurface), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
  }
  if (look.online) {
    // A 40-pixel box gives 9.6, raised to the minimum of 10; an 80-pixel box gives a dot of 19.2.
    const qreal dot = std::max<qreal>(10, box.width() * 0.24);
    const QRectF dotBox(box.right() - dot + 1, box.bottom() - dot + 1, dot, dot);
    painter.setPen(QPen(QColor(palette::kSurface), 2));
    painter.setBrush(QColor(*look.online ? palette::kSuccess : palette::kDisabled));
    painter.drawEllipse(dotBox);
  }
  painter.restore();
}

UserAvatar::UserAvatar(int size, QWidget* parent) : QWidget(parent) {
  installPaintedAccessibility();
  setFixedSize(size, size);
  connect(&NetworkImageLoader::shared(), &NetworkImageLoader::finished, this, [this](const QString& address) {
    // Repaints only when the finished address is this widget's picture.
    if (picture_ && picture_->toString() == address) update();
  });
}

void UserAvatar::setUser(const std::optional<QUrl>& picture, const QString& letterSource) {
  picture_ = picture;
  letter_ = avatarLetter(letterSource);
  user_ = letterSource.trimmed();
  update();
}

void UserAvatar::setLook(const AvatarLook& look) {
  look_ = look;
  update();
}

void UserAvatar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The 1-pixel inset leaves room for the antialiased edge and the border stroke.
  paintUserAvatar(painter, QRectF(rect()).adjusted(1, 1, -1, -1), picture_, letter_, look_);
}

}  // namespace tessora::ui
