#pragma once

// The profile settings window: the pictures (avatar and cover, each through the crop window), the
// profile info (login, name, description, date of birth, gender) checked before saving, the privacy
// settings (kept in a working copy until Save), and the account security (password change, e-mail
// binding). While a save runs every control that would change something is disabled.

#include "services/user_records.h"

#include <QDate>
#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tessora {
class Account;
class UserSession;
}

namespace tessora::ui {

class UserAvatar;

// The month names of the date picker in the interface language.
QStringList monthNames(const QString& language);

class ProfileSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  ProfileSettingsDialog(Account& account, UserSession& session, std::function<void(ProfileImageTarget)> changePicture,
                        QDate today = QDate::currentDate(), QWidget* parent = nullptr);

  // The settings the fields start from: the loaded settings, else the profile's and the user's.
  LauncherProfileSettings currentSettings() const;
  // Runs the checks and shows their errors; true when the profile may be saved.
  bool validateProfile();
  void save();
  void changePassword();
  void sendEmail();

  // The date pickers (0: unset).
  void setDate(int day, int month, int year);
  int day() const;
  int month() const;
  int year() const;
  int dayCount() const;  // days offered for the selected month
  LauncherPrivacySettings privacy() const { return privacy_; }
  QString fieldError(const QString& field) const;

 private:
  void refresh();
  void refillDays();
  void setFieldError(const QString& field, const QString& text);

  Account& account_;
  UserSession& session_;
  std::function<void(ProfileImageTarget)> changePicture_;
  QDate today_;
  int gender_ = 0;
  LauncherPrivacySettings privacy_;

  UserAvatar* avatar_;
  QPushButton* changeAvatar_;
  QPushButton* changeHeader_;
  QLineEdit* login_;
  QLineEdit* realName_;
  QPlainTextEdit* status_;
  QComboBox* day_;
  QComboBox* month_;
  QComboBox* year_;
  QPushButton* genders_[3];
  QCheckBox* privateProfile_;
  QComboBox* audiences_[5];
  QLineEdit* oldPassword_;
  QLineEdit* newPassword_;
  QPushButton* changePassword_;
  QLineEdit* email_;
  QLabel* emailState_;
  QPushButton* emailButton_;
  QPushButton* cancel_;
  QPushButton* save_;
  QHash<QString, QLabel*> errors_;
};

// Reads the e-mail binding again and opens the window over `parent`; its picture buttons start the
// picture flow. Errors of a picked file go to `showError`.
void openProfileSettings(QWidget* parent, Account& account, UserSession& session,
                         std::function<void(const QString&)> showError);

}  // namespace tessora::ui
