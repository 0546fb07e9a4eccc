/*
 * Computes the derived values of the catalogue records: translation lookup by language code, a
 * server's host:port text, localized texts that fall back to the record's own text, and a game's
 * publication status. Each result is a new value and no record is changed. The LauncherGame
 * constructor clamps the favourites count at zero, and copyWith builds its copy through that
 * constructor so the clamp applies there too.
 */
#include "models/catalog_records.h"

#include <algorithm>

namespace tessora {

std::optional<QString> localizedValue(const TranslationMap& translations, const QString& languageCode) {
  if (translations.isEmpty()) return std::nullopt;
  // Keys are matched in upper case, so "en-us" looks up "EN-US" and then falls back to "EN".
  const QString code = languageCode.toUpper();
  if (const auto hit = translations.constFind(code); hit != translations.cend()) return hit.value();
  // Only the first '-' or '_' counts: for "zh-hant-tw" the fallback key is "ZH".
  const auto separator = std::find_if(code.cbegin(), code.cend(), [](QChar c) { return c == u'-' || c == u'_'; });
  if (separator != code.cend()) {
    if (const auto hit = translations.constFind(code.left(separator - code.cbegin())); hit != translations.cend()) return hit.value();
  }
  return std::nullopt;
}

std::optional<QString> LauncherGameServer::endpoint() const {
  if (!f_.host) return std::nullopt;
  const QString host = f_.host->trimmed();
  if (host.isEmpty()) return std::nullopt;
  if (!f_.port || *f_.port < 1) return host;
  return host + u':' + QString::number(*f_.port);
}

QString LauncherGameCategory::localizedName(const QString& languageCode) const {
  return localizedValue(f_.translatedName, languageCode).value_or(f_.name);
}

QString LauncherGameCategory::localizedDescription(const QString& languageCode) const {
  return localizedValue(f_.translatedDescription, languageCode).value_or(f_.description);
}

LauncherGame::LauncherGame(Fields fields) : f_(std::move(fields)) { f_.favorites = std::max<qint64>(0, f_.favorites); }

std::optional<LauncherGameServer> LauncherGame::server(const QString& serverId) const {
  for (const LauncherGameServer& server : f_.servers) {
    // This is a linear scan in service order, and the first server with a matching id wins.
    if (server.id() == serverId) return server;
  }
  return std::nullopt;
}

QString LauncherGame::localizedSmallDescription(const QString& languageCode) const {
  if (auto text = localizedValue(f_.translatedSmallDescription, languageCode)) return *text;
  // A creator's text that is present but empty is returned as it is; only an absent text falls
  // back to the description.
  return f_.smallDescription.value_or(f_.description);
}

QString LauncherGame::localizedFullDescription(const QString& languageCode) const {
  if (auto text = localizedValue(f_.translatedFullDescription, languageCode)) return *text;
  return f_.fullDescription.value_or(f_.description);
}

GamePublicationStatus LauncherGame::publicationStatus() const {
  // A game that is both published and private gets the status isPrivate, not published.
  if (f_.published && !f_.isPrivate) return GamePublicationStatus::published;
  if (f_.isPrivate) return GamePublicationStatus::isPrivate;
  return GamePublicationStatus::unpublished;
}

LauncherGame LauncherGame::copyWith(qint64 favorites) const {
  Fields copy = f_;
  copy.favorites = favorites;
  return LauncherGame(std::move(copy));
}

}  // namespace tessora
