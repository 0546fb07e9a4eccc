#pragma once

// Addresses of pages on the platform's website: legal and support pages, the top-up page, the
// character editor and the creator's pages of a game. Every address is the website base, then the
// language segment of the launcher's current language, then the page.

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace tessora {

class LauncherUser;

class TessoraWebConfig {
 public:
  using QueryItems = QList<std::pair<QString, QString>>;

  explicit TessoraWebConfig(QUrl baseUri);

  // The build's website (ServiceEndpoints::current().websiteBaseUri).
  static const TessoraWebConfig& standard();

  const QUrl& baseUri() const { return baseUri_; }

  // A page of the website: `path` trimmed, leading and trailing "/" removed, as one segment (an
  // inner "/" is encoded); no page segment when that leaves nothing. The base's query is kept.
  QUrl legalUri(const QString& language, const QString& path) const;
  QUrl supportUri(const QString& language) const { return legalUri(language, QStringLiteral("support")); }
  // The rules of VELTOS purchases: the terms page at its "payments" section.
  QUrl purchaseRulesUri(const QString& language) const;
  // .../balance?launcher=1[&packageId=<trimmed id, when not blank>]
  QUrl balanceUri(const QString& language, const QString& packageId) const;
  // .../character?launcher=1[&onboarding=1][&launcherUserId&launcherAccessToken&launcherLogin]
  QUrl characterUri(const QString& language, bool onboarding, const LauncherUser* user) const;
  // .../creator/games/<gameId>/edit?launcher=1[&user query]
  QUrl creatorGameEditUri(const QString& gameId, const QString& language, const LauncherUser* user) const;
  // .../creator/games/<gameId>/versions?launcher=1[&user query]
  QUrl creatorGameVersionsUri(const QString& gameId, const QString& language, const LauncherUser* user) const;

  // The website's segment for a language code (lower-cased, "_" read as "-"): "ua" for ua, uk and
  // uk-ua; none for en and en-us; the first part for ru, kk, pl, fr, de, es, tr, pt, sl, sk, cs, et
  // and their regional forms; none for anything else.
  static std::optional<QString> webLanguageSegment(const QString& languageCode);

  // launcherUserId, launcherAccessToken and launcherLogin of the signed-in user, in this order;
  // nothing without a user.
  static QueryItems launcherUserQuery(const LauncherUser* user);

 private:
  QUrl page(const QString& language, const QStringList& pageSegments, const std::optional<QueryItems>& query) const;

  QUrl baseUri_;
};

}  // namespace tessora
