/*
 * Builds an Account while HOME points at a temporary folder, wired to a scripted LocalHttpServer,
 * the in-memory vault, a fast-forward clock and a recording window. The constructor redirects
 * HOME, scripts success replies for the auth, games, payments and users routes, then creates the
 * account; restart() replaces it with the same options, and the destructor deletes it before
 * restoring HOME.
 */
#include "support/session_harness.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace tessora::test {

SessionHarness::SessionHarness() {
  // HOME is saved and replaced before any account exists, so the account only ever sees the
  // temporary home.
  if (qEnvironmentVariableIsSet("HOME")) previousHome_ = qgetenv("HOME");
  qputenv("HOME", home_.path().toUtf8());

  // Login and register share this fragment, so either path signs in as kUserId with kToken.
  const QByteArray user = QByteArray(R"("userId":")") + kUserId + R"(","token":")" + kToken + R"(")";
  server.reply("POST", "/auth/login/launcherPC", ServerReply::json(R"({"type":"success",)" + user + "}"));
  server.reply("POST", "/auth/register/launcherPC", ServerReply::json(R"({"type":"success",)" + user + "}"));
  server.reply("GET", "/auth/loginToken", ServerReply::json(R"({"type":"success"})"));
  server.reply("GET", "/auth/logout", ServerReply::json(R"({"type":"success"})"));
  server.reply("GET", "/auth/email/bind/check",
               ServerReply::json(R"({"type":"success","email":"neo@mail.io","isConfirmedEmail":true})"));
  server.reply("POST", "/auth/email/bind/send", ServerReply::json(R"({"type":"success"})"));
  server.reply("POST", "/auth/changePassword", ServerReply::json(R"({"type":"success"})"));
  server.reply("POST", "/launcher/v1/registration-email", ServerReply::json(R"({"status":"sent"})"));
  // A games service with nothing in it yet.
  server.reply("GET", "/games/games", ServerReply::json(R"({"type":"success","games":[]})"));
  server.reply("GET", "/games/creator/games", ServerReply::json(R"({"type":"success","games":[]})"));
  // An empty wallet and nothing on offer.
  server.reply("POST", "/payments/balance", ServerReply::json(R"({"type":"success","balance":0})"));
  server.reply("GET", "/payments/topup/packages", ServerReply::json(R"({"type":"success","items":[]})"));
  // A users service where the user has a profile and nobody else yet.
  server.reply("GET", "/users/profile",
               ServerReply::json(QByteArray(R"({"userId":")") + kUserId + R"(","login":"neo","realName":"Neo","auth":{"isMyAccount":true}})"));
  server.reply("GET", "/users/settings/info", ServerReply::json(R"({"login":"neo","realName":"Neo"})"));
  server.reply("GET", "/users/settings/privacy", ServerReply::json(R"({"type":"success"})"));
  server.reply("GET", "/users/presence/friends", ServerReply::json(R"({"type":"success","items":{}})"));
  server.reply("GET", "/users/friends", ServerReply::json(R"({"type":"success"})"));

  // Made last, so any request sent while the account is built already finds a scripted reply.
  restart();
}

SessionHarness::~SessionHarness() {
  // Without this reset the account member would be destroyed only after HOME is restored, seeing
  // the real home during its teardown.
  account.reset();
  if (previousHome_) {
    qputenv("HOME", *previousHome_);
  } else {
    qunsetenv("HOME");
  }
}

UserSession& SessionHarness::session() const {
  // Throws instead of dereferencing null when there is no account or it has no session.
  if (!account || !account->session()) throw std::logic_error("nobody is signed in");
  return *account->session();
}

std::optional<QString> SessionHarness::errorText() const {
  // Only the text of the newest notice of that kind is returned.
  const std::optional<Notice> notice = account->notices().latest(NoticeKind::error);
  return notice ? std::optional<QString>(notice->text) : std::nullopt;
}

std::optional<QString> SessionHarness::successText() const {
  const std::optional<Notice> notice = account->notices().latest(NoticeKind::success);
  return notice ? std::optional<QString>(notice->text) : std::nullopt;
}

Account::Options SessionHarness::options() const {
  Account::Options options;
  // Every service base points at the same local server under its own prefix, matching the routes
  // scripted in the constructor.
  options.authBaseUri = server.url(QStringLiteral("/auth/"));
  options.launcherBaseUri = server.url(QStringLiteral("/launcher"));
  options.vault = vault;
  options.gamesBaseUri = server.url(QStringLiteral("/games"));
  options.usersBaseUri = server.url(QStringLiteral("/users"));
  options.usersImageBaseUri = server.url(QStringLiteral("/cdn/"));
  options.clock = &clock;
  options.windowManager = window;
  // The messenger under /messenger; its real-time connection only where a test opens one.
  options.messengerBaseUri = server.url(QStringLiteral("/messenger"));
  options.messengerWebSocketUri = QUrl();
  options.paymentsBaseUri = server.url(QStringLiteral("/payments"));
  return options;
}

void SessionHarness::restart() {
  // The old account goes first, so two accounts never exist at once.
  account.reset();
  account = std::make_unique<Account>(true, platform, options());
}

void SessionHarness::writeSavedSession(const QByteArray& json) const {
  // The data folder is created first since the file cannot be opened in a missing folder; a failed
  // open writes nothing.
  QDir().mkpath(dataRoot());
  QFile file(credentialsFile());
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(json);
}

QByteArray SessionHarness::savedSessionText() const {
  QFile file(credentialsFile());
  // A missing or unreadable file reads as empty, the same as no saved session.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

}  // namespace tessora::test
