#pragma once

// Small building blocks of the friends and profile screens: a plain-text label in a size and role
// of the theme, and a themed button with its automation name. Names, statuses and descriptions
// from the services are always plain text.

#include "ui/theme/launcher_theme.h"

class QLabel;
class QPushButton;

namespace tessora::ui {

QLabel* makePlainLabel(const QString& key, TextSize size, QFont::Weight weight, const char* roleName, QWidget* parent);
QPushButton* makeButton(const QString& key, const QString& text, const char* roleName, QWidget* parent);

}  // namespace tessora::ui
