#pragma once

// A user's picture: the avatar from the user-content host when there is one and it loads, otherwise
// the first letter of the login (or "?") on a light orange tile. Drawn in a rounded square or a
// circle, with an optional status dot (green online, grey otherwise). The painting is shared with
// the friends list's delegate.

#include "ui/widgets/painted_accessibility.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class QPainter;

namespace tessora::ui {

// The upper-cased first character of the text; "?" for a blank one.
QString avatarLetter(const QString& text);

struct AvatarLook {
  int cornerRadius = -1;  // -1: a circle
  std::optional<bool> online;  // a status dot when set
  bool whiteBorder = false;
};

// Paints the avatar into `box`; asks the shared image loader for the picture (it repaints the
// widget that asked once the picture arrives).
void paintUserAvatar(QPainter& painter, const QRectF& box, const std::optional<QUrl>& picture, const QString& letter,
                     const AvatarLook& look);

// Reads as a graphic named after its user (the login or name it was given) unless named otherwise.
class UserAvatar : public QWidget, public PaintedAccessibility {
  Q_OBJECT

 public:
  UserAvatar(int size, QWidget* parent = nullptr);

  void setUser(const std::optional<QUrl>& picture, const QString& letterSource);
  void setLook(const AvatarLook& look);
  const std::optional<QUrl>& picture() const { return picture_; }
  const QString& letter() const { return letter_; }

  QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  QString paintedAccessibleName() const override { return user_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QUrl> picture_;
  QString letter_ = QStringLiteral("?");
  QString user_;
  AvatarLook look_;
};

}  // namespace tessora::ui
