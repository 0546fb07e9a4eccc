/*
 * Creates the themed label and button of the friends screens. Each sets its object name from the
 * key and applies a theme role. The label is forced to plain text, so markup in service-provided
 * text shows exactly as written.
 */
#include "ui/friends/social_widgets.h"

#include <QLabel>
#include <QPushButton>

namespace tessora::ui {

QLabel* makePlainLabel(const QString& key, TextSize size, QFont::Weight weight, const char* roleName, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(key);
  label->setTextFormat(Qt::PlainText);
  label->setFont(LauncherTheme::font(size, weight));
  LauncherTheme::setRole(label, roleName);
  return label;
}

QPushButton* makeButton(const QString& key, const QString& text, const char* roleName, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(key);
  // Every button made here shows the pointing-hand cursor.
  button->setCursor(Qt::PointingHandCursor);
  LauncherTheme::setRole(button, roleName);
  return button;
}

}  // namespace tessora::ui
