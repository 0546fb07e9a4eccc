/*
 * Builds a page header of a bold display-size title over a muted body-size subtitle, both
 * wrapping, in a column that fills a row without margins; the subtitle shows only while it has
 * text. EmptyPageFrame holds such a header with its title alone, at the top of a padded column.
 */
#include "ui/home/page_header.h"

#include "ui/theme/launcher_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tessora::ui {

PageHeader::PageHeader(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), subtitle_(new QLabel(this)) {
  setObjectName(QStringLiteral("page_header"));
  title_->setObjectName(QStringLiteral("page_header_title"));
  title_->setFont(LauncherTheme::font(TextSize::display, QFont::Bold));
  LauncherTheme::setRole(title_, role::kText);
  title_->setWordWrap(true);
  subtitle_->setObjectName(QStringLiteral("page_header_subtitle"));
  subtitle_->setFont(LauncherTheme::font(TextSize::body));
  LauncherTheme::setRole(subtitle_, role::kTextMuted);
  subtitle_->setWordWrap(true);
  // Hidden until setSubtitle gets text, so a header without a subtitle takes only the title's
  // height.
  subtitle_->hide();

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(4);
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  // Stretch factor 1 gives the text column all the spare width of the row.
  row->addLayout(texts, 1);
}

void PageHeader::setTitle(const QString& title) { title_->setText(title); }

void PageHeader::setSubtitle(const QString& subtitle) {
  subtitle_->setText(subtitle);
  // An empty string hides the label, and subtitle() then returns that empty text.
  subtitle_->setVisible(!subtitle.isEmpty());
}

QString PageHeader::title() const { return title_->text(); }

QString PageHeader::subtitle() const { return subtitle_->text(); }

EmptyPageFrame::EmptyPageFrame(const QString& title, QWidget* parent) : QWidget(parent), header_(new PageHeader(this)) {
  setObjectName(QStringLiteral("home_empty_page"));
  header_->setTitle(title);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(32, 28, 32, 28);
  column->addWidget(header_);
  // The stretch takes the remaining height, so the header stays at the top of the frame.
  column->addStretch(1);
}

void EmptyPageFrame::setTitle(const QString& title) { header_->setTitle(title); }

QString EmptyPageFrame::title() const { return header_->title(); }

}  // namespace tessora::ui
