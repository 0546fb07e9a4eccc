#pragma once

// Helpers for the widget tests: find a widget by its automation key, type into a field, press a
// button the way a user would (a disabled button does nothing).

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <QtTest/QTest>

#include <stdexcept>

namespace tessora::test {

template <typename W = QWidget>
W* byKey(const QWidget* root, const QString& key) {
  return root ? root->findChild<W*>(key) : nullptr;
}

inline void typeInto(const QWidget* root, const QString& key, const QString& text) {
  auto* field = byKey<QLineEdit>(root, key);
  if (!field) throw std::runtime_error(QString(QStringLiteral("no field ") + key).toStdString());
  field->setText(text);
}

inline void press(const QWidget* root, const QString& key) {
  auto* button = byKey<QPushButton>(root, key);
  if (!button) throw std::runtime_error(QString(QStringLiteral("no button ") + key).toStdString());
  button->click();
}

// The error text under a field ("" when none is shown).
inline QString fieldError(const QWidget* root, const QString& key) {
  auto* label = byKey<QLabel>(root, key + QStringLiteral("_error"));
  return label && !label->isHidden() ? label->text() : QString();
}

}  // namespace tessora::test
