/*
 * Wraps window content in a frame with an optional custom title bar and lets the content be
 * swapped. A vertical layout holds the title bar, when asked for, then the child, which takes all
 * spare height. restyle() pushes the dark flag and the maximised state into the title bar's logo,
 * roles, style properties and caption icons. The frame learns the maximised state by filtering its
 * top-level window's WindowStateChange events, set up in showEvent. The title bar acts on the
 * top-level window directly: its buttons minimise, maximise or restore and close it, and presses
 * on its free area move it.
 */
#include "ui/widgets/launcher_window_frame.h"

#include "ui/theme/launcher_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace tessora::ui {

namespace {
// The logo's box, whose width is also the width the logo is rendered at.
constexpr QSize kLogoSize(72, 22);
}

// The custom title bar. Pressing its free area starts a system move of the window; a double click
// maximises or restores.
class LauncherWindowFrame::TitleBar : public QWidget {
 public:
  explicit TitleBar(LauncherWindowFrame* frame) : QWidget(frame), frame_(frame) {
    setObjectName(QStringLiteral("launcher_title_bar"));
    setFixedHeight(LauncherTheme::textSpace(metrics::kTitleBarHeight));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 0, 0);
    row->setSpacing(10);
    logo_ = new QLabel(this);
    logo_->setFixedSize(kLogoSize);
    separator_ = new QWidget(this);
    separator_->setFixedSize(1, 18);
    caption_ = new QLabel(QStringLiteral("Launcher"), this);
    caption_->setFont(LauncherTheme::font(TextSize::small, QFont::DemiBold));
    row->addWidget(logo_);
    row->addWidget(separator_);
    row->addWidget(caption_);
    row->addStretch(1);  // the drag area
    minimize_ = captionButton(QStringLiteral("title_bar_minimize"));
    maximize_ = captionButton(QStringLiteral("title_bar_maximize"));
    close_ = captionButton(QStringLiteral("title_bar_close"));
    row->addWidget(minimize_);
    row->addWidget(maximize_);
    row->addWidget(close_);
    row->setSpacing(0);

    // Each button acts on the frame's top-level window rather than on the frame.
    connect(minimize_, &QPushButton::clicked, this, [this] { frame_->window()->showMinimized(); });
    connect(maximize_, &QPushButton::clicked, this, [this] { toggleMaximized(); });
    connect(close_, &QPushButton::clicked, this, [this] { frame_->window()->close(); });
  }

  // The text colour chosen here tints the three caption glyphs.
  void restyle(bool dark, bool maximized) {
    const QColor text = dark ? QColor(palette::kTextOnDark) : QColor(palette::kText);
    logo_->setPixmap(LauncherTheme::logo(kLogoSize.width(), dark, 2.0));
    LauncherTheme::setRole(separator_, role::kFrameSeparator);
    LauncherTheme::setRole(caption_, role::kFrameCaption);
    LauncherTheme::setRole(minimize_, role::kFrameButton);
    LauncherTheme::setRole(maximize_, role::kFrameButton);
    LauncherTheme::setRole(close_, role::kFrameClose);
    QWidget* const parts[] = {separator_, caption_, minimize_, maximize_, close_};
    // The onDark property lets style rules pick the dark variant for each part.
    for (QWidget* part : parts) LauncherTheme::setStyleProperty(part, "onDark", dark);
    minimize_->setIcon(LauncherTheme::glyphIcon(Glyph::minimize, 18, text));
    // The icon and tooltip follow the maximised state passed in by the frame.
    maximize_->setIcon(LauncherTheme::glyphIcon(maximized ? Glyph::restore : Glyph::maximize, 16, text));
    maximize_->setToolTip(maximized ? QStringLiteral("Restore") : QStringLiteral("Maximize"));
    close_->setIcon(LauncherTheme::glyphIcon(Glyph::close, 18, text));
  }

  QPushButton* maximizeButton() const { return maximize_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    // When the window system can move the window itself it takes over here; the manual drag below
    // runs only when there is no window handle or the system move is refused.
    if (QWindow* handle = frame_->window()->windowHandle(); handle && handle->startSystemMove()) return;
    // The pointer's offset from the window's frame corner; e.g. a press at (500, 300) on a window
    // at (400, 250) keeps (100, 50), so a pointer at (600, 320) puts the window at (500, 270).
    dragOrigin_ = event->globalPosition().toPoint() - frame_->window()->frameGeometry().topLeft();
    dragging_ = true;
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (dragging_) frame_->window()->move(event->globalPosition().toPoint() - dragOrigin_);
  }
  void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) toggleMaximized();
  }

 private:
  QPushButton* captionButton(const QString& name) {
    auto* button = new QPushButton(this);
    button->setObjectName(name);
    // Each caption button is 46 wide and exactly as tall as the bar.
    button->setFixedSize(46, LauncherTheme::textSpace(metrics::kTitleBarHeight));
    // Clicking a caption button leaves focus in the content, and Tab skips these buttons.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    return button;
  }
  void toggleMaximized() {
    QWidget* window = frame_->window();
    if (window->isMaximized()) {
      window->showNormal();
    } else {
      window->showMaximized();
    }
  }

  LauncherWindowFrame* frame_;
  QLabel* logo_;
  QWidget* separator_;
  QLabel* caption_;
  QPushButton* minimize_;
  QPushButton* maximize_;
  QPushButton* close_;
  QPoint dragOrigin_;
  bool dragging_ = false;
};

