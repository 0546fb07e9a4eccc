#pragma once

// The rows of the profile and app settings pages: a coloured icon tile, a label, an optional
// subtitle and a chevron; the whole row is one button.

#include "ui/theme/launcher_theme.h"

#include <QPushButton>

class QLabel;

namespace tessora::ui {

class ProfileRow : public QPushButton {
  Q_OBJECT

 public:
  ProfileRow(const QString& key, Glyph glyph, const QColor& tile, QWidget* parent = nullptr);

  void setTexts(const QString& label, const QString& subtitle = {});
  // Red text and no chevron (the sign-out row).
  void setDanger(bool danger);
  QString label() const;
  QString subtitle() const;

 private:
  QLabel* label_;
  QLabel* subtitle_;
  QLabel* chevron_;
};

// A white rounded group of rows with an optional title above it; rows are separated by thin lines
// (none under the last).
class RowGroup : public QWidget {
  Q_OBJECT

 public:
  explicit RowGroup(const QString& key, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void addRow(ProfileRow* row);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* title_;
  QWidget* box_;
  QList<ProfileRow*> rows_;
};

}  // namespace tessora::ui
