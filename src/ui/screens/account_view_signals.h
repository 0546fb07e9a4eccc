#pragma once

// What the signed-out screens show of the account: they follow its language, busy state, saved
// sign-in, connection state and notices.

#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace tessora {
class Account;
}

namespace tessora::ui {

// Calls `refresh` (in the receiver's context) whenever something a signed-out screen shows changes.
void connectToAccountView(Account& account, QObject* receiver, std::function<void()> refresh);

// The error the signed-out screens show: the newest pending error notice, if any.
std::optional<QString> accountErrorText(const Account& account);

}  // namespace tessora::ui
