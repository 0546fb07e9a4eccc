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

QLabel* textLabel(const QString& key, int pixels, QFont::Weight weight, const QString& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(key);
  label->setFont(LauncherTheme::font(pixels, weight));
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
  label->setWordWrap(true);
  return label;
}

// One download as a card.
QWidget* taskCard(SessionController& session, const DownloadTask& task, QWidget* parent) {
  const AppStrings strings = session.strings();
  const QString color = downloadStatusColor(task.status).name();
  auto* card = new RoundedCard(QColor(0xF6F6F8), QColor(Qt::transparent), 12, parent);
  card->setObjectName(QStringLiteral("download_card_") + task.id);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(6);

  auto* top = new QHBoxLayout();
  top->addWidget(textLabel(QStringLiteral("download_card_title"), 14, QFont::Bold, QStringLiteral("#1C1B22"), card), 1);
  auto* status = textLabel(QStringLiteral("download_card_status"), 13, QFont::DemiBold, color, card);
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
  bar->setStyleSheet(QStringLiteral("QProgressBar { background: #E6E6EA; border: none; border-radius: 3px; }"
                                    "QProgressBar::chunk { background: %1; border-radius: 3px; }")
                         .arg(color));
  column->addWidget(bar);

  auto* figures = new QHBoxLayout();
  auto* speed = textLabel(QStringLiteral("download_card_speed"), 12, QFont::Normal, QStringLiteral("#5F5E6B"), card);
  speed->setText(task.speedLabel);
  auto* remaining = textLabel(QStringLiteral("download_card_remaining"), 12, QFont::Normal, QStringLiteral("#5F5E6B"), card);
  remaining->setText(task.remainingLabel);
  remaining->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  figures->addWidget(speed, 1);
  figures->addWidget(remaining, 1);
  column->addLayout(figures);

  if (session.canCancelDownload(task)) {
    auto* cancel = new QPushButton(strings.cancel(), card);
    cancel->setObjectName(QStringLiteral("download_card_cancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setProperty("tessoraRole", QStringLiteral("link"));
    const QString id = task.id;
    QObject::connect(cancel, &QPushButton::clicked, card, [&session, id] { session.cancelDownload(id); });
    column->addWidget(cancel, 0, Qt::AlignLeft);
  }
  if (task.errorMessage && !task.errorMessage->trimmed().isEmpty()) {
    auto* error = textLabel(QStringLiteral("download_card_error"), 12, QFont::Normal, QColor(palette::kError).name(), card);
    error->setText(*task.errorMessage);
    column->addWidget(error);
  }
  return card;
}

}  // namespace

QColor downloadStatusColor(DownloadStatus status) {
  switch (status) {
    case DownloadStatus::complete:
      return QColor(palette::kSuccess);
    case DownloadStatus::failed:
      return QColor(palette::kError);
    case DownloadStatus::cancelled:
      return QColor(0x8D8C99);
    default:
      return QColor(palette::kAccentDeep);
  }
}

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
  title_ = textLabel(QStringLiteral("downloads_settings_title"), 18, QFont::Bold, QStringLiteral("#1C1B22"), this);
  subtitle_ = textLabel(QStringLiteral("downloads_settings_subtitle"), 13, QFont::Normal, QStringLiteral("#5F5E6B"), this);
  titles->addWidget(title_);
  titles->addWidget(subtitle_);
  titleRow->addLayout(titles, 1);
  header_->addLayout(titleRow, 1);
  reinstall_ = new QPushButton(this);
  reinstall_->setObjectName(QStringLiteral("downloads_reinstall_all"));
  reinstall_->setProperty("tessoraRole", QStringLiteral("outlined"));
  reinstall_->setCursor(Qt::PointingHandCursor);
  reinstall_->setIcon(LauncherTheme::glyphIcon(Glyph::refresh, 18, QColor(palette::kText)));
  connect(reinstall_, &QPushButton::clicked, this, &DownloadsSettingsBlock::reinstall);
  header_->addWidget(reinstall_, 0, Qt::AlignVCenter);
  column->addLayout(header_);

  description_ = textLabel(QStringLiteral("downloads_settings_description"), 13, QFont::Normal, QStringLiteral("#3A3946"), this);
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
    auto* ready = new RoundedCard(QColor(0xE6F6EC), QColor(Qt::transparent), 12, this);
    ready->setObjectName(QStringLiteral("downloads_ready"));
    auto* row = new QHBoxLayout(ready);
    row->setContentsMargins(14, 12, 14, 12);
    row->addWidget(makeGlyphLabel(Glyph::checkCircle, 20, QColor(palette::kSuccess), ready));
    auto* text = textLabel(QStringLiteral("downloads_ready_text"), 14, QFont::DemiBold, QColor(palette::kSuccess).name(), ready);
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
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
  painter.fillPath(path, Qt::white);
}

}  // namespace tessora::ui
