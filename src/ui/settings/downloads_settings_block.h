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
class DownloadsController;
class SettingsController;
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

  DownloadsSettingsBlock(DownloadsController& downloads, SettingsController& settings, QWidget* parent = nullptr);

  bool buttonBesideTitle() const { return buttonBeside_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  class TaskCard;

  void retranslate();
  // Cards for the records: kept and updated where the id stays, made for new ids, dropped for gone ones.
  void syncCards();
  void updateCard(const QString& id);
  void placeButton();
  void reinstall();

  DownloadsController& downloads_;
  SettingsController& settings_;
  QLabel* title_;
  QLabel* subtitle_;
  QLabel* description_;
  QPushButton* reinstall_;
  QBoxLayout* header_;
  QVBoxLayout* cards_;
  QWidget* ready_ = nullptr;
  QList<TaskCard*> taskCards_;
  bool buttonBeside_ = true;
};

}  // namespace tessora::ui
