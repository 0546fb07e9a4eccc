#include "ui/catalog/game_list_model.h"

namespace tessora::ui {

std::optional<QString> gamePictureAddress(const LauncherGame& game) {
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

int GameListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(games_.size()); }

QVariant GameListModel::data(const QModelIndex& index, int role) const {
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

CatalogFilterModel::CatalogFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {
  setDynamicSortFilter(false);
}

void CatalogFilterModel::setIndex(const CatalogIndex* index) {
  index_ = index;
  invalidateFilter();
}

void CatalogFilterModel::setFilter(const QString& search, std::optional<int> category) {
  if (search == search_ && category == category_) return;
  search_ = search;
  category_ = category;
  invalidateFilter();
}

bool CatalogFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  if (!index_) return true;
  if (category_ && !index_->gameInCategory(sourceRow, *category_)) return false;
  return index_->gameMatches(sourceRow, search_);
}

}  // namespace tessora::ui
