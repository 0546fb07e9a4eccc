/*
 * Implements the shared building blocks. LauncherTopBar puts its end widgets in two box layouts
 * and places its title over the whole bar by hand. BackgroundArt renders its SVG to an image per
 * path, size, pixel ratio and tint and keeps it in QPixmapCache. When the static switch is on, it
 * renders on a worker thread and keeps only the newest result. BusyIndicator turns its arc on a
 * timer that runs only while shown. OverlayLabel resizes and moves itself on its parent's resizes
 * and its own font and style changes, and GlyphLabel renders its glyph on first show.
 */
#include "ui/widgets/launcher_widgets.h"

#include "ui/theme/launcher_theme.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace tessora::ui {

// --- LauncherTopBar ------------------------------------------------------------------------------

LauncherTopBar::LauncherTopBar(const QString& title, QWidget* parent)
    : QWidget(parent), title_(new QLabel(title, this)) {
  // The height comes from the theme's top-bar metric through textSpace; the width follows the
  // parent.
  setFixedHeight(LauncherTheme::textSpace(metrics::kTopBarHeight));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  title_->setFont(LauncherTheme::font(metrics::kTopBarTitle, QFont::Bold));
  LauncherTheme::setRole(title_, role::kTextOnDark);
  title_->setAlignment(Qt::AlignCenter);
  title_->setObjectName(QStringLiteral("top_bar_title"));

  // Leading widgets, a stretch, then trailing widgets: the stretch pushes the two groups to the
  // ends.
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 0, 16, 0);
  leading_ = new QHBoxLayout();
  trailing_ = new QHBoxLayout();
  leading_->setSpacing(8);
  trailing_->setSpacing(8);
  row->addLayout(leading_);
  row->addStretch(1);
  row->addLayout(trailing_);
}

void LauncherTopBar::setTitle(const QString& title) { title_->setText(title); }

QString LauncherTopBar::title() const { return title_->text(); }

void LauncherTopBar::addLeading(QWidget* widget) { leading_->addWidget(widget); }

void LauncherTopBar::addTrailing(QWidget* widget) { trailing_->addWidget(widget); }

void LauncherTopBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(palette::kTopBar));
}

void LauncherTopBar::resizeEvent(QResizeEvent*) {
  // The title stays centred on the bar whatever sits at its ends.
  title_->setGeometry(0, 0, width(), height());
  // The title covers the whole bar, and lowering it keeps it beneath the end widgets so they still
  // get their clicks.
  title_->lower();
}

// --- BackgroundArt -------------------------------------------------------------------------------

namespace {

// One switch for every BackgroundArt, read each time a picture is not found in the cache.
std::atomic<bool> drawArtInBackground{false};

// Safe on any thread: only a QImage is painted.
QImage drawBackgroundArt(const QString& artPath, QSize size, qreal ratio, qreal tint) {
  // The image holds size * ratio device pixels and carries the ratio, so 800 x 600 at ratio 2 is
  // 1600 x 1200 pixels yet paints at 800 x 600.
  QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  // Filled first, so an unreadable SVG or an empty size still gives a plain frame-coloured image.
  image.fill(QColor(palette::kFrameDark));
  QSvgRenderer art(artPath);
  if (art.isValid() && !size.isEmpty()) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Cover: scale so the picture fills the widget, centred, the overflow cut off.
    const QSizeF picture = art.defaultSize();
    // Example: a 1000 x 500 picture in an 800 x 600 widget scales by max(0.8, 1.2) = 1.2, is drawn
    // 1200 x 600 at x -200, and 200 pixels are cut from each side.
    const qreal scale = qMax(size.width() / picture.width(), size.height() / picture.height());
    const QSizeF drawn = picture * scale;
    art.render(&painter, QRectF(QPointF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2), drawn));
    // Tint 0.4 gives alpha 102; values outside 0 to 1 are clamped to 0 or 255.
    painter.fillRect(QRect(QPoint(), size), QColor(0, 0, 0, qBound(0, int(tint * 255), 255)));
  }
  return image;
}

}  // namespace

