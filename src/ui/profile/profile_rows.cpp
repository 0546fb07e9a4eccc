/*
 * Draws the clickable rows of the Profile section and the rounded box that groups them. A
 * ProfileRow is a button laid out as an icon tile, a label, an optional subtitle and a chevron.
 * Its child widgets let mouse events through, so the whole row responds to clicks. A RowGroup
 * takes each added row into an inner box, stacks the rows there, and paints the box's background
 * and the separators between the rows currently visible.
 */
#include "ui/profile/profile_rows.h"

#include "ui/widgets/launcher_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tessora::ui {

namespace {

// The icon on a rounded square of its colour.
QLabel* iconTile(Glyph glyph, const QColor& color, QWidget* parent) {
  constexpr int kSize = 36;
  constexpr qreal kRatio = 2.0;
  // Drawn at twice the size with a device pixel ratio of 2, so the 36-pixel tile stays sharp on
  // high-density screens.
  QPixmap pixmap(QSize(kSize, kSize) * kRatio);
  pixmap.setDevicePixelRatio(kRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawRoundedRect(QRectF(0, 0, kSize, kSize), radius::kChip, radius::kChip);
  // A 22-pixel glyph at offset 7 leaves 7 pixels on each side of the 36-pixel tile, which centres
  // it.
  painter.drawPixmap(QPointF(7, 7), LauncherTheme::glyphPixmap(glyph, 22, Qt::white, kRatio));
  painter.end();
  auto* label = new QLabel(parent);
  label->setPixmap(pixmap);
  label->setFixedSize(kSize, kSize);
  // The tile lets clicks pass through to the row button beneath it.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace

ProfileRow::ProfileRow(const QString& key, Glyph glyph, const QColor& tile, QWidget* parent) : QPushButton(parent) {
  setObjectName(key);
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(LauncherTheme::textSpace(60));
  LauncherTheme::setRole(this, role::kProfileRow);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(14);
  row->addWidget(iconTile(glyph, tile, this));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(1);
  label_ = new QLabel(this);
  label_->setObjectName(key + QStringLiteral("_label"));
  label_->setFont(LauncherTheme::font(TextSize::bodyLarge, QFont::DemiBold));
  LauncherTheme::setRole(label_, role::kText);
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  subtitle_ = new QLabel(this);
  subtitle_->setObjectName(key + QStringLiteral("_subtitle"));
  subtitle_->setFont(LauncherTheme::font(TextSize::caption));
  LauncherTheme::setRole(subtitle_, role::kTextMuted);
  subtitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
  subtitle_->hide();
  texts->addWidget(label_);
  texts->addWidget(subtitle_);
  row->addLayout(texts, 1);
  chevron_ = makeGlyphLabel(Glyph::chevronRight, 22, QColor(palette::kTextFaint), this);
  chevron_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(chevron_);
}

void ProfileRow::setTexts(const QString& label, const QString& subtitle) {
  label_->setText(label);
  subtitle_->setText(subtitle);
  // An empty subtitle hides the second line, so the row holds only the label.
  subtitle_->setVisible(!subtitle.isEmpty());
}

void ProfileRow::setDanger(bool danger) {
  LauncherTheme::setRole(label_, danger ? role::kTextDanger : role::kText);
  // A danger row shows its label in the danger colour and has no chevron.
  chevron_->setVisible(!danger);
}

QString ProfileRow::label() const { return label_->text(); }

QString ProfileRow::subtitle() const { return subtitle_->text(); }

RowGroup::RowGroup(const QString& key, QWidget* parent) : QWidget(parent) {
  setObjectName(key);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  title_ = new QLabel(this);
  title_->setObjectName(key + QStringLiteral("_title"));
  title_->setFont(LauncherTheme::font(TextSize::small, QFont::Bold));
  LauncherTheme::setRole(title_, role::kGroupTitle);
  title_->hide();
  column->addWidget(title_);
  box_ = new QWidget(this);
  auto* rows = new QVBoxLayout(box_);
  rows->setContentsMargins(6, 6, 6, 6);
  rows->setSpacing(0);
  column->addWidget(box_);
}

void RowGroup::setTitle(const QString& title) {
  title_->setText(title);
  title_->setVisible(!title.isEmpty());
}

void RowGroup::addRow(ProfileRow* row) {
  // Reparenting moves the row into the inner box, whose layout the constructor created.
  row->setParent(box_);
  box_->layout()->addWidget(row);
  rows_ << row;
  // Repaints so the separators account for the new row.
  update();
}

void RowGroup::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The background follows the inner box's geometry, inset by half a pixel so the antialiased edge
  // stays inside it.
  const QRectF box = QRectF(box_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(box, radius::kPanel, radius::kPanel);
  painter.fillPath(path, QColor(palette::kSurface));
  // Separators between visible rows, none under the last.
  QList<ProfileRow*> visible;
  for (ProfileRow* row : rows_) {
    // Hidden rows are skipped, so two rows around a hidden one get a single separator.
    if (!row->isHidden()) visible << row;
  }
  painter.setPen(QPen(QColor(palette::kDividerSoft), 1));
  for (qsizetype i = 0; i + 1 < visible.size(); ++i) {
    const QRect r = visible[i]->geometry().translated(box_->pos());
    // Each line sits half a pixel below the row's bottom for a crisp one-pixel stroke. It runs
    // from 64 pixels in (14 margin, 36 tile, 14 spacing, so it starts under the text) to 14 pixels
    // short of the right edge. Row geometry is relative to the box, hence the translation.
    painter.drawLine(QPointF(r.left() + 64, r.bottom() + 0.5), QPointF(r.right() - 14, r.bottom() + 0.5));
  }
}

}  // namespace tessora::ui
