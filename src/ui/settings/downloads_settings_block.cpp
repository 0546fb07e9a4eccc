/*
 * A settings block that lists every download as a card, under a header that offers to reinstall
 * the downloaded files. syncCards keeps one TaskCard per record in the controller's order. It
 * creates, reorders and removes cards, and shows a ready card while the list is empty. updateCard
 * redraws one card on a progress signal and falls back to syncCards for an id that has no card.
 * Each card adds and drops its cancel button and error line as its record changes, with deferred
 * deletion.
 */
#include "ui/settings/downloads_settings_block.h"

#include "utils/detached_task.h"
#include "state/downloads_controller.h"
#include "state/settings_controller.h"
#include "ui/theme/launcher_theme.h"
#include "ui/widgets/launcher_widgets.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tessora::ui {

namespace {

// Word wrap is on by default; the card's status label turns it off again.
QLabel* textLabel(const QString& key, TextSize size, QFont::Weight weight, const char* roleName, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(key);
  label->setFont(LauncherTheme::font(size, weight));
  LauncherTheme::setRole(label, roleName);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// One download as a card; it stays for as long as its record does and shows each new state of it.
class DownloadsSettingsBlock::TaskCard : public RoundedCard {
 public:
  // A sunken card with a transparent border, and an object name that carries the record id.
  TaskCard(DownloadsController& downloads, const QString& id, QWidget* parent)
      : RoundedCard(QColor(palette::kSurfaceSunken), QColor(Qt::transparent), radius::kControl, parent), id_(id) {
    setObjectName(QStringLiteral("download_card_") + id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);

    auto* top = new QHBoxLayout();
    title_ = textLabel(QStringLiteral("download_card_title"), TextSize::body, QFont::Bold, role::kText, this);
    top->addWidget(title_, 1);
    status_ = textLabel(QStringLiteral("download_card_status"), TextSize::small, QFont::DemiBold, role::kToneText, this);
    status_->setWordWrap(false);
    top->addWidget(status_);
    column->addLayout(top);

    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("download_card_progress"));
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    LauncherTheme::setRole(bar_, role::kProgress);
    column->addWidget(bar_);

    auto* figures = new QHBoxLayout();
    speed_ = textLabel(QStringLiteral("download_card_speed"), TextSize::caption, QFont::Normal, role::kTextMuted, this);
    remaining_ = textLabel(QStringLiteral("download_card_remaining"), TextSize::caption, QFont::Normal, role::kTextMuted, this);
    remaining_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    figures->addWidget(speed_, 1);
    figures->addWidget(remaining_, 1);
    column->addLayout(figures);

    // The cancel link and the error line are there only while the record has them.
    extras_ = new QVBoxLayout();
    extras_->setSpacing(6);
    column->addLayout(extras_);
    // Captures the controller by reference and the id by value, so the controller must outlive the
    // card.
    cancelDownload_ = [&downloads, id] { downloads.cancelDownload(id); };
  }

  const QString& id() const { return id_; }

  // Takes a widget out of the extras column at once but deletes it only after the current event,
  // since it may be sending the click being handled.
  void dropLater(QWidget* widget) {
    extras_->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
  }

  void display(const DownloadTask& task, bool cancellable, const AppStrings& strings) {
    title_->setText(task.title);
    status_->setText(strings.downloadStatus(int(task.status)));
    // The tone is applied again only when the status changes. Going from downloading to complete
    // turns both status and bar from active to success.
    if (!shownStatus_ || *shownStatus_ != task.status) {
      shownStatus_ = task.status;
      const Tone tone = downloadStatusTone(task.status);
      LauncherTheme::setTone(status_, tone);
      LauncherTheme::setTone(bar_, tone);
    }
    // Progress is clamped to 0..1, with non-finite values as 0, and shown per mille, so 0.25 sets
    // 250.
    bar_->setValue(qRound(std::clamp(std::isfinite(task.progress) ? task.progress : 0.0, 0.0, 1.0) * 1000));
    speed_->setText(task.speedLabel);
    remaining_->setText(task.remainingLabel);
    // The cancel button is created on demand and put first in extras, above any error line.
    if (cancellable && !cancel_) {
      cancel_ = new QPushButton(this);
      cancel_->setObjectName(QStringLiteral("download_card_cancel"));
      cancel_->setCursor(Qt::PointingHandCursor);
      LauncherTheme::setRole(cancel_, role::kLink);
      QObject::connect(cancel_, &QPushButton::clicked, this, cancelDownload_);
      extras_->insertWidget(0, cancel_, 0, Qt::AlignLeft);
    } else if (!cancellable && cancel_) {
      // Possibly the button that was just pressed: it goes once its click has been handled.
      dropLater(cancel_);
      cancel_ = nullptr;
    }
    // The text is set on every call, so a language change reaches an existing button.
    if (cancel_) cancel_->setText(strings.cancel());

    // An error message that is empty or only whitespace counts as no error.
    const bool error = task.errorMessage && !task.errorMessage->trimmed().isEmpty();
    if (error && !error_) {
      error_ = textLabel(QStringLiteral("download_card_error"), TextSize::caption, QFont::Normal, role::kTextDanger, this);
      extras_->addWidget(error_);
    } else if (!error && error_) {
      dropLater(error_);
      error_ = nullptr;
    }
    if (error_) error_->setText(*task.errorMessage);
  }

 private:
  QString id_;
  std::optional<DownloadStatus> shownStatus_;
  QLabel* title_;
  QLabel* status_;
  QProgressBar* bar_;
  QLabel* speed_;
  QLabel* remaining_;
  QVBoxLayout* extras_;
  std::function<void()> cancelDownload_;
  QPushButton* cancel_ = nullptr;
  QLabel* error_ = nullptr;
};

// Complete, failed and cancelled each get their own tone; any other status uses active.
Tone downloadStatusTone(DownloadStatus status) {
  switch (status) {
    case DownloadStatus::complete:
      return Tone::success;
    case DownloadStatus::failed:
      return Tone::danger;
    case DownloadStatus::cancelled:
      return Tone::neutral;
    default:
      return Tone::active;
  }
}

QColor downloadStatusColor(DownloadStatus status) { return LauncherTheme::toneColour(downloadStatusTone(status)); }

DownloadsSettingsBlock::DownloadsSettingsBlock(DownloadsController& downloads, SettingsController& settings,
                                               QWidget* parent)
    : QWidget(parent), downloads_(downloads), settings_(settings) {
  setObjectName(QStringLiteral("downloads_settings_block"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 18, 20, 18);
  column->setSpacing(12);

  header_ = new QBoxLayout(QBoxLayout::LeftToRight);
  header_->setSpacing(14);
  auto* titleRow = new QHBoxLayout();
  titleRow->setSpacing(12);
  titleRow->addWidget(makeGlyphLabel(Glyph::download, 30, QColor(palette::kTopBar), this), 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(2);
  title_ = textLabel(QStringLiteral("downloads_settings_title"), TextSize::title, QFont::Bold, role::kText, this);
  subtitle_ = textLabel(QStringLiteral("downloads_settings_subtitle"), TextSize::small, QFont::Normal, role::kTextMuted, this);
  titles->addWidget(title_);
  titles->addWidget(subtitle_);
  titleRow->addLayout(titles, 1);
  header_->addLayout(titleRow, 1);
  reinstall_ = new QPushButton(this);
  reinstall_->setObjectName(QStringLiteral("downloads_reinstall_all"));
  LauncherTheme::setRole(reinstall_, role::kOutlined);
  reinstall_->setCursor(Qt::PointingHandCursor);
  reinstall_->setIcon(LauncherTheme::glyphIcon(Glyph::refresh, 18, QColor(palette::kText)));
  connect(reinstall_, &QPushButton::clicked, this, &DownloadsSettingsBlock::reinstall);
  header_->addWidget(reinstall_, 0, Qt::AlignVCenter);
  column->addLayout(header_);

  description_ = textLabel(QStringLiteral("downloads_settings_description"), TextSize::small, QFont::Normal, role::kTextSoft, this);
  column->addWidget(description_);
  cards_ = new QVBoxLayout();
  cards_->setSpacing(8);
  column->addLayout(cards_);

  connect(&downloads_, &DownloadsController::downloadsChanged, this, &DownloadsSettingsBlock::syncCards);
  connect(&downloads_, &DownloadsController::downloadProgress, this, &DownloadsSettingsBlock::updateCard);
  // Reinstall is disabled while the controller is busy, both here and in retranslate.
  connect(&downloads_, &DownloadsController::busyChanged, this,
          [this] { reinstall_->setEnabled(!downloads_.isBusy()); });
  connect(&settings_, &SettingsController::languageChanged, this, &DownloadsSettingsBlock::retranslate);
  retranslate();
}

void DownloadsSettingsBlock::retranslate() {
  const AppStrings strings = settings_.strings();
  title_->setText(strings.downloadsSettingsTitle());
  subtitle_->setText(strings.downloadsSubtitle());
  description_->setText(strings.downloadsSettingsDescription());
  reinstall_->setText(strings.reinstallFiles());
  reinstall_->setEnabled(!downloads_.isBusy());
  // The ready card's label is found by object name, since only the card pointer is kept.
  if (ready_) ready_->findChild<QLabel*>(QStringLiteral("downloads_ready_text"))->setText(strings.ready());
  // syncCards also redisplays every card with the strings of the new language.
  syncCards();
}

void DownloadsSettingsBlock::syncCards() {
  const QList<DownloadTask>& tasks = downloads_.downloads();
  const AppStrings strings = settings_.strings();
  // The ready card exists only while the list is empty. It is created on the first empty sync and
  // deleted once a record appears.
  if (tasks.isEmpty() && !ready_) {
    auto* ready = new RoundedCard(QColor(palette::kSuccessBackground), QColor(Qt::transparent), radius::kControl, this);
    ready->setObjectName(QStringLiteral("downloads_ready"));
    auto* row = new QHBoxLayout(ready);
    row->setContentsMargins(14, 12, 14, 12);
    row->addWidget(makeGlyphLabel(Glyph::checkCircle, 20, QColor(palette::kSuccess), ready));
    auto* text = textLabel(QStringLiteral("downloads_ready_text"), TextSize::body, QFont::DemiBold, role::kToneText, ready);
    LauncherTheme::setTone(text, Tone::success);
    text->setText(strings.ready());
    row->addWidget(text, 1);
    cards_->addWidget(ready);
    ready_ = ready;
  } else if (!tasks.isEmpty() && ready_) {
    cards_->removeWidget(ready_);
    ready_->hide();
    ready_->deleteLater();
    ready_ = nullptr;
  }

  // The cards follow the records' order; a card whose record is gone goes with it.
  QList<TaskCard*> kept;
  for (const DownloadTask& task : tasks) {
    TaskCard* card = nullptr;
    // An existing card is found by record id, so it survives reorders and keeps its widgets.
    for (TaskCard* existing : taskCards_) {
      if (existing->id() == task.id) card = existing;
    }
    if (!card) card = new TaskCard(downloads_, task.id, this);
    // A card is kept once even if two records share an id. Each record still calls display, so the
    // later record's state is what shows.
    if (!kept.contains(card)) kept.append(card);
    card->display(task, downloads_.canCancelDownload(task), strings);
  }
  // Cards that no record matched are taken out of the layout and deleted after the current event.
  for (TaskCard* card : taskCards_) {
    if (kept.contains(card)) continue;
    cards_->removeWidget(card);
    card->hide();
    card->deleteLater();
  }
  // Moves a kept card only when it is not at its record's position; new cards, not yet in the
  // layout, are inserted here. With records [B, A] and the layout [A, B], B moves to 0, and A is
  // then already at 1.
  for (int position = 0; position < kept.size(); ++position) {
    if (cards_->indexOf(kept[position]) == position) continue;
    cards_->removeWidget(kept[position]);
    cards_->insertWidget(position, kept[position]);
  }
  taskCards_ = kept;
}

void DownloadsSettingsBlock::updateCard(const QString& id) {
  // Progress for an id the controller no longer has is ignored.
  const std::optional<DownloadTask> task = downloads_.download(id);
  if (!task) return;
  for (TaskCard* card : taskCards_) {
    if (card->id() == id) {
      card->display(*task, downloads_.canCancelDownload(*task), settings_.strings());
      return;
    }
  }
  // A progress signal for a record without a card triggers a full sync, which creates that card.
  syncCards();
}

void DownloadsSettingsBlock::reinstall() {
  // Does nothing while busy; otherwise the reinstall task goes to startDetached under the label
  // "Reinstall".
  if (downloads_.isBusy()) return;
  startDetached(downloads_.reinstallDownloadedFiles(), QStringLiteral("Reinstall"));
}

void DownloadsSettingsBlock::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeButton();
}

void DownloadsSettingsBlock::placeButton() {
  // The button sits beside the title at or above kButtonBesideFrom width and below it otherwise.
  // The cached flag skips the relayout when that choice stays the same.
  const bool beside = width() >= kButtonBesideFrom;
  if (beside == buttonBeside_) return;
  buttonBeside_ = beside;
  header_->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  header_->setAlignment(reinstall_, beside ? Qt::AlignVCenter : Qt::AlignLeft);
}

void DownloadsSettingsBlock::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The same half-pixel inset as the other painted panels, filled white with the panel radius.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius::kPanel, radius::kPanel);
  painter.fillPath(path, Qt::white);
}

}  // namespace tessora::ui