LauncherWindowFrame::LauncherWindowFrame(bool showTitleBar, bool dark, QWidget* child, QWidget* parent)
    : QWidget(parent), showTitleBar_(showTitleBar), dark_(dark), layout_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("launcher_window_frame"));
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  // Without a title bar, titleBar_ stays null; restyle() checks it before use.
  if (showTitleBar_) {
    titleBar_ = new TitleBar(this);
    layout_->addWidget(titleBar_);
  }
  setChild(child);
  restyle();
}

void LauncherWindowFrame::setDark(bool dark) {
  if (dark_ == dark) return;
  dark_ = dark;
  restyle();
}

void LauncherWindowFrame::setChild(QWidget* child) {
  // Setting the same child again does nothing. The old child is removed and deleted once control
  // returns to the event loop.
  if (child_ == child) return;
  if (child_) {
    layout_->removeWidget(child_);
    child_->deleteLater();
  }
  child_ = child;
  // Stretch 1 gives the child all height the title bar does not use.
  if (child_) layout_->addWidget(child_, 1);
}

void LauncherWindowFrame::restyle() {
  if (titleBar_) titleBar_->restyle(dark_, maximized_);
  update();
}

void LauncherWindowFrame::paintEvent(QPaintEvent*) {
  // Without a title bar the frame paints nothing and the child's own background shows.
  if (!showTitleBar_) return;
  QPainter painter(this);
  painter.fillRect(rect(), QColor(dark_ ? palette::kFrameDark : palette::kPageBackground));
}

void LauncherWindowFrame::showEvent(QShowEvent*) {
  // Only the title bar shows the maximised state, so without one the window is not watched.
  if (!showTitleBar_) return;
  // Listen to the window's maximise and restore, and ask it once now.
  QWidget* top = window();
  // If the frame now sits in another top-level window, the old one stops being filtered so its
  // state changes are ignored.
  if (top != watchedWindow_) {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = top;
    watchedWindow_->installEventFilter(this);
  }
  followWindowState();
}

bool LauncherWindowFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange) followWindowState();
  return QWidget::eventFilter(watched, event);
}

void LauncherWindowFrame::followWindowState() {
  const bool maximized = window()->isMaximized();
  // Only a real change of state restyles the title bar.
  if (maximized == maximized_) return;
  maximized_ = maximized;
  restyle();
}

}  // namespace tessora::ui
