#pragma once

// A box that shows a picture from the network: the built-in fallback without an address or when
// the picture cannot be had, a grey loading box while it is on its way, else the picture cut to
// the box's proportions. It is decoded at the box's width times the screen's pixel ratio. It reads as
// a graphic named by its accessibleName (what the picture shows), busy while the picture loads.

#include "ui/catalog/network_image_loader.h"
#include "ui/widgets/painted_accessibility.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace tessora::ui {

class NetworkPicture : public QWidget, public PaintedAccessibility {
  Q_OBJECT

 public:
  enum class Fallback { game, emoji, developer };
  enum class Shown { fallback, loading, picture };

  explicit NetworkPicture(Fallback fallback, QWidget* parent = nullptr,
                          NetworkImageLoader* loader = nullptr);  // null: the shared loader

  void setAddress(const std::optional<QString>& address);
  const std::optional<QString>& address() const { return address_; }
  void setCornerRadius(int radius);
  void setCircular(bool circular);

  // What the box shows now (asking for the picture when it is not there yet).
  Shown shown();

  QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  bool paintedAccessibleBusy() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  NetworkImageLoader::Result current();

  Fallback fallback_;
  NetworkImageLoader* loader_;
  std::optional<QString> address_;
  int radius_ = 0;
  bool circular_ = false;
};

// Paints what a picture box shows: the picture, the loading box or the fallback.
void paintPictureResult(QPainter& painter, const QRectF& box, const NetworkImageLoader::Result& result,
                        NetworkPicture::Fallback fallback);

}  // namespace tessora::ui
