#pragma once

// What floats over the bottom of the main screen while the launcher works: the panel of the
// featured download and the panel of the running game. The host lays them over the shell's content
// and updates them when the downloads or the running game change.

#include "services/desktop/download_task.h"
#include "ui/widgets/painted_accessibility.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace tessora {
class AppStrings;
class DownloadsController;
class LaunchController;
class SettingsController;
}  // namespace tessora

namespace tessora::ui {

// The download to feature: the first downloading record in list order that is not the launcher
// update; the launcher update only when nothing else downloads; nothing when none downloads.
std::optional<DownloadTask> primaryDownloadTask(const QList<DownloadTask>& downloads);

// `progress` × 100, clamped to 0..100, rounded, with "%".
QString progressPercentText(double progress);

// Reads as a group named by its title.
class PinnedDownloadPanel : public QWidget, public PaintedAccessibility {
  Q_OBJECT

 public:
  PinnedDownloadPanel(DownloadsController& downloads, SettingsController& settings, QWidget* parent = nullptr);

  QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
  QString paintedAccessibleName() const override;

  void setTask(const DownloadTask& task);
  const QString& taskId() const { return taskId_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DownloadsController& downloads_;
  SettingsController& settings_;
  QString taskId_;
  QLabel* title_ = nullptr;
  QLabel* item_;
  QLabel* percent_;
  QPushButton* cancel_;
  QProgressBar* bar_;
  QLabel* version_;
  QLabel* status_;
  QLabel* speed_;
  QLabel* remaining_;
};

// Reads as a group named by its title.
class RunningGamePanel : public QWidget, public PaintedAccessibility {
  Q_OBJECT

 public:
  explicit RunningGamePanel(QWidget* parent = nullptr);

  QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
  QString paintedAccessibleName() const override;

  void setGame(const AppStrings& strings, const QString& gameTitle, std::optional<qint64> processId);

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QLabel* title_ = nullptr;
  QLabel* action_;
};

class DownloadOverlayHost : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWideSideMargin = 28;
  static constexpr int kNarrowSideMargin = 16;
  static constexpr int kAboveBottomMenu = 74;
  static constexpr int kBottomMargin = 18;
  static constexpr int kPanelGap = 10;
  static constexpr int kMaxPanelWidth = 720;

  // `content` fills the host; the panels float over its bottom. Without a launch controller no
  // running game is shown.
  DownloadOverlayHost(DownloadsController& downloads, SettingsController& settings, LaunchController* launch,
                      QWidget* content, QWidget* parent = nullptr);

  // `leftInset`: the part of the left edge the panels keep clear of (the wide layout's sidebar).
  void setLayoutMode(bool wide, bool bottomMenuShown, int leftInset = 0);
  // Opens a game's page; without it (the messenger window) no running-game panel is shown.
  void setOpenGame(std::function<void(const QString& gameId)> openGame);

  QWidget* content() const { return content_; }
  PinnedDownloadPanel* downloadPanel() const { return downloadPanel_; }
  RunningGamePanel* runningGamePanel() const { return runningPanel_; }
  // The area the panels take, in the host's coordinates (empty when none is shown).
  QRect panelsGeometry() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void place();

  DownloadsController& downloads_;
  SettingsController& settings_;
  QPointer<LaunchController> launch_;  // gone with the session
  QWidget* content_;
  QWidget* column_;
  PinnedDownloadPanel* downloadPanel_;
  RunningGamePanel* runningPanel_;
  std::function<void(const QString&)> openGame_;
  bool wide_ = true;
  bool bottomMenuShown_ = false;
  int leftInset_ = 0;
};

}  // namespace tessora::ui
