#pragma once

// The frame around all of the launcher's content. Without the title bar it shows the content
// unchanged (the native title bar is used); with it, a 40-pixel custom title bar sits above the
// content: the logo, a thin separator, "Launcher", an area that moves the window when dragged, and
// the minimise, maximise-or-restore and close buttons, which act on the window directly.

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tessora::ui {

class LauncherWindowFrame : public QWidget {
  Q_OBJECT

 public:
  LauncherWindowFrame(bool showTitleBar, bool dark, QWidget* child = nullptr, QWidget* parent = nullptr);

  bool showTitleBar() const { return showTitleBar_; }
  bool isDark() const { return dark_; }
  // Dark: light text and icons on the dark background (used while nobody is signed in).
  void setDark(bool dark);

  // Replaces the content; the old content is deleted.
  void setChild(QWidget* child);
  QWidget* child() const { return child_; }

  // Whether the bar shows the restore button (the window is maximised) rather than maximise.
  bool showsRestoreButton() const { return maximized_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  class TitleBar;

  void followWindowState();
  void restyle();

  bool showTitleBar_;
  bool dark_;
  bool maximized_ = false;
  QWidget* watchedWindow_ = nullptr;
  QVBoxLayout* layout_;
  TitleBar* titleBar_ = nullptr;
  QWidget* child_ = nullptr;
};

}  // namespace tessora::ui
