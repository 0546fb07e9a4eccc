#include "ui/settings/downloads_settings_block.h"

#include "services/detached_task.h"
#include "state/session_controller.h"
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

namespace tessora::ui {

namespace {

QLabel* textLabel(const QString& key, TextSize size, QFont::Weight weight, const char* roleName, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(key);
  label->setFont(LauncherTheme::font(size, weight));
  LauncherTheme::setRole(label, roleName);
  label->setWordWrap(true);
  return label;
}

// One download as a card.
QWidget* taskCard(SessionController& session, const DownloadTask& task, QWidget* parent) {
  const AppStrings strings = session.strings();
  const Tone tone = downloadStatusTone(task.status);
  auto* card = new RoundedCard(QColor(palette::kSurfaceSunken), QColor(Qt::transparent), radius::kControl, parent);
  card->setObjectName(QStringLiteral("download_card_") + task.id);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(6);

  auto* top = new QHBoxLayout();
  top->addWidget(textLabel(QStringLiteral("download_card_title"), TextSize::body, QFont::Bold, role::kText, card), 1);
  auto* status = textLabel(QStringLiteral("download_card_status"), TextSize::small, QFont::DemiBold, role::kToneText, card);
  LauncherTheme::setTone(status, tone);
  status->setWordWrap(false);
  status->setText(strings.downloadStatus(int(task.status)));
  top->addWidget(status);
  column->addLayout(top);
  card->findChild<QLabel*>(QStringLiteral("download_card_title"))->setText(task.title);

  auto* bar = new QProgressBar(card);
  bar->setObjectName(QStringLiteral("download_card_progress"));
  bar->setRange(0, 1000);
  bar->setTextVisible(false);
  bar->setFixedHeight(6);
  bar->setValue(qRound(std::clamp(std::isfinite(task.progress) ? task.progress : 0.0, 0.0, 1.0) * 1000));
  LauncherTheme::setRole(bar, role::kProgress);
  LauncherTheme::setTone(bar, tone);
  column->addWidget(bar);

  auto* figures = new QHBoxLayout();
  auto* speed = textLabel(QStringLiteral("download_card_speed"), TextSize::caption, QFont::Normal, role::kTextMuted, card);
  speed->setText(task.speedLabel);
  auto* remaining = textLabel(QStringLiteral("download_card_remaining"), TextSize::caption, QFont::Normal, role::kTextMuted, card);
  remaining->setText(task.remainingLabel);
  remaining->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  figures->addWidget(speed, 1);
  figures->addWidget(remaining, 1);
  column->addLayout(figures);

  if (session.canCancelDownload(task)) {
    auto* cancel = new QPushButton(strings.cancel(), card);
    cancel->setObjectName(QStringLiteral("download_card_cancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    LauncherTheme::setRole(cancel, role::kLink);
    const QString id = task.id;
    QObject::connect(cancel, &QPushButton::clicked, card, [&session, id] { session.cancelDownload(id); });
    column->addWidget(cancel, 0, Qt::AlignLeft);
  }
  if (task.errorMessage && !task.errorMessage->trimmed().isEmpty()) {
    auto* error = textLabel(QStringLiteral("download_card_error"), TextSize::caption, QFont::Normal, role::kTextDanger, card);
    error->setText(*task.errorMessage);
    column->addWidget(error);
  }
  return card;
}

}  // namespace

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

DownloadsSettingsBlock::DownloadsSettingsBlock(SessionController& session, QWidget* parent)
    : QWidget(parent), session_(session) {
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

  connect(&session_, &SessionController::changed, this, &DownloadsSettingsBlock::refresh);
  refresh();
}

void DownloadsSettingsBlock::refresh() {
  if (session_.isDisposed()) return;
  const AppStrings strings = session_.strings();
  title_->setText(strings.downloadsSettingsTitle());
  subtitle_->setText(strings.downloadsSubtitle());
  description_->setText(strings.downloadsSettingsDescription());
  reinstall_->setText(strings.reinstallFiles());
  reinstall_->setEnabled(!session_.isBusy());

  while (QLayoutItem* item = cards_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  if (session_.downloads().isEmpty()) {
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
  } else {
    for (const DownloadTask& task : session_.downloads()) cards_->addWidget(taskCard(session_, task, this));
  }
}

void DownloadsSettingsBlock::reinstall() {
  if (session_.isBusy()) return;
  startDetached(session_.reinstallDownloadedFiles(), QStringLiteral("Reinstall"));
}

void DownloadsSettingsBlock::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeButton();
}

void DownloadsSettingsBlock::placeButton() {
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
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius::kPanel, radius::kPanel);
  painter.fillPath(path, Qt::white);
}

}  // namespace tessora::ui
