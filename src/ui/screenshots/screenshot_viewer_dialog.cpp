/*
 * Shows one screenshot from a list large in a frameless dark dialog, with paging, zoom and drag.
 * The dialog keeps its own list and an index into it, and every index change goes through
 * showCurrent. showCurrent updates the labels and button states and passes the chosen screenshot
 * to the picture view. The view asks the image loader for a decoded image on each paint and
 * repaints when the loader finishes the path it shows. So a picture that is still loading leaves
 * the box dark, and one that failed shows the broken-picture symbol. Zoom and pan live only in the
 * view and reset with each new screenshot, while showScreenshotViewer creates a self-deleting
 * dialog and opens it.
 */
#include "ui/screenshots/screenshot_viewer_dialog.h"

#include "ui/catalog/catalog_pictures.h"
#include "ui/screenshots/screenshot_image_loader.h"
#include "ui/screenshots/screenshot_tiles.h"
#include "ui/theme/launcher_theme.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace tessora::ui {

namespace {

// Passed as the cap to decodeWidthFor, which works out the decode width from the view's width and
// device pixel ratio.
constexpr int kMaxViewerDecodeWidth = 4096;

// Makes a 24-pixel glyph button in the viewer role. Without focus, a click leaves keyboard focus
// on the dialog, so its keyPressEvent still receives Left, Right and Escape.
QPushButton* viewerButton(const QString& key, Glyph glyph, const QString& tooltip, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(key);
  LauncherTheme::setRole(button, role::kViewerButton);
  button->setIcon(LauncherTheme::glyphIcon(glyph, 24, QColor(palette::kTextOnDark)));
  button->setIconSize(QSize(24, 24));
  button->setToolTip(tooltip);
  button->setCursor(Qt::PointingHandCursor);
  button->setFocusPolicy(Qt::NoFocus);  // the arrows belong to the dialog
  return button;
}

// Plain-text format makes a string that looks like HTML show literally instead of being rendered
// as rich text.
QLabel* viewerLabel(const QString& key, const char* roleName, TextSize size, QFont::Weight weight, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(key);
  label->setTextFormat(Qt::PlainText);  // titles and file names come from outside
  label->setFont(LauncherTheme::font(size, weight));
  LauncherTheme::setRole(label, roleName);
  return label;
}

}  // namespace

// --- The picture ----------------------------------------------------------------------------------

