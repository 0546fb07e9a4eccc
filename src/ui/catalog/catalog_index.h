#pragma once

// What the catalogue page shows, worked out once per catalogue: the categories merged from the
// catalogue and its games, which game belongs to which category, the counts, and the lower-case
// search text of every game and category in the interface language. A search keystroke or a tile
// tap then only asks this index; nothing is joined or lower-cased again.

#include "models/catalog_records.h"

#include <QList>
#include <QString>

#include <optional>

namespace tessora::ui {

// "id:" + the trimmed id when not blank, else "url:" + the trimmed url when not blank, else
// "name:" + the trimmed name.
QString categoryKey(const LauncherGameCategory& category);
// The catalogue's categories, then those of the games in game order; the first one of each key.
QList<LauncherGameCategory> mergedCategories(const QList<LauncherGameCategory>& catalogCategories,
                                             const QList<LauncherGame>& games);
// Trimmed and in lower case; empty matches everything.
QString normalizeSearch(const QString& text);
// The lower-case text a search looks in: id, title, slug, description, the localized small and
// full descriptions and, per category, its id, slug, localized name and localized description.
QString gameSearchText(const LauncherGame& game, const QString& languageCode);
// id, slug, name, description, localized name and localized description, in lower case.
QString categorySearchText(const LauncherGameCategory& category, const QString& languageCode);

class CatalogIndex {
 public:
  CatalogIndex() = default;
  CatalogIndex(QList<LauncherGame> games, const QList<LauncherGameCategory>& catalogCategories,
               const QString& languageCode);

  const QList<LauncherGame>& games() const { return games_; }
  const QList<LauncherGameCategory>& categories() const { return categories_; }
  const QString& languageCode() const { return languageCode_; }

  // The merged category with this key.
  std::optional<int> categoryWithKey(const std::optional<QString>& key) const;
  // Games in the category (a game belongs when one of its categories is the same category).
  int gameCount(int category) const { return counts_.value(category); }
  bool gameInCategory(int game, int category) const;
  // A normalized search text (see normalizeSearch).
  bool gameMatches(int game, const QString& search) const;
  bool categoryMatches(int category, const QString& search) const;
  // Categories with at least one game, and the selected one whatever its count, matching the search.
  QList<int> visibleCategories(std::optional<int> selected, const QString& search) const;

 private:
  QList<LauncherGame> games_;
  QList<LauncherGameCategory> categories_;
  QString languageCode_;
  QStringList gameTexts_;
  QStringList categoryTexts_;
  QList<QList<int>> gameCategories_;  // per game: the merged categories it belongs to
  QList<int> counts_;
};

}  // namespace tessora::ui
