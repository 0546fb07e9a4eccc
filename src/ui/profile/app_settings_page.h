#pragma once

// The narrow layout's "App settings" page: the language picker, the legal pages and the support
// contacts. Addresses go to the system's opener; one it cannot open is shown in a notice.

#include <QUrl>
#include <QWidget>

#include <functional>

namespace tessora {
class SettingsController;
}

namespace tessora::ui {

class FloatingNotice;
class ProfileRow;

class AppSettingsPage : public QWidget {
  Q_OBJECT

 public:
  // `openAccountAndPrivacy` opens the profile settings window; unset: no "Account and privacy" row.
  AppSettingsPage(SettingsController& settings, std::function<bool(const QUrl&)> openUrl, QWidget* parent = nullptr,
                  std::function<void()> openAccountAndPrivacy = {});

  // The address a row opens, by the row's key; empty for rows that open no address.
  QUrl addressOf(const QString& rowKey) const;
  FloatingNotice* notice() const;

 private:
  void refresh();
  void open(const QString& rowKey);

  SettingsController& settings_;
  std::function<bool(const QUrl&)> openUrl_;
  std::function<void()> openAccountAndPrivacy_;
  QList<ProfileRow*> rows_;
};

// A new e-mail to `address` with the subject (by default "Tessora Launcher").
QUrl supportMailUri(const QString& address, const QString& subject = QStringLiteral("Tessora Launcher"));

}  // namespace tessora::ui
