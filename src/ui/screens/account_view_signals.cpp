/*
 * Connects every account change that can alter an account view (busy state, saved credentials,
 * connection state, language, notices posted or dismissed) to one refresh callback, and reads the
 * newest error notice's text.
 */
#include "ui/screens/account_view_signals.h"

#include "state/account.h"
#include "state/notice_centre.h"
#include "state/settings_controller.h"

namespace tessora::ui {

void connectToAccountView(Account& account, QObject* receiver, std::function<void()> refresh) {
  QObject::connect(&account, &Account::busyChanged, receiver, refresh);
  QObject::connect(&account, &Account::savedCredentialsChanged, receiver, refresh);
  QObject::connect(&account, &Account::connectionStateChanged, receiver, refresh);
  QObject::connect(&account.settings(), &SettingsController::languageChanged, receiver, refresh);
  QObject::connect(&account.notices(), &NoticeCentre::posted, receiver, refresh);
  QObject::connect(&account.notices(), &NoticeCentre::dismissed, receiver, refresh);
}

// Looks at the latest error notice of any domain, returning no text when there is none.
std::optional<QString> accountErrorText(const Account& account) {
  const std::optional<Notice> error = account.notices().latest(NoticeKind::error);
  if (!error) return std::nullopt;
  return error->text;
}

}  // namespace tessora::ui
