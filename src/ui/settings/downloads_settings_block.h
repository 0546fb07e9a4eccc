#pragma once

// The "Launcher files" block: every download of the session as a card (title, status in its colour,
// progress, speed and remaining time, cancel where allowed, the error), the explanation of what is
// stored locally and "Reinstall all".

#include "services/desktop/download_task.h"
#include "ui/theme/launcher_theme.h"

#include <QWidget>

class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tessora {
class SessionController;
}

namespace tessora::ui {

// Green for complete, red for failed, grey for cancelled, orange otherwise.
Tone downloadStatusTone(DownloadStatus status);
QColor downloadStatusColor(DownloadStatus status);

class DownloadsSettingsBlock : public QWidget {
  Q_OBJECT

 public:
  // From this width on the button sits beside the title, else under it.
  static constexpr int kButtonBesideFrom = 620;

  explicit DownloadsSettingsBlock(SessionController& session, QWidget* parent = nullptr);

  bool buttonBesideTitle() const { return buttonBeside_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void placeButton();
  void reinstall();

  SessionController& session_;
  QLabel* title_;
  QLabel* subtitle_;
  QLabel* description_;
  QPushButton* reinstall_;
  QBoxLayout* header_;
  QVBoxLayout* cards_;
  bool buttonBeside_ = true;
};

}  // namespace tessora::ui
