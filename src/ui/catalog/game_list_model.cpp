/*
 * Holds the catalogue's games as a list model, plus a second list model that shows a filtered
 * subset of those rows. GameListModel answers each role straight from its LauncherGame.
 * CatalogFilterModel keeps the numbers of the source rows that pass its CatalogIndex checks and
 * forwards each data call to the source at the matching row. It recomputes those rows when the
 * source resets or when its index or filter changes.
 */
#include "ui/catalog/game_list_model.h"

namespace tessora::ui {

std::optional<QString> gamePictureAddress(const LauncherGame& game) {
  // Addresses that are empty or only whitespace are skipped, but the address is returned as it was
  // stored, without trimming.
  if (game.iconUrl() && !game.iconUrl()->trimmed().isEmpty()) return game.iconUrl();
  if (game.iconThumbnailUrl() && !game.iconThumbnailUrl()->trimmed().isEmpty()) return game.iconThumbnailUrl();
  return std::nullopt;
}

GameListModel::GameListModel(QObject* parent) : QAbstractListModel(parent) {}

void GameListModel::setGames(QList<LauncherGame> games) {
  beginResetModel();
  games_ = std::move(games);
  endResetModel();
}

// A flat list: a valid parent has no children.
int GameListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(games_.size()); }

QVariant GameListModel::data(const QModelIndex& index, int role) const {
  // Out-of-range or invalid indexes give an empty QVariant for every role.
  if (!index.isValid() || index.row() < 0 || index.row() >= games_.size()) return {};
  const LauncherGame& game = games_[index.row()];
  switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return game.title();
    case IdRole: return game.id();
    case PictureRole: return gamePictureAddress(game).value_or(QString());
    case OnlinePlayersRole: return game.onlinePlayers();
    case FavoritesRole: return game.favorites();
    case PublicationRole: return int(game.publicationStatus());
    default: return {};
  }
}

CatalogFilterModel::CatalogFilterModel(QObject* parent) : QAbstractListModel(parent) {}

void CatalogFilterModel::setSourceModel(GameListModel* source) {
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  if (source_) connect(source_, &QAbstractItemModel::modelReset, this, &CatalogFilterModel::refilter);
  refilter();
}

void CatalogFilterModel::setIndex(const CatalogIndex* index) {
  index_ = index;
  refilter();
}

void CatalogFilterModel::setFilter(const QString& search, std::optional<int> category) {
  // An unchanged filter returns early, with no model reset.
  if (search == search_ && category == category_) return;
  search_ = search;
  category_ = category;
  refilter();
}

void CatalogFilterModel::refilter() {
  QList<int> rows;
  const int count = source_ ? source_->rowCount() : 0;
  rows.reserve(count);
  for (int row = 0; row < count; ++row) {
    // Without an index every source row passes; the category is checked only when one is selected,
    // and the search whenever there is an index.
    if (index_ && category_ && !index_->gameInCategory(row, *category_)) continue;
    if (index_ && !index_->gameMatches(row, search_)) continue;
    rows.append(row);
  }
  // The new rows are computed first and swapped in during a single reset.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int CatalogFilterModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant CatalogFilterModel::data(const QModelIndex& index, int role) const {
  if (!source_ || !index.isValid() || index.row() < 0 || index.row() >= rows_.size()) return {};
  // Maps the filtered row to its source row and returns the source's value for the same role.
  return source_->data(source_->index(rows_[index.row()], 0), role);
}

}  // namespace tessora::ui
