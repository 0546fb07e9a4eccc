#pragma once

// AppStrings: every text the launcher shows, in one language.
//
// An AppStrings value is bound to one normalized language code and is cheap to create; make a
// fresh one whenever the language may have changed (LauncherLocalizations hands them out).
//
// How a plain text is chosen: the built-in wording for the code (the Ukrainian one for uk, the
// Russian one for ru, the English one for every other code); for the eleven catalog languages,
// the ENGLISH wording is then looked up in the first phrase catalog, then in the second, and a
// translation found there wins. Templates are looked up by their key in the template catalog
// (friendInvitePrompt in its own catalog) and then filled by interpolateLauncherTemplate.

#include "l10n/app_string_key.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <optional>
#include <utility>

namespace tessora {

struct LocalizationTables;

// Named values for a template, in the order they are applied.
using TemplateValues = QList<std::pair<QString, QVariant>>;

// Replaces, for each value in order, every "{name}" in the text by the value: a null or
// invalid value becomes the empty text, numbers their decimal form. Placeholders without a value
// stay as they are. Plain replacement per name, no escaping: a value that itself contains a
// placeholder is inserted unchanged, and a later name may then replace it.
QString interpolateLauncherTemplate(const QString& text, const TemplateValues& values);

class AppStrings {
 public:
  // Binds the strings to normalizeLanguageCode(languageCode).
  explicit AppStrings(QStringView languageCode = u"en");
  // The same over other tables; the tables must outlive the value.
  AppStrings(QStringView languageCode, const LocalizationTables& tables);

  // The normalized language code.
  const QString& languageCode() const { return _languageCode; }

  // Plain texts. `delete_` and `register_` are the keys "delete" and "register".
#define TESSORA_TEXT(key) QString key() const;
#include "l10n/app_string_keys.def"

  // Texts with values.
  QString friendInvitePrompt(const QString& login) const;
  QString gameAlreadyRunning(const QString& title) const;
  QString latestVersion(const QString& version) const;
  // A launcher update this installation cannot install itself, and where to download it.
  QString launcherUpdateByHand(const QString& version, const QString& url) const;
  QString memberCount(qint64 count) const;
  QString moderationChangeCount(qint64 count) const;
  QString moderationPendingCount(qint64 count) const;
  QString onlinePlayersCount(qint64 count) const;
  QString outdatedGameCoreMessage(const QString& current, const QString& latest) const;
  QString replyTo(const QString& login) const;
  QString runningGameBannerTitle(const QString& title) const;
  QString selectedFriends(qint64 count) const;
  QString serverNumber(const QString& id) const;
  QString serverOnline(qint64 online, qint64 slotCount) const;
  QString statusLine(const QString& status) const;
  QString validationPasswordShort(qint64 chars) const;
  // "The game uses {selectedMb} MB. ..." followed by " Device total: {totalMb} MB." when the
  // device total is known.
  QString memoryAutoDescription(qint64 selectedMb, qint64 maxMb, std::optional<qint64> totalMb) const;
  // "Playing " and the game's title; the title is kept as given.
  QString playingGame(const QString& title) const;

  // Composed texts.
  // The connection failure body, advice and the support page address, separated by blank lines.
  QString connectionUnavailableMessage() const;
  // "We found saved sign-in data for {login}." or, for an empty login, "Sign in to continue playing.".
  QString welcomeReturningSubtitle(const QString& login) const;
  // The failure report of a game that did not start: cause, what to do, and the technical
  // details (exit code and log path, each only when not blank) when there are any.
  QString gameFailureDetails(const QString& action, const QString& exitCode, const QString& logPath,
                             const QString& reason) const;

  // Enumerations. The download and game statuses are given by their index in the declared order
  // of DownloadStatus (queued, downloading, paused, verifying, complete, failed, cancelled) and of
  // GameStatus (ready, updateRequired, installing, unavailable); an index outside gives "".
  QString downloadStatus(int statusIndex) const;
  QString gameStatus(int statusIndex) const;
  // 0 draft, 1 in review, 2 accepted, 3 rejected, 10 main; any other code "Version".
  QString gameVersionStatus(int code) const;
  // "flat", "largeBiomes", "amplified"; anything else is the default world type.
  QString worldTypeName(const QString& type) const;
  QString worldTypeDescription(const QString& type) const;
  // The language's own name; the same in every language.
  QString languageName(const QString& code) const;

  // A key's text by the pick rule (for templates: the unfilled template).
  QString text(AppStringKey key) const;

 private:
  QString fill(AppStringKey key, const TemplateValues& values) const;

  QString _languageCode;
  const LocalizationTables* _tables;
};

}  // namespace tessora
