/*
 * Shows a coloured notice, with an icon and wrapping text, floating near the top of its host
 * widget, and deletes it after a set time. The constructor starts a single-shot timer that deletes
 * the widget. It also installs an event filter on the host, so every host resize places the notice
 * again, centred and limited in width. The notice paints its own rounded error or success
 * background.
 */
#include "ui/home/floating_notice.h"

#include "ui/theme/launcher_theme.h"
#include "ui/widgets/launcher_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace tessora::ui {

namespace {
constexpr int kMaxWidth = 520;
constexpr int kSideMargin = 16;
}  // namespace

FloatingNotice::FloatingNotice(const QString& text, NoticeKind kind, int durationMs, QWidget* host, int topMargin)
    : QWidget(host), kind_(kind), topMargin_(topMargin), text_(new QLabel(text, this)), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("home_notice"));
  installPaintedAccessibility();
  setAttribute(Qt::WA_StyledBackground, false);
  text_->setObjectName(QStringLiteral("home_notice_text"));
  text_->setWordWrap(true);
  text_->setFont(LauncherTheme::font(TextSize::body, QFont::DemiBold));
  LauncherTheme::setRole(text_, role::kTextOnDark);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 12, 18, 12);
  row->setSpacing(10);
  row->addWidget(makeGlyphLabel(kind == NoticeKind::error ? Glyph::errorOutline : Glyph::checkCircle, 20, Qt::white, this),
                 0, Qt::AlignTop);
  row->addWidget(text_, 1);

  timer_->setSingleShot(true);
  timer_->setInterval(durationMs);
  // When the timer fires, the notice deletes itself; durationMs reads the interval back.
  connect(timer_, &QTimer::timeout, this, &QObject::deleteLater);
  timer_->start();

  // Watches the host so that the notice follows it when the host is resized.
  host->installEventFilter(this);
  place();
  show();
  raise();
  // Announces the text to assistive technology as soon as the notice is shown.
  announceMessage(this);
}

QString FloatingNotice::text() const { return text_->text(); }

int FloatingNotice::durationMs() const { return timer_->interval(); }

void FloatingNotice::setTopMargin(int margin) {
  topMargin_ = margin;
  place();
}

bool FloatingNotice::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

void FloatingNotice::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius::kControl, radius::kControl);
  painter.fillPath(path, QColor(kind_ == NoticeKind::error ? palette::kError : palette::kSuccess));
}

void FloatingNotice::place() {
  QWidget* host = parentWidget();
  if (!host) return;
  // A 400-pixel host gives 368; a 1200-pixel host is capped at 520; a 100-pixel host still gets at
  // least 120.
  const int width = qMax(120, qMin(kMaxWidth, host->width() - 2 * kSideMargin));
  // Falls back to sizeHint when the layout reports no height-for-width.
  const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
  setGeometry((host->width() - width) / 2, topMargin_, width, height);
  // Raised again so that siblings added later do not cover it.
  raise();
}

}  // namespace tessora::ui
