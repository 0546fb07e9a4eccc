#pragma once

// The pieces of the moderation page: a review's card in the queue, the launch banner, the parts of a
// review's detail box (game and developer, content, changes) and the review's world-type question.
// Every text that comes from a review is shown as plain text.

#include "l10n/app_strings.h"
#include "models/moderation_records.h"
#include "ui/catalog/network_image_loader.h"

#include <QDialog>
#include <QFrame>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace tessora::ui {

class BusyIndicator;

// Day.month.year hours:minutes in local time, two digits each but the year.
QString formatModerationDateTime(const QDateTime& moment);
// A failure's text as the page shows it: trimmed, without a leading "Bad state:" and then
// "StateError:" (each with the spaces after it).
QString cleanModerationError(const QString& text);
// The label of a changed field: the page's own word for the fields it knows, else the field name.
QString moderationFieldLabel(const AppStrings& strings, const QString& field);

// A label for a text that came from a review: plain text, never markup.
QLabel* makeReviewText(const QString& text, QWidget* parent);

// One review in the queue; a click anywhere on it, or on its button, opens it.
class ReviewQueueCard : public QFrame {
  Q_OBJECT

 public:
  ReviewQueueCard(const AppStrings& strings, const ModerationReview& review, NetworkImageLoader* loader,
                  QWidget* parent = nullptr);

  const ModerationReview& review() const { return review_; }
  QPushButton* openButton() const { return open_; }

 signals:
  void openRequested();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ModerationReview review_;
  QPushButton* open_;
};

// What the launch banner shows and allows.
struct ReviewLaunchState {
  bool canLaunch = false;     // the review can be launched (a valid reference, a snapshot)
  std::optional<bool> snapshotAvailable;
  bool busy = false;          // this review is being launched
  bool enabled = false;       // the button may be pressed
};

// "Moderation launch": what review mode is, why it is blocked, and the launch button.
class ReviewLaunchBanner : public QFrame {
  Q_OBJECT

 public:
  ReviewLaunchBanner(const AppStrings& strings, QWidget* parent = nullptr);

  void setState(const ReviewLaunchState& state);
  // Below 650 pixels the button goes under the text, full width.
  void setNarrow(bool narrow);

  QPushButton* launchButton() const { return button_; }
  QLabel* reasonLabel() const { return reason_; }

 signals:
  void launchRequested();

 private:
  AppStrings strings_;
  QLabel* reason_;
  QPushButton* button_;
  BusyIndicator* busy_;
  QBoxLayout* layout_;
};

// The detail box of a review: the game and developer part, the content part with the screenshots,
// the changes part, separated by dividers. `width` is the page width it is laid out for.
QWidget* makeReviewDetailBox(const AppStrings& strings, const ModerationReview& review, int width,
                             NetworkImageLoader* loader, QWidget* parent);

// The review's world-type question: every allowed type in the given order, one row each; a row
// chooses it, "Cancel" chooses nothing.
class ReviewWorldTypeDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxWidth = 440;

  ReviewWorldTypeDialog(const AppStrings& strings, const QStringList& worldTypes, QWidget* parent = nullptr);

  const std::optional<QString>& chosenType() const { return chosen_; }
  QList<QPushButton*> typeRows() const { return rows_; }

 private:
  std::optional<QString> chosen_;
  QList<QPushButton*> rows_;
};

QCoro::Task<std::optional<QString>> askReviewWorldType(QWidget* parent, AppStrings strings, QStringList worldTypes);

}  // namespace tessora::ui
