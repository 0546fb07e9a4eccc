#pragma once

// The dialog shown when the game could not start or ended with a failure: the session's report as
// selectable, scrollable text, "Open log folder" (only with a log path) and "Close".

#include <QDialog>
#include <QUrl>

#include <functional>

namespace tessora {
class AppStrings;
}

namespace tessora::ui {

class GameFailureDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxWidth = 620;
  static constexpr int kMaxHeight = 520;

  // `openUrl` hands a local folder to the system's file manager; false when it could not.
  GameFailureDialog(const AppStrings& strings, const QString& report, const QString& logPath,
                    std::function<bool(const QUrl&)> openUrl, QWidget* parent = nullptr);

  QString report() const { return report_; }
  // The folder that holds the log, as an absolute path; empty without a log path.
  QString logFolder() const;

 signals:
  // The log folder does not exist or the system could not open it; the dialog stays open.
  void logFolderUnavailable();

 private:
  void openLogFolder();

  QString report_;
  QString logPath_;
  std::function<bool(const QUrl&)> openUrl_;
};

}  // namespace tessora::ui
