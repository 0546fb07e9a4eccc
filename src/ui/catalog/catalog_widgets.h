#pragma once

// Pieces the catalogue and game pages share: the refresh control, the page header of the wide
// layout, section titles, the short message at the bottom of a page, and the layout rule.

#include "ui/catalog/network_image_loader.h"
#include "ui/theme/launcher_theme.h"
#include "ui/widgets/painted_item_view.h"

#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QScrollArea;
class QTimer;
class QVBoxLayout;
class QToolButton;

namespace tessora::ui {

class BusyIndicator;

// The launcher window is laid out wide from 900 pixels on.
inline constexpr int kWideLayoutFrom = 900;
bool isWideWindow(const QWidget* widget);

// An icon button that asks for a refresh; while a refresh runs it is disabled and shows a small
// progress circle instead of its icon.
class RefreshButton : public QWidget {
  Q_OBJECT

 public:
  RefreshButton(const QString& tooltip, QWidget* parent = nullptr);

  void setRefreshing(bool refreshing);
  bool isRefreshing() const { return refreshing_; }
  QToolButton* button() const { return button_; }

 signals:
  void clicked();

 private:
  QToolButton* button_;
  BusyIndicator* busy_;
  bool refreshing_ = false;
};

// The frame of a scrolling catalogue page: a scroll area filling `page`, a content column inside it
// and, at the top of the column, the header row with the title, the subtitle and a refresh button.
// `key` names the title ("<key>_title") and the refresh button ("<key>_refresh_button").
struct ScrollingPageFrame {
  QScrollArea* scroll;
  QWidget* content;      // the scroll area's widget; parent of the page's content
  QVBoxLayout* column;   // the page's content goes here, below the header
  QWidget* titleBlock;
  QLabel* title;
  QLabel* subtitle;
  RefreshButton* refresh;
};
ScrollingPageFrame buildScrollingPageFrame(QWidget* page, const QString& key);
QLabel* makeSectionTitle(const QString& text, const QString& key, QWidget* parent);
QLabel* makeMutedLabel(const QString& text, TextSize size, QWidget* parent);

// A short message over the bottom of its parent, gone after a few seconds.
class ShortMessage : public QLabel {
  Q_OBJECT

 public:
  static constexpr int kShownMs = 4000;
  explicit ShortMessage(QWidget* parent);
  void showText(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  QTimer* timer_;
};

// One tile of the category grid.
struct CategoryTile {
  QString label;
  int count = 0;
  bool selected = false;
  bool allGames = false;                 // the "All games" tile
  std::optional<QString> pictureAddress; // the category's picture
};

// The category tiles in rows: the width / 190 per row (wide; 3 to 6) or / 145 (narrow; 2 to 3).
// The keyboard moves between the tiles and picks one; each reads to the accessibility layer as a
// list item with its name, its number of games and whether it is the selected one.
class CategoryTileGrid : public PaintedItemView {
  Q_OBJECT

 public:
  static constexpr int kTileHeight = 74;
  static constexpr int kSpacing = 10;

  explicit CategoryTileGrid(QWidget* parent = nullptr, NetworkImageLoader* loader = nullptr);

  void setTiles(QList<CategoryTile> tiles);
  const QList<CategoryTile>& tiles() const { return tiles_; }
  void setWideLayout(bool wide);
  static int columnsFor(int width, bool wide);
  QRect tileRect(int position) const;
  int heightFor(int width) const;

  int itemCount() const override { return int(tiles_.size()); }
  int itemColumns() const override { return columnsFor(width(), wide_); }
  QRect itemRect(int item) const override { return tileRect(item); }
  QString itemName(int item) const override { return tiles_.value(item).label; }
  QString itemDescription(int item) const override { return QString::number(tiles_.value(item).count); }
  bool isItemSelected(int item) const override { return tiles_.value(item).selected; }
  void activateItem(int item) override;

 signals:
  void tileActivated(int position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int tileAt(const QPoint& point) const;
  void relayout();

  NetworkImageLoader* loader_;
  QList<CategoryTile> tiles_;
  bool wide_ = true;
  int hovered_ = -1;
  int pressed_ = -1;
};

}  // namespace tessora::ui