BackgroundArt::BackgroundArt(qreal tint, QWidget* parent) : QWidget(parent), tint_(tint) {
  // Every paint covers the whole rect with the pixmap or the frame colour, so Qt need not clear
  // the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void BackgroundArt::setDrawInBackground(bool on) { drawArtInBackground = on; }

void BackgroundArt::resizeEvent(QResizeEvent*) { renderArt(); }

void BackgroundArt::renderArt() {
  // The path is chosen again from the current width each time, so crossing a width threshold
  // switches pictures.
  artPath_ = LauncherTheme::backgroundArtPath(width());
  const qreal ratio = devicePixelRatioF();
  // Screens come and go with the same window size: the drawn picture is kept.
  const QString key = QStringLiteral("tessora-art:%1:%2x%3@%4:%5")
                          .arg(artPath_)
                          .arg(width())
                          .arg(height())
                          .arg(ratio)
                          .arg(tint_);
  // A cache hit clears pendingKey_, so isDrawing() turns false and any worker result still on its
  // way is dropped.
  if (QPixmapCache::find(key, &cache_)) {
    pendingKey_.clear();
    return;
  }
  if (!drawArtInBackground) {
    cache_ = QPixmap::fromImage(drawBackgroundArt(artPath_, size(), ratio, tint_));
    QPixmapCache::insert(key, cache_);
    return;
  }
  // A picture for this exact key is already being drawn; a second worker is not started.
  if (pendingKey_ == key) return;
  pendingKey_ = key;
  // A picture for an older size that arrives late is dropped; the newest request wins.
  auto* watcher = new QFutureWatcher<QImage>(this);
  // The watcher is a child of this widget, and the connection uses this as its context, so the
  // slot does not run after the widget is destroyed.
  connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key] {
    watcher->deleteLater();
    // A result for a key that is no longer pending belongs to an older size and is thrown away.
    if (key != pendingKey_) return;
    pendingKey_.clear();
    // Taken out of the future, so the pixmap adopts the picture's pixels instead of copying them.
    cache_ = QPixmap::fromImage(watcher->future().takeResult());
    QPixmapCache::insert(key, cache_);
    update();
    emit artReady();
  });
  // QtConcurrent::run stores copies of the path, size, ratio and tint, so the worker reads nothing
  // from the widget.
  watcher->setFuture(QtConcurrent::run(drawBackgroundArt, artPath_, size(), ratio, tint_));
}

void BackgroundArt::paintEvent(QPaintEvent*) {
  // A paint before any resize, or after a size change not drawn yet, asks for the picture; in
  // background mode that paint falls through to the frame colour.
  if (cache_.isNull() || cache_.deviceIndependentSize().toSize() != size()) renderArt();
  QPainter painter(this);
  // A pixmap of another size is never stretched; the plain frame colour stands in until the right
  // one exists.
  if (cache_.deviceIndependentSize().toSize() == size()) {
    painter.drawPixmap(0, 0, cache_);
  } else {
    painter.fillRect(rect(), QColor(palette::kFrameDark));
  }
}

// --- BusyIndicator -------------------------------------------------------------------------------

BusyIndicator::BusyIndicator(const QColor& color, int diameter, QWidget* parent)
    : QWidget(parent), color_(color), diameter_(diameter), timer_(new QTimer(this)) {
  installPaintedAccessibility();
  setFixedSize(diameter, diameter);
  // At 16 ms a tick and 8 degrees a step, one turn takes 45 ticks, about 0.72 seconds; the modulo
  // keeps the angle in 0 to 359.
  timer_->setInterval(16);
  connect(timer_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 8) % 360;
    update();
  });
}

QSize BusyIndicator::sizeHint() const { return {diameter_, diameter_}; }

void BusyIndicator::showEvent(QShowEvent*) {
  // With animations off the timer never starts and the arc stays still.
  if (LauncherTheme::animationsEnabled()) timer_->start();
}

void BusyIndicator::hideEvent(QHideEvent*) { timer_->stop(); }

void BusyIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Stroke is a tenth of the diameter but at least 2: diameter 20 gives 2, 40 gives 4.
  const qreal stroke = qMax(2.0, diameter_ / 10.0);
  // Inset by a full stroke so the round caps stay inside the widget.
  const QRectF arc = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
  QColor track = color_;
  track.setAlphaF(0.2);
  painter.setPen(QPen(track, stroke));
  painter.drawEllipse(arc);
  painter.setPen(QPen(color_, stroke, Qt::SolidLine, Qt::RoundCap));
  // Qt arc angles count sixteenths of a degree with positive counter-clockwise, so the negated
  // angle turns the 100-degree arc clockwise as angle_ grows.
  painter.drawArc(arc, -angle_ * 16, 100 * 16);
}

// --- RoundedCard ---------------------------------------------------------------------------------

RoundedCard::RoundedCard(const QColor& fill, const QColor& border, int radius, QWidget* parent)
    : QWidget(parent), fill_(fill), border_(border), radius_(radius) {
  installPaintedAccessibility();
}

void RoundedCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A half-pixel inset puts the 1-pixel border on whole pixels, so it looks sharp.
  const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(area, radius_, radius_);
  painter.fillPath(path, fill_);
  // A fully transparent border colour means no border stroke.
  if (border_.alpha() > 0) {
    painter.setPen(QPen(border_, 1));
    painter.drawPath(path);
  }
}

// --- LogoLabel -----------------------------------------------------------------------------------

LogoLabel::LogoLabel(int width, bool onDark, QWidget* parent) : QLabel(parent) {
  // The logo is rendered at pixel ratio 2.0 whatever the screen.
  setPixmap(LauncherTheme::logo(width, onDark, 2.0));
  setAlignment(Qt::AlignCenter);
  setObjectName(QStringLiteral("launcher_logo"));
}

// --- OverlayLabel --------------------------------------------------------------------------------

OverlayLabel::OverlayLabel(Placement placement, QWidget* parent) : QLabel(parent), placement_(std::move(placement)) {
  Q_ASSERT(parent);
  // The parent is required, and its resize events are watched so the label can be placed again.
  parent->installEventFilter(this);
}

void OverlayLabel::setText(const QString& text) {
  QLabel::setText(text);
  place();
}

void OverlayLabel::place() {
  // A label with neither text nor pixmap is left as it is.
  if (text().isEmpty() && pixmap().isNull()) return;
  resize(sizeHint());
  // The placement callback gets the label's new size and the parent's size and returns the
  // top-left point.
  move(placement_(size(), parentWidget()->size()));
}

bool OverlayLabel::event(QEvent* event) {
  // The base class handles the event first, so the new font or style is in effect when sizeHint()
  // is measured.
  const bool handled = QLabel::event(event);
  switch (event->type()) {
    case QEvent::Polish:
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::ContentsRectChange:
      place();
      break;
    default:
      break;
  }
  return handled;
}

bool OverlayLabel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QLabel::eventFilter(watched, event);
}

namespace {

// A glyph drawn the first time it is shown, so the icon font is loaded only once a glyph is on
// screen (a hidden message banner never loads it before the first frame).
class GlyphLabel : public QLabel {
 public:
  GlyphLabel(Glyph glyph, int pixelSize, const QColor& color, QWidget* parent)
      : QLabel(parent), glyph_(glyph), pixelSize_(pixelSize), color_(color) {
    setFixedSize(pixelSize, pixelSize);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    // The pixmap is made only on the first show; later shows reuse it.
    if (pixmap().isNull()) setPixmap(LauncherTheme::glyphPixmap(glyph_, pixelSize_, color_, 2.0));
    QLabel::showEvent(event);
  }

 private:
  Glyph glyph_;
  int pixelSize_;
  QColor color_;
};

}  // namespace

QLabel* makeGlyphLabel(Glyph glyph, int pixelSize, const QColor& color, QWidget* parent) {
  return new GlyphLabel(glyph, pixelSize, color, parent);
}

}  // namespace tessora::ui
