// The messenger service's answers, through the client's real transport and JSON step: every operation,
// any status and any body ends as its result or a MessengerApiException. What the reader promises of
// its records holds for every answer: a dialog always has a title and an id above 0, a message is a
// game invitation exactly when it carries one.
#include "models/catalog_records.h"
#include "services/messenger_api.h"
#include "support/canned_network.h"
#include "support/fuzz_environment.h"
#include "support/messenger_checks.h"
#include "support/service_inputs.h"

#include <QFile>
#include <QTemporaryDir>

using namespace tessora;

namespace {

// The group avatar the upload sends: a small file made once per run.
QString avatarFile() {
  static const QTemporaryDir folder;
  static const QString path = [] {
    const QString file = folder.filePath(QStringLiteral("avatar.jpg"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write("\xff\xd8\xff\xd9", 4) != 4) fuzz::fail("cannot write the avatar file");
    return file;
  }();
  return path;
}

template <typename T>
void check(const std::optional<T>& result) {
  if (result) fuzz::checkMessenger(*result);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ensureApplication();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* network = new fuzz::CannedNetwork();
  static fuzz::InstantClock clock;
  const fuzz::CannedAnswer canned = fuzz::cannedAnswerOf(QByteArrayView(data, static_cast<qsizetype>(size)));
  network->setAnswer(canned.status, canned.body);
  const MessengerApi api({.baseUri = QUrl(QStringLiteral("https://messenger.example/api/")),
                          .webSocketUri = QUrl(QStringLiteral("wss://messenger.example/socket"))},
                         clock, network);
  const LauncherUser user = fuzz::player();
  const QStringList members{QStringLiteral("u-2"), QStringLiteral("u-3")};
  const QString text = QStringLiteral("hello");
  using Refusal = MessengerApiException;
  switch (canned.operation % 16) {
    case 0: check(fuzz::run<Refusal>(api.fetchMessenger(7, user))); break;
    case 1: check(fuzz::run<Refusal>(api.fetchMessagesPage(QStringLiteral("m-9"), 7, user))); break;
    case 2: {
      const auto dialog = fuzz::run<Refusal>(api.markDialogRead(7, user));
      if (dialog && *dialog) fuzz::checkMessenger(**dialog);
      break;
    }
    case 3: check(fuzz::run<Refusal>(api.getDialogByUserId(user, QStringLiteral("u-2")))); break;
    case 4: check(fuzz::run<Refusal>(api.openOfficialDialog(QStringLiteral("en"), user))); break;
    case 5: check(fuzz::run<Refusal>(api.sendMessage(QStringLiteral("c-1"), 7, text, user))); break;
    case 6: check(fuzz::run<Refusal>(api.editMessage(QStringLiteral("m-1"), text, user))); break;
    case 7: check(fuzz::run<Refusal>(api.deleteMessage(QStringLiteral("m-1"), user))); break;
    case 8: check(fuzz::run<Refusal>(api.pinMessage(QStringLiteral("m-1"), true, user))); break;
    case 9: {
      const LauncherGameServer server({.id = QStringLiteral("s-1"), .instance = 2, .requestId = QStringLiteral("r-1")});
      check(fuzz::run<Refusal>(api.sendGameInvite(QStringLiteral("c-2"), 7, fuzz::game(), server, user)));
      break;
    }
    case 10: check(fuzz::run<Refusal>(api.createGroupDialog(members, QStringLiteral("Club"), user))); break;
    case 11: check(fuzz::run<Refusal>(api.updateGroupDialog(text, 7, QStringLiteral("Club"), user))); break;
    case 12: check(fuzz::run<Refusal>(api.addGroupMembers(7, members, user))); break;
    case 13: check(fuzz::run<Refusal>(api.removeGroupMembers(7, members, user))); break;
    case 14: check(fuzz::run<Refusal>(api.updateGroupAdmins(members, 7, user))); break;
    default: check(fuzz::run<Refusal>(api.uploadGroupAvatar(7, avatarFile(), user))); break;
  }
  return 0;
}