ScreenshotPictureView::ScreenshotPictureView(ScreenshotImageLoader* loader, QWidget* parent)
    : QWidget(parent), loader_(loader) {
  setObjectName(QStringLiteral("screenshot_viewer_picture"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The loader reports finishes by path. Only a finish for the screenshot shown now triggers a
  // repaint, so a late result for a picture already paged away from is ignored.
  connect(loader_, &ScreenshotImageLoader::finished, this, [this](const QString& path) {
    if (screenshot_ && screenshot_->path() == path) update();
  });
}

// Clears zoom, pan and any drag in progress, so every new picture starts fitted and centred.
void ScreenshotPictureView::setScreenshot(const GameScreenshot& screenshot) {
  screenshot_ = screenshot;
  zoom_ = 1.0;
  offset_ = {};
  dragging_ = false;
  update();
}

void ScreenshotPictureView::setZoom(qreal zoom) {
  // Clamps to 1 .. kMaxZoom, so 10 becomes 6 and 0.5 becomes 1. At zoom 1 the fitted picture is
  // centred again, so the pan offset is cleared.
  zoom_ = qBound<qreal>(1.0, zoom, kMaxZoom);
  if (zoom_ == 1.0) offset_ = {};
  update();
}

int ScreenshotPictureView::decodeWidth() const {
  return ScreenshotImageLoader::decodeWidthFor(width(), devicePixelRatioF(), kMaxViewerDecodeWidth);
}

// Uses the same decode width as paintEvent, so the answer matches what is painted.
bool ScreenshotPictureView::showsBrokenPicture() const {
  if (!screenshot_) return false;
  return loader_->request(*screenshot_, decodeWidth()).state == ScreenshotImageLoader::State::failed;
}

void ScreenshotPictureView::paintEvent(QPaintEvent*) {
  if (!screenshot_) return;
  QPainter painter(this);
  // The image is requested on every paint, and the result state picks the broken symbol, nothing,
  // or the image.
  const ScreenshotImageLoader::Result result = loader_->request(*screenshot_, decodeWidth());
  const QRectF box = rect();
  if (result.state == ScreenshotImageLoader::State::failed) {
    paintBrokenPicture(painter, box, true);
    return;
  }
  if (result.state == ScreenshotImageLoader::State::loading) return;  // the dark dialog until it comes
  // Fits the image inside the box keeping its aspect ratio, then scales by zoom. A 1920x1080 image
  // in an 800x600 box fits to 800x450, and at zoom 2 becomes 1600x900.
  const QSizeF fitted = QSizeF(result.image.size()).scaled(box.size(), Qt::KeepAspectRatio) * zoom_;
  // Centres the scaled rectangle in the box, then shifts it by the pan offset.
  const QRectF target(box.center().x() - fitted.width() / 2 + offset_.x(),
                      box.center().y() - fitted.height() / 2 + offset_.y(), fitted.width(), fitted.height());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, result.image);
}

void ScreenshotPictureView::wheelEvent(QWheelEvent* event) {
  // One wheel notch reports 120 units, so steps counts notches and can be fractional. Each notch
  // multiplies zoom by 1.15, so two notches up from 1 give about 1.32.
  const qreal steps = event->angleDelta().y() / 120.0;
  // Without vertical wheel movement the zoom stays as it is.
  if (steps == 0) return;
  setZoom(zoom_ * std::pow(1.15, steps));
  event->accept();
}

void ScreenshotPictureView::mousePressEvent(QMouseEvent* event) {
  // A drag starts only when zoomed in; at zoom 1 the press goes to the base class.
  if (event->button() == Qt::LeftButton && zoom_ > 1.0) {
    dragging_ = true;
    lastDrag_ = event->position();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void ScreenshotPictureView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseMoveEvent(event);
  // Adds the movement since the previous move event to the pan offset.
  offset_ += event->position() - lastDrag_;
  lastDrag_ = event->position();
  // The picture never leaves the box entirely.
  const qreal limitX = width() * zoom_ / 2;
  const qreal limitY = height() * zoom_ / 2;
  // Each limit is half the zoomed widget size. A width of 800 at zoom 2 lets offset x range over
  // -800 .. 800.
  offset_ = QPointF(qBound(-limitX, offset_.x(), limitX), qBound(-limitY, offset_.y(), limitY));
  update();
}

void ScreenshotPictureView::mouseReleaseEvent(QMouseEvent* event) {
  // Ending a drag consumes the release and restores the default cursor.
  if (dragging_) {
    dragging_ = false;
    unsetCursor();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

// Double-click toggles between the fitted view and 2x.
void ScreenshotPictureView::mouseDoubleClickEvent(QMouseEvent*) { setZoom(zoom_ > 1.0 ? 1.0 : 2.0); }

// --- The dialog -----------------------------------------------------------------------------------

ScreenshotViewerDialog::ScreenshotViewerDialog(QList<GameScreenshot> screenshots, int index, const AppStrings& strings,
                                               std::function<bool(const QUrl&)> openUrl,
                                               ScreenshotImageLoader* loader, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog),
      screenshots_(std::move(screenshots)),
      strings_(strings),
      openUrl_(openUrl ? std::move(openUrl) : [](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
  setObjectName(QStringLiteral("screenshot_viewer"));
  LauncherTheme::setRole(this, role::kViewerDialog);
  setAttribute(Qt::WA_StyledBackground);
  setFocusPolicy(Qt::StrongFocus);
  // Without a loader argument the dialog uses the shared loader instance.
  if (!loader) loader = &ScreenshotImageLoader::shared();
  // The clamp to 0 .. length - 1 has no answer for an empty list: then nothing is shown.
  index_ = screenshots_.isEmpty() ? -1 : qBound(0, index, int(screenshots_.size()) - 1);

  // Three rows: names and actions at the top with the hidden problem line under them, arrows
  // around the picture, then time and position.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(spacing::kExtraWide, spacing::kLarge, spacing::kExtraWide, spacing::kLarge);
  column->setSpacing(spacing::kRegular);

  auto* top = new QHBoxLayout();
  auto* names = new QVBoxLayout();
  names->setSpacing(spacing::kHairline);
  title_ = viewerLabel(QStringLiteral("screenshot_viewer_title"), role::kTextOnDark, TextSize::title, QFont::Bold, this);
  fileName_ = viewerLabel(QStringLiteral("screenshot_viewer_file"), role::kTextOnDarkMuted, TextSize::small,
                          QFont::Normal, this);
  names->addWidget(title_);
  names->addWidget(fileName_);
  top->addLayout(names, 1);
  open_ = viewerButton(QStringLiteral("screenshot_viewer_open"), Glyph::openInNew, strings_.screenshotOpenInViewer(), this);
  folder_ = viewerButton(QStringLiteral("screenshot_viewer_folder"), Glyph::folder, strings_.screenshotShowInFolder(), this);
  close_ = viewerButton(QStringLiteral("screenshot_viewer_close"), Glyph::close, strings_.close(), this);
  top->addWidget(open_);
  top->addWidget(folder_);
  top->addWidget(close_);
  column->addLayout(top);
  problem_ = viewerLabel(QStringLiteral("screenshot_viewer_problem"), role::kTextDanger, TextSize::small, QFont::Normal, this);
  // Shown only after an open or show-in-folder call fails; showCurrent hides it again on every
  // page.
  problem_->hide();
  column->addWidget(problem_);

  auto* middle = new QHBoxLayout();
  previous_ = viewerButton(QStringLiteral("screenshot_viewer_previous"), Glyph::chevronLeft, strings_.previousPage(), this);
  next_ = viewerButton(QStringLiteral("screenshot_viewer_next"), Glyph::chevronRight, strings_.nextPage(), this);
  picture_ = new ScreenshotPictureView(loader, this);
  middle->addWidget(previous_, 0, Qt::AlignVCenter);
  // Stretch 1 gives the picture all the width left between the two arrows.
  middle->addWidget(picture_, 1);
  middle->addWidget(next_, 0, Qt::AlignVCenter);
  column->addLayout(middle, 1);

  auto* bottom = new QHBoxLayout();
  timestamp_ = viewerLabel(QStringLiteral("screenshot_viewer_time"), role::kTextOnDarkMuted, TextSize::small,
                           QFont::Normal, this);
  position_ = viewerLabel(QStringLiteral("screenshot_viewer_position"), role::kTextOnDark, TextSize::body,
                          QFont::DemiBold, this);
  bottom->addWidget(timestamp_, 1);
  bottom->addWidget(position_);
  column->addLayout(bottom);

  connect(previous_, &QPushButton::clicked, this, &ScreenshotViewerDialog::showPrevious);
  connect(next_, &QPushButton::clicked, this, &ScreenshotViewerDialog::showNext);
  // The close button rejects, just as Escape does in keyPressEvent.
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(open_, &QPushButton::clicked, this, &ScreenshotViewerDialog::openInSystemViewer);
  connect(folder_, &QPushButton::clicked, this, &ScreenshotViewerDialog::showInFolder);
  // The dialog is sized to its parent's window before the first page fills the labels.
  fitToWindow();
  showCurrent();
}

void ScreenshotViewerDialog::fitToWindow() {
  // Uses the parent's top-level window. Without a parent the size falls back to 1280x800 and the
  // default position is kept.
  const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
  const QSize area = window ? window->size() : QSize(1280, 800);
  // Leaves kScreenInset pixels in total around the dialog, with a floor of 360x280. A 1000x700
  // window gives 952x652, and a 300x250 window gives 360x280.
  const QSize size(qMax(360, area.width() - kScreenInset), qMax(280, area.height() - kScreenInset));
  resize(size);
  // Centres over the window by mapping the window-local corner to screen coordinates. A window
  // smaller than the minimum size makes that corner negative.
  if (window) move(window->mapToGlobal(QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2)));
}

void ScreenshotViewerDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Takes focus once shown, so arrow keys reach keyPressEvent straight away.
  setFocus(Qt::ActiveWindowFocusReason);
}

void ScreenshotViewerDialog::showPrevious() {
  if (index_ > 0) showIndex(index_ - 1);
}

void ScreenshotViewerDialog::showNext() {
  // The index_ >= 0 check stops paging when the list is empty.
  if (index_ >= 0 && index_ + 1 < screenshots_.size()) showIndex(index_ + 1);
}

void ScreenshotViewerDialog::showIndex(int index) {
  if (screenshots_.isEmpty()) return;
  // Out-of-range indices are clamped, not ignored: 99 in a list of 5 shows the fifth picture.
  index_ = qBound(0, index, int(screenshots_.size()) - 1);
  showCurrent();
}

// The one place that brings the widgets in line with index_. Any earlier failure message goes
// away, the arrow at either end is disabled, and with no picture every label is cleared.
void ScreenshotViewerDialog::showCurrent() {
  problem_->hide();
  const bool any = index_ >= 0;
  previous_->setEnabled(any && index_ > 0);
  next_->setEnabled(any && index_ + 1 < screenshots_.size());
  open_->setEnabled(any);
  folder_->setEnabled(any);
  if (!any) {
    title_->clear();
    fileName_->clear();
    timestamp_->clear();
    position_->clear();
    return;
  }
  const GameScreenshot& shown = screenshots_.at(index_);
  title_->setText(screenshotGameName(strings_, shown));
  fileName_->setText(shown.fileName());
  timestamp_->setText(formatScreenshotTimestamp(shown.modifiedAt()));
  // The position is one-based, so index 2 in a list of 12 reads 3 / 12.
  position_->setText(QString::number(index_ + 1) + QStringLiteral(" / ") + QString::number(screenshots_.size()));
  picture_->setScreenshot(shown);
}

bool ScreenshotViewerDialog::openInSystemViewer() {
  if (index_ < 0) return false;
  // openUrl_ is either the function passed in or QDesktopServices::openUrl, and its return value
  // decides whether the failure line shows. The text is set every time but is visible only on
  // failure.
  const bool opened = openUrl_(QUrl::fromLocalFile(screenshots_.at(index_).path()));
  problem_->setText(strings_.failed());
  problem_->setVisible(!opened);
  return opened;
}

bool ScreenshotViewerDialog::showInFolder() {
  if (index_ < 0) return false;
  // QFileInfo::path gives the containing directory, so the folder is opened rather than the
  // picture.
  const bool opened = openUrl_(QUrl::fromLocalFile(QFileInfo(screenshots_.at(index_).path()).path()));
  problem_->setText(strings_.failed());
  problem_->setVisible(!opened);
  return opened;
}

// Left and Right page and Escape rejects; every other key goes to QDialog.
void ScreenshotViewerDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
      showPrevious();
      event->accept();
      return;
    case Qt::Key_Right:
      showNext();
      event->accept();
      return;
    case Qt::Key_Escape:
      reject();
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

ScreenshotViewerDialog* showScreenshotViewer(QWidget* parent, const QList<GameScreenshot>& screenshots, int index,
                                             const AppStrings& strings, std::function<bool(const QUrl&)> openUrl) {
  // An empty list opens nothing and returns null, so callers must check the result.
  if (screenshots.isEmpty()) return nullptr;
  // A null loader makes the dialog use the shared one.
  auto* dialog = new ScreenshotViewerDialog(screenshots, index, strings, std::move(openUrl), nullptr, parent);
  // The dialog frees itself on close, so the returned pointer is valid only until then.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // open shows the dialog and returns at once, without waiting for it to close.
  dialog->open();
  return dialog;
}

}  // namespace tessora::ui
