#pragma once

// The people lists of the messenger's windows (friends to start a chat with or to pick for a group,
// a group's members, friends to add): one painted row per person with the avatar, the name, a line
// under it (green when it says what the person plays), an optional check box and buttons at the
// end. A press on a button reports the button; a press elsewhere on the row reports the row.

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QUrl>

#include <optional>

namespace tessora::ui {

struct PersonRowButton {
  int action = 0;    // what the owner of the list does for it
  QString text;      // drawn in the button; empty for a round delete button
  QString tooltip;   // also the accessible name
  bool danger = false;
  bool primary = false;
};

struct PersonRow {
  QString id;
  QString name;
  QString subtitle;
  bool subtitleHighlighted = false;  // green: the person is playing
  std::optional<QUrl> picture;
  QString letterSource;              // the avatar's letter when there is no picture
  std::optional<bool> checked;       // a check box when set
  bool highlighted = false;          // a tinted row (a chosen friend)
  QList<PersonRowButton> buttons;    // in reading order
};

class PersonRowModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit PersonRowModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  void setRows(QList<PersonRow> rows);
  const QList<PersonRow>& rows() const { return rows_; }
  const PersonRow* rowAt(int row) const { return row >= 0 && row < rows_.size() ? &rows_[row] : nullptr; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<PersonRow> rows_;
};

class PersonRowDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 56;
  static constexpr int kAvatar = 36;

  PersonRowDelegate(const PersonRowModel& model, QObject* parent = nullptr)
      : QStyledItemDelegate(parent), model_(model) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // Where the row's buttons are drawn inside `rowRect`, in the order of the row's buttons.
  QList<QRect> buttonRects(const PersonRow& row, const QRect& rowRect) const;

 signals:
  // `action` is the pressed button's action, or nullopt for the row itself.
  void pressed(int row, std::optional<int> action);

 private:
  const PersonRowModel& model_;
};

class PersonRowList : public QListView {
  Q_OBJECT

 public:
  explicit PersonRowList(QWidget* parent = nullptr);

  PersonRowModel& rowModel() const { return *model_; }
  PersonRowDelegate& rowDelegate() const { return *delegate_; }

  // Presses a row or one of its buttons as the pointer would (for keyboard users and tests).
  void press(int row, std::optional<int> action = std::nullopt);

 signals:
  void pressed(int row, std::optional<int> action);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  PersonRowModel* model_;
  PersonRowDelegate* delegate_;
};

}  // namespace tessora::ui
