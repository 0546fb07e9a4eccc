#pragma once

// The pieces of the signed-out screens: the page frame with the brand panel, the input line with its
// check, the main action button with its busy state, and the message banner.

#include "ui/theme/launcher_theme.h"
#include "ui/widgets/painted_accessibility.h"

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedLayout;
class QVBoxLayout;

namespace tessora::ui {

class BusyIndicator;

// One input line: white, filled, the label as hint text, an error text under it.
class TessoraAuthField : public QWidget {
  Q_OBJECT

 public:
  enum class KeyboardAction { next, done };
  // The check: an error text, or none when the text is fine.
  using Check = std::function<std::optional<QString>(const QString& text)>;

  // `key` is the input line's object name (its automation key).
  TessoraAuthField(const QString& key, bool hiddenText, KeyboardAction action, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  void setCheck(Check check) { check_ = std::move(check); }
  void setEmailKeyboard();

  QString text() const;
  void setText(const QString& text);
  QLineEdit* input() const { return input_; }

  // Runs the check and shows or clears its error text; true when the text passed.
  bool validate();
  // Runs the check again when an error is shown (the language changed).
  void refreshError();
  QString errorText() const;

 signals:
  // The keyboard's done key was pressed in a field whose action is `done`.
  void doneRequested();

 private:
  void showError(const std::optional<QString>& error);

  QLineEdit* input_;
  QLabel* error_;
  Check check_;
  KeyboardAction action_;
};

// The main action: 60 pixels high, the label in upper case; while busy a spinning indicator replaces
// the label and the button does nothing.
class AuthGradientButton : public QPushButton {
  Q_OBJECT

 public:
  explicit AuthGradientButton(const QString& key, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  QString label() const { return label_; }
  void setBusy(bool busy);
  bool isBusy() const { return busy_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString label_;
  bool busy_ = false;
  BusyIndicator* indicator_;
};

enum class AuthMessageType { error, info, success };

// A message box with an icon: red, violet or green by type. It reads as an alert named by its text,
// announced when it appears or its text changes while shown.
class AuthMessageBanner : public QWidget, public PaintedAccessibility {
  Q_OBJECT

 public:
  AuthMessageBanner(AuthMessageType type, QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const;

  QAccessible::Role accessibleRole() const override { return QAccessible::AlertMessage; }
  QString paintedAccessibleName() const override { return text(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  AuthMessageType type_;
  QLabel* text_;
};

// A text button drawn as a link.
QPushButton* makeLinkButton(const QString& key, bool onDark, QWidget* parent = nullptr);

// The page frame of the sign-in and registration screens: the background picture over the whole
// window and, in the middle, at most 430 pixels wide, the brand panel (logo, icon, title on at most
// two lines, subtitle when not blank) above the form. The page scrolls when it does not fit.
class AuthScaffold : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxContentWidth = 430;

  AuthScaffold(Glyph icon, QWidget* form, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  QString title() const;
  QString subtitle() const;

 private:
  QLabel* title_;
  QLabel* subtitle_;
};

// A stack of pages over the first page, for screens that open another screen "as a new page".
class PageStack : public QWidget {
  Q_OBJECT

 public:
  explicit PageStack(QWidget* firstPage, QWidget* parent = nullptr);

  // The nearest page stack around a widget, or none.
  static PageStack* of(QWidget* widget);

  void push(QWidget* page);
  // Closes the top page (never the first).
  void pop();
  void popToFirst();
  int depth() const;
  QWidget* currentPage() const;

 private:
  QStackedLayout* layout_;
};

}  // namespace tessora::ui
