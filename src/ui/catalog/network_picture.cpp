/*
 * Paints one picture box for a URL-addressed picture. The widget asks the loader for the picture
 * at its own width times the pixel ratio on every paint. When the loader reports that its address
 * has finished, the widget repaints, and that repaint asks again. `paintPictureResult` turns the
 * loader's answer into the picture, a loading box or the chosen fallback.
 */
#include "ui/catalog/network_picture.h"

#include "ui/catalog/catalog_pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace tessora::ui {

void paintPictureResult(QPainter& painter, const QRectF& box, const NetworkImageLoader::Result& result,
                        NetworkPicture::Fallback fallback) {
  // `ready` and `loading` return here; only `failed` falls through to the fallback switch.
  switch (result.state) {
    case NetworkImageLoader::State::ready:
      paintCover(painter, box, result.image);
      return;
    case NetworkImageLoader::State::loading:
      paintLoadingBox(painter, box);
      return;
    case NetworkImageLoader::State::failed:
      break;
  }
  switch (fallback) {
    case NetworkPicture::Fallback::game: paintDefaultGamePicture(painter, box); break;
    case NetworkPicture::Fallback::emoji: paintEmojiPicture(painter, box); break;
    case NetworkPicture::Fallback::developer: paintDeveloperLogo(painter, box); break;
  }
}

NetworkPicture::NetworkPicture(Fallback fallback, QWidget* parent, NetworkImageLoader* loader)
    : QWidget(parent), fallback_(fallback), loader_(loader ? loader : &NetworkImageLoader::shared()) {
  installPaintedAccessibility();
  // The loader emits the trimmed address, so the stored address is trimmed before it is compared;
  // any load of that address triggers a repaint, whatever the width.
  connect(loader_, &NetworkImageLoader::finished, this, [this](const QString& address) {
    if (address_ && address_->trimmed() == address) update();
  });
}

void NetworkPicture::setAddress(const std::optional<QString>& address) {
  // An unchanged optional, whether both are empty or both hold equal text, skips the repaint.
  if (address_ == address) return;
  address_ = address;
  update();
}

void NetworkPicture::setCornerRadius(int radius) {
  radius_ = radius;
  update();
}

void NetworkPicture::setCircular(bool circular) {
  circular_ = circular;
  update();
}

NetworkImageLoader::Result NetworkPicture::current() {
  // No address, or an empty one, shows the fallback without asking the loader.
  if (!address_ || address_->trimmed().isEmpty()) return {NetworkImageLoader::State::failed, {}};
  return loader_->request(*address_, NetworkImageLoader::decodeWidthFor(width(), devicePixelRatioF()));
}

NetworkPicture::Shown NetworkPicture::shown() {
  switch (current().state) {
    case NetworkImageLoader::State::ready: return Shown::picture;
    case NetworkImageLoader::State::loading: return Shown::loading;
    case NetworkImageLoader::State::failed: break;
  }
  return Shown::fallback;
}

bool NetworkPicture::paintedAccessibleBusy() const {
  // The loader answers from its cache; asking starts the load the box would start when painted.
  return const_cast<NetworkPicture*>(this)->shown() == Shown::loading;
}

void NetworkPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  QPainterPath clip;
  // The clip is set before painting, so the picture, the loading box and the fallback all share
  // the circle or the rounded corners.
  if (circular_) {
    clip.addEllipse(box);
  } else {
    clip.addRoundedRect(box, radius_, radius_);
  }
  painter.setClipPath(clip);
  paintPictureResult(painter, box, current(), fallback_);
}

}  // namespace tessora::ui
