#pragma once

// A grid of game cards painted from an item model: a fixed number of columns for the width, each
// card a picture, an optional publication pill, the title and the online and favourites counters.
// Only the cards in the exposed area are painted, so a grid of ten thousand games costs what the
// visible ones cost. An empty model shows a progress circle while loading, else an empty-state box.
// The keyboard moves between the cards and opens one; each card reads to the accessibility layer as
// a list item named after its game, described by its counters (and publication).

#include "l10n/app_strings.h"
#include "ui/catalog/network_image_loader.h"
#include "ui/widgets/painted_item_view.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;

namespace tessora::ui {

class BusyIndicator;

// Paints one game card from a GameListModel row.
class GameCardDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit GameCardDelegate(NetworkImageLoader* loader, QObject* parent = nullptr);

  void setShowPublication(bool show) { showPublication_ = show; }
  // The pill texts for published, private and unpublished.
  void setPublicationLabels(const QStringList& labels) { publicationLabels_ = labels; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  NetworkImageLoader* loader_;
  bool showPublication_ = false;
  QStringList publicationLabels_;

  friend class GameGridView;
};

class GameGridView : public PaintedItemView {
  Q_OBJECT

 public:
  static constexpr int kSpacing = 10;

  explicit GameGridView(QWidget* parent = nullptr, NetworkImageLoader* loader = nullptr);

  void setModel(QAbstractItemModel* model);
  QAbstractItemModel* model() const { return model_; }
  void setWideLayout(bool wide);
  void setShowPublication(bool show, const QStringList& labels = {});
  void setLoading(bool loading);
  void setEmptyTexts(const QString& title, const QString& hint = {});
  // The language of the cards' descriptions ("12 online, Favorites: 3").
  void setStrings(const AppStrings& strings) { strings_ = strings; }

  // Columns for a width: width / 190 (wide) or / 150 (narrow), rounded down, at least 3 (wide) or
  // 2 (narrow), at most 6.
  static int columnsFor(int width, bool wide);
  int columnCount() const { return columnsFor(width(), wide_); }
  QRect cardRect(int row) const;
  // The model row of the card at a point, -1 for none.
  int rowAt(const QPoint& point) const;

  bool showsLoading() const;
  bool showsEmptyState() const;
  QString emptyTitle() const;
  QString emptyHint() const;

  // The height the grid needs at a width.
  int heightFor(int width) const;

  int itemCount() const override { return rowCount(); }
  int itemColumns() const override { return columnCount(); }
  QRect itemRect(int item) const override { return cardRect(item); }
  QString itemName(int item) const override;
  QString itemDescription(int item) const override;
  void activateItem(int item) override;

 signals:
  void gameActivated(const QString& gameId);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void relayout();
  int rowCount() const;
  QSize cardSize(int width) const;

  NetworkImageLoader* loader_;
  GameCardDelegate delegate_;
  QPointer<QAbstractItemModel> model_;
  bool wide_ = true;
  bool loading_ = false;
  AppStrings strings_;
  int hoveredRow_ = -1;
  int pressedRow_ = -1;
  QWidget* emptyBox_;
  QLabel* emptyTitle_;
  QLabel* emptyHint_;
  BusyIndicator* busy_;
};

}  // namespace tessora::ui
