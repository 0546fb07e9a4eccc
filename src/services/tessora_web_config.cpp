/*
 * Builds website addresses from the base address's own path segments, then an optional language
 * segment, then the page segments, with an optional query. Each public address method gathers its
 * page segments and query items and passes them to page(), the only place that assembles the QUrl.
 * launcherFlag() starts the query of the balance, character and creator pages, and
 * launcherUserQuery() appends the signed-in user to the character and creator pages.
 */
#include "services/tessora_web_config.h"

#include "services/launcher_user.h"
#include "services/service_endpoints.h"

#include <QStringList>

namespace tessora {

namespace {

// What RFC 3986 allows unencoded in a path segment besides the unreserved characters.
const QByteArray kPathSegmentSafe = QByteArrayLiteral("!$&'()*+,;=:@");

// Every character outside the unreserved set and kPathSegmentSafe is escaped. For example "a/b"
// becomes "a%2Fb" and stays a single segment.
QString encodePathSegment(const QString& segment) {
  return QString::fromLatin1(QUrl::toPercentEncoding(segment, kPathSegmentSafe));
}

// Names and values are escaped with no extra safe characters, so "&", "=" and "+" inside a value
// cannot split pairs. Item order and duplicate names are kept. An empty list gives an empty
// string.
QString encodeQuery(const TessoraWebConfig::QueryItems& items) {
  QStringList pairs;
  pairs.reserve(items.size());
  for (const auto& [name, value] : items) {
    pairs << QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char('=') +
                 QString::fromLatin1(QUrl::toPercentEncoding(value));
  }
  return pairs.join(QLatin1Char('&'));
}

// Built once; callers copy it into a local list before appending to it.
const TessoraWebConfig::QueryItems& launcherFlag() {
  static const TessoraWebConfig::QueryItems items{{QStringLiteral("launcher"), QStringLiteral("1")}};
  return items;
}

}  // namespace

TessoraWebConfig::TessoraWebConfig(QUrl baseUri) : baseUri_(std::move(baseUri)) {}

// Built on the first call and kept for the whole process, so later calls never re-read the
// endpoints.
const TessoraWebConfig& TessoraWebConfig::standard() {
  static const TessoraWebConfig config(ServiceEndpoints::current().websiteBaseUri);
  return config;
}

// Example: " /privacy/ " becomes "privacy". A path of "/" leaves no page segment, so the address
// ends at the language segment. No query is passed, so the base's query is left as it is.
QUrl TessoraWebConfig::legalUri(const QString& language, const QString& path) const {
  QString segment = path.trimmed();
  while (segment.startsWith(QLatin1Char('/'))) segment.remove(0, 1);
  while (segment.endsWith(QLatin1Char('/'))) segment.chop(1);
  return page(language, segment.isEmpty() ? QStringList{} : QStringList{segment}, std::nullopt);
}

QUrl TessoraWebConfig::purchaseRulesUri(const QString& language) const {
  // Example: .../terms becomes .../terms#payments, keeping the legal page's language segment.
  QUrl terms = legalUri(language, QStringLiteral("terms"));
  terms.setFragment(QStringLiteral("payments"));
  return terms;
}

QUrl TessoraWebConfig::balanceUri(const QString& language, const QString& packageId) const {
  QueryItems query = launcherFlag();
  const QString id = packageId.trimmed();
  // A blank or whitespace-only id adds no packageId item at all.
  if (!id.isEmpty()) query.append({QStringLiteral("packageId"), id});
  return page(language, {QStringLiteral("balance")}, query);
}

QUrl TessoraWebConfig::characterUri(const QString& language, bool onboarding, const LauncherUser* user) const {
  QueryItems query = launcherFlag();
  if (onboarding) query.append({QStringLiteral("onboarding"), QStringLiteral("1")});
  query.append(launcherUserQuery(user));
  return page(language, {QStringLiteral("character")}, query);
}

QUrl TessoraWebConfig::creatorGameEditUri(const QString& gameId, const QString& language,
                                          const LauncherUser* user) const {
  // gameId is neither trimmed nor split; it is escaped as one segment. QList's + puts launcher=1
  // before the user items.
  return page(language, {QStringLiteral("creator"), QStringLiteral("games"), gameId, QStringLiteral("edit")},
              launcherFlag() + launcherUserQuery(user));
}

QUrl TessoraWebConfig::creatorGameVersionsUri(const QString& gameId, const QString& language,
                                              const LauncherUser* user) const {
  return page(language, {QStringLiteral("creator"), QStringLiteral("games"), gameId, QStringLiteral("versions")},
              launcherFlag() + launcherUserQuery(user));
}

// Example: "pt_BR" becomes "pt-br", whose first part is "pt", giving "pt". "en_GB" becomes
// "en-gb": it is not an exact English code and "en" is not in the list, so there is no segment.
// "uk_UA" becomes "uk-ua", giving "ua".
std::optional<QString> TessoraWebConfig::webLanguageSegment(const QString& languageCode) {
  const QString code = languageCode.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
  if (code == QLatin1String("ua") || code == QLatin1String("uk") || code == QLatin1String("uk-ua")) {
    return QStringLiteral("ua");
  }
  if (code == QLatin1String("en") || code == QLatin1String("en-us")) return std::nullopt;
  static const QStringList withOwnSegment{
      QStringLiteral("ru"), QStringLiteral("kk"), QStringLiteral("pl"), QStringLiteral("fr"),
      QStringLiteral("de"), QStringLiteral("es"), QStringLiteral("tr"), QStringLiteral("pt"),
      QStringLiteral("sl"), QStringLiteral("sk"), QStringLiteral("cs"), QStringLiteral("et"),
  };
  // section() returns the whole code when it has no "-". A bare "de" is therefore looked up as
  // "de".
  const QString first = code.section(QLatin1Char('-'), 0, 0);
  if (withOwnSegment.contains(first)) return first;
  return std::nullopt;
}

// A null user gives an empty list, so appending or concatenating it adds nothing.
TessoraWebConfig::QueryItems TessoraWebConfig::launcherUserQuery(const LauncherUser* user) {
  if (!user) return {};
  return {
      {QStringLiteral("launcherUserId"), user->userId()},
      {QStringLiteral("launcherAccessToken"), user->accessToken()},
      {QStringLiteral("launcherLogin"), user->login()},
  };
}

QUrl TessoraWebConfig::page(const QString& language, const QStringList& pageSegments,
                            const std::optional<QueryItems>& query) const {
  QStringList segments;
  // The base path is split in its encoded form. Empty pieces from leading, trailing or doubled "/"
  // are dropped, so a base path of "/site/" contributes just "site" and keeps its existing
  // escapes.
  for (const QString& segment : baseUri_.path(QUrl::FullyEncoded).split(QLatin1Char('/'))) {
    if (!segment.isEmpty()) segments << segment;  // already encoded
  }
  if (const auto languageSegment = webLanguageSegment(language)) segments << encodePathSegment(*languageSegment);
  for (const QString& segment : pageSegments) segments << encodePathSegment(segment);

  // Starting from the base keeps its scheme, host, port, query and fragment; only the path, and
  // the query when one is given, are replaced.
  QUrl result = baseUri_;
  // With no segments at all the path is cleared instead of set to "/". TolerantMode keeps the
  // escapes already present in the segments instead of escaping their "%" again.
  result.setPath(segments.isEmpty() ? QString() : QLatin1Char('/') + segments.join(QLatin1Char('/')),
                 QUrl::TolerantMode);
  // A given query replaces the base's query entirely. When the query is absent, the base's query
  // survives.
  if (query) result.setQuery(encodeQuery(*query), QUrl::TolerantMode);
  return result;
}

}  // namespace tessora
