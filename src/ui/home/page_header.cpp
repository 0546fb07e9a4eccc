#include "ui/home/page_header.h"

#include "ui/theme/launcher_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessora::ui {

PageHeader::PageHeader(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), subtitle_(new QLabel(this)), refresh_(new QPushButton(this)) {
  setObjectName(QStringLiteral("page_header"));
  title_->setObjectName(QStringLiteral("page_header_title"));
  title_->setFont(LauncherTheme::font(28, QFont::Bold));
  title_->setStyleSheet(QStringLiteral("color: #1C1B22;"));
  title_->setWordWrap(true);
  subtitle_->setObjectName(QStringLiteral("page_header_subtitle"));
  subtitle_->setFont(LauncherTheme::font(14));
  subtitle_->setStyleSheet(QStringLiteral("color: #5F5E6B;"));
  subtitle_->setWordWrap(true);
  subtitle_->hide();
  refresh_->setObjectName(QStringLiteral("page_header_refresh"));
  refresh_->setIcon(LauncherTheme::glyphIcon(Glyph::refresh, 22, QColor(palette::kText)));
  refresh_->setIconSize(QSize(22, 22));
  refresh_->setFixedSize(44, 44);
  refresh_->setCursor(Qt::PointingHandCursor);
  refresh_->setStyleSheet(QStringLiteral(
      "QPushButton { background: #FFFFFF; border: none; border-radius: 22px; }"
      "QPushButton:hover { background: #F9F0DA; } QPushButton:disabled { background: #E6E6EA; }"));
  refresh_->hide();
  connect(refresh_, &QPushButton::clicked, this, [this] {
    if (onRefresh_) onRefresh_();
  });

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(4);
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  row->addLayout(texts, 1);
  row->addWidget(refresh_, 0, Qt::AlignVCenter);
}

void PageHeader::setTitle(const QString& title) { title_->setText(title); }

void PageHeader::setSubtitle(const QString& subtitle) {
  subtitle_->setText(subtitle);
  subtitle_->setVisible(!subtitle.isEmpty());
}

void PageHeader::setRefresh(const QString& tooltip, std::function<void()> refresh) {
  onRefresh_ = std::move(refresh);
  refresh_->setToolTip(tooltip);
  refresh_->setVisible(bool(onRefresh_));
}

void PageHeader::setRefreshEnabled(bool enabled) { refresh_->setEnabled(enabled); }

QString PageHeader::title() const { return title_->text(); }

QString PageHeader::subtitle() const { return subtitle_->text(); }

EmptyPageFrame::EmptyPageFrame(const QString& title, QWidget* parent) : QWidget(parent), header_(new PageHeader(this)) {
  setObjectName(QStringLiteral("home_empty_page"));
  header_->setTitle(title);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(32, 28, 32, 28);
  column->addWidget(header_);
  column->addStretch(1);
}

void EmptyPageFrame::setTitle(const QString& title) { header_->setTitle(title); }

QString EmptyPageFrame::title() const { return header_->title(); }

}  // namespace tessora::ui
