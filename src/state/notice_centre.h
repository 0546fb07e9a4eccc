#pragma once

// Where every part of the launcher leaves the short messages the player should see ("Game launched.",
// "Session expired. Sign in again.", a game's failure report). A notice is typed: who posted it, a
// success or an error, a code that says what happened, the text in the current language and, for a
// game that failed, the failure report. The notices wait in order until the screen that shows them
// dismisses them; one part's notice never replaces another's.

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace tessora {

enum class NoticeKind { success, error };

// The part of the launcher a notice comes from; a part takes back only its own notices.
enum class NoticeDomain { account, settings, downloads, catalog, launch, accountSecurity, moderation, friends,
                          profile };

// What happened, for the screens' decisions (how long a notice stays, whether it opens a dialog).
enum class NoticeCode {
  message,                    // any other message, shown as it stands
  sessionExpired,
  connectionUnavailable,
  incorrectPassword,
  technicalProblems,
  settingsSaveFailed,
  registrationEmail,
  passwordChanged,
  emailConfirmationSent,
  catalogUnavailable,
  gameLaunched,
  launchRefused,
  serverAllocationFailed,
  gameCoreVersionUnsupported,
  gameFailed,                 // carries a failure report
  reinstallStarted,
  friendAction,               // a friend request, removal or invitation done or refused
  friendInviteInvalid,        // an invitation link that is unknown, used up or expired
  profileSaved,
  privacySaved,
  profileImageUploaded,
  gameInviteFailed,           // a game invitation could not be joined
};

// The report of a game that failed to start or ended with an error.
struct GameFailureReport {
  QString details;
  QString logPath;  // empty when there is no log
};

struct Notice {
  quint64 id = 0;  // given by the centre
  NoticeDomain domain = NoticeDomain::account;
  NoticeKind kind = NoticeKind::error;
  NoticeCode code = NoticeCode::message;
  QString text;
  std::optional<GameFailureReport> failureReport;
};

class NoticeCentre : public QObject {
  Q_OBJECT

 public:
  explicit NoticeCentre(QObject* parent = nullptr);

  // Queues the notice and returns its id. A blank text is not posted (0).
  quint64 post(NoticeDomain domain, NoticeKind kind, NoticeCode code, const QString& text,
               std::optional<GameFailureReport> failureReport = std::nullopt);
  quint64 postError(NoticeDomain domain, NoticeCode code, const QString& text) {
    return post(domain, NoticeKind::error, code, text);
  }
  quint64 postSuccess(NoticeDomain domain, NoticeCode code, const QString& text) {
    return post(domain, NoticeKind::success, code, text);
  }

  // The notices not yet dismissed, oldest first.
  const QList<Notice>& pending() const { return pending_; }
  std::optional<Notice> find(quint64 id) const;
  // The newest pending notice of the kind, of one domain or of any.
  std::optional<Notice> latest(NoticeKind kind, std::optional<NoticeDomain> domain = std::nullopt) const;

  // The screen is done with the notice.
  void dismiss(quint64 id);
  // A part takes back its own pending notices (of one kind, or all of them).
  void withdraw(NoticeDomain domain, std::optional<NoticeKind> kind = std::nullopt);

 signals:
  void posted(const tessora::Notice& notice);
  void dismissed(quint64 id);

 private:
  QList<Notice> pending_;
  quint64 lastId_ = 0;
};

}  // namespace tessora
