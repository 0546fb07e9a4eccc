/*
 * Precomputes what the catalogue page filters on. The free functions define a category's key,
 * merge the catalogue's and the games' categories by that key, and build the lower-case search
 * texts. CatalogIndex's constructor runs them once. It then maps each game to the merged
 * categories through CategoryIdentity and counts the games per category, so its query methods only
 * look up prepared lists.
 */
#include "ui/catalog/catalog_index.h"

#include <QHash>
#include <QSet>

namespace tessora::ui {

namespace {

// Trimmed id, url and name of one category, used only to decide whether a game's category is one
// of the merged ones.
struct CategoryIdentity {
  QString id;
  QString url;
  QString name;

  explicit CategoryIdentity(const LauncherGameCategory& c)
      : id(c.id().trimmed()), url(c.url().trimmed()), name(c.name().trimmed()) {}

  // Compares on the first field that both sides have non-blank: ids, else urls, else names. So {id
  // "a", url "u"} and {url "u"} are the same category, though categoryKey gives them different
  // keys.
  bool same(const CategoryIdentity& other) const {
    if (!id.isEmpty() && !other.id.isEmpty()) return id == other.id;
    if (!url.isEmpty() && !other.url.isEmpty()) return url == other.url;
    return name == other.name;
  }
};

// Joins with single spaces and adds none before the first part. An empty part still adds a space
// once text exists.
void appendPart(QString& text, const QString& part) {
  if (!text.isEmpty()) text += QLatin1Char(' ');
  text += part;
}

}  // namespace

// The prefixes keep an id and a url of the same text apart: id " 7 " gives "id:7", while url "7"
// gives "url:7".
QString categoryKey(const LauncherGameCategory& category) {
  const QString id = category.id().trimmed();
  if (!id.isEmpty()) return QStringLiteral("id:") + id;
  const QString url = category.url().trimmed();
  if (!url.isEmpty()) return QStringLiteral("url:") + url;
  return QStringLiteral("name:") + category.name().trimmed();
}

QList<LauncherGameCategory> mergedCategories(const QList<LauncherGameCategory>& catalogCategories,
                                             const QList<LauncherGame>& games) {
  QList<LauncherGameCategory> merged;
  QSet<QString> seen;
  const auto add = [&](const LauncherGameCategory& category) {
    const QString key = categoryKey(category);
    if (seen.contains(key)) return;
    seen.insert(key);
    merged.append(category);
  };
  for (const LauncherGameCategory& category : catalogCategories) add(category);
  for (const LauncherGame& game : games) {
    for (const LauncherGameCategory& category : game.categories()) add(category);
  }
  return merged;
}

QString normalizeSearch(const QString& text) { return text.trimmed().toLower(); }

QString gameSearchText(const LauncherGame& game, const QString& languageCode) {
  QString text;
  appendPart(text, game.id());
  appendPart(text, game.title());
  appendPart(text, game.url().value_or(QString()));
  appendPart(text, game.description());
  appendPart(text, game.localizedSmallDescription(languageCode));
  appendPart(text, game.localizedFullDescription(languageCode));
  for (const LauncherGameCategory& category : game.categories()) {
    appendPart(text, category.id());
    appendPart(text, category.url());
    appendPart(text, category.localizedName(languageCode));
    appendPart(text, category.localizedDescription(languageCode));
  }
  // The whole text is lower-cased once, so a search normalized by normalizeSearch matches with a
  // plain contains.
  return text.toLower();
}

QString categorySearchText(const LauncherGameCategory& category, const QString& languageCode) {
  QString text;
  appendPart(text, category.id());
  appendPart(text, category.url());
  appendPart(text, category.name());
  appendPart(text, category.description());
  appendPart(text, category.localizedName(languageCode));
  appendPart(text, category.localizedDescription(languageCode));
  return text.toLower();
}

// categories_ is built from games_, which is already moved in, because games_ is declared before
// categories_.
CatalogIndex::CatalogIndex(QList<LauncherGame> games, const QList<LauncherGameCategory>& catalogCategories,
                           const QString& languageCode)
    : games_(std::move(games)), categories_(mergedCategories(catalogCategories, games_)), languageCode_(languageCode) {
  QList<CategoryIdentity> identities;
  identities.reserve(categories_.size());
  categoryTexts_.reserve(categories_.size());
  for (const LauncherGameCategory& category : categories_) {
    identities.append(CategoryIdentity(category));
    categoryTexts_.append(categorySearchText(category, languageCode_));
  }
  // counts_ has one slot per merged category, so visibleCategories can index it directly.
  // gameCount returns 0 for an out-of-range index through QList::value.
  counts_.fill(0, categories_.size());
  gameTexts_.reserve(games_.size());
  gameCategories_.reserve(games_.size());
  for (const LauncherGame& game : games_) {
    gameTexts_.append(gameSearchText(game, languageCode_));
    QList<int> belongs;
    for (const LauncherGameCategory& own : game.categories()) {
      const CategoryIdentity identity(own);
      // Each of the game's categories is checked against every merged one. The contains check
      // keeps an index once, so a game listing the same category twice adds only one to its count.
      for (int i = 0; i < identities.size(); ++i) {
        if (!belongs.contains(i) && identity.same(identities[i])) belongs.append(i);
      }
    }
    for (int i : belongs) ++counts_[i];
    gameCategories_.append(belongs);
  }
}

// A linear search over recomputed keys. An unset key, or a key that no merged category has after a
// rebuild, gives nullopt.
std::optional<int> CatalogIndex::categoryWithKey(const std::optional<QString>& key) const {
  if (!key) return std::nullopt;
  for (int i = 0; i < categories_.size(); ++i) {
    if (categoryKey(categories_[i]) == *key) return i;
  }
  return std::nullopt;
}

bool CatalogIndex::gameInCategory(int game, int category) const {
  // Out-of-range game indices answer false.
  return game >= 0 && game < gameCategories_.size() && gameCategories_[game].contains(category);
}

bool CatalogIndex::gameMatches(int game, const QString& search) const {
  // An empty search matches every index, including one out of range.
  if (search.isEmpty()) return true;
  return game >= 0 && game < gameTexts_.size() && gameTexts_[game].contains(search);
}

bool CatalogIndex::categoryMatches(int category, const QString& search) const {
  if (search.isEmpty()) return true;
  return category >= 0 && category < categoryTexts_.size() && categoryTexts_[category].contains(search);
}

QList<int> CatalogIndex::visibleCategories(std::optional<int> selected, const QString& search) const {
  QList<int> visible;
  for (int i = 0; i < categories_.size(); ++i) {
    // A category is listed when it has games or is the selected one, and its text contains the
    // search. For example, selected 3 with a count of 0 and an empty search still lists 3.
    if ((counts_[i] > 0 || selected == i) && categoryMatches(i, search)) visible.append(i);
  }
  return visible;
}

}  // namespace tessora::ui
