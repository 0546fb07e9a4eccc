#pragma once

// The games of a grid as a Qt item model, and the catalogue's filter over it. A search keystroke
// changes only the filter: the cards are painted from the model's rows, never rebuilt as widgets.

#include "models/catalog_records.h"
#include "ui/catalog/catalog_index.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

#include <optional>

namespace tessora::ui {

class GameListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    IdRole = Qt::UserRole + 1,  // QString
    TitleRole,                  // QString (also Qt::DisplayRole)
    PictureRole,                // QString: iconUrl, else iconThumbnailUrl, else ""
    OnlinePlayersRole,          // qint64
    FavoritesRole,              // qint64
    PublicationRole,            // int: GamePublicationStatus
  };

  explicit GameListModel(QObject* parent = nullptr);

  // Replaces every row (one model reset).
  void setGames(QList<LauncherGame> games);
  const QList<LauncherGame>& games() const { return games_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  QList<LauncherGame> games_;
};

// The picture a game card shows: the full icon, else the small one.
std::optional<QString> gamePictureAddress(const LauncherGame& game);

// The rows of a GameListModel that the catalogue shows: those in the selected category (all
// without one) that match the search, in the source's order. A new filter is one model reset: the
// grid lays out once, however many rows come and go.
class CatalogFilterModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit CatalogFilterModel(QObject* parent = nullptr);

  void setSourceModel(GameListModel* source);
  // The index must describe the source model's rows and outlive its use here.
  void setIndex(const CatalogIndex* index);
  // A normalized search text and the selected merged category.
  void setFilter(const QString& search, std::optional<int> category);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  int sourceRow(int row) const { return rows_.value(row, -1); }

 private:
  void refilter();

  QPointer<GameListModel> source_;
  const CatalogIndex* index_ = nullptr;
  QString search_;
  std::optional<int> category_;
  QList<int> rows_;
};

}  // namespace tessora::ui
