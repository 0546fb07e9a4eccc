/*
 * Implements the sign-in screens' building blocks: a text field with an inline error, a gradient
 * main button with a busy spinner, a coloured message banner, flat link buttons, a scaffold that
 * centres a form card over background art, and the stack that pages are pushed onto. The field
 * runs its check_ on validate and shows the result under the input; the button swaps its text for
 * the spinner while busy; the banner announces new text through announceMessage. PageStack keeps
 * its first page for good and deletes every page it pops.
 */
#include "ui/widgets/auth_widgets.h"

#include "ui/widgets/launcher_widgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tessora::ui {

// --- TessoraAuthField ----------------------------------------------------------------------------

TessoraAuthField::TessoraAuthField(const QString& key, bool hiddenText, KeyboardAction action, QWidget* parent)
    : QWidget(parent), input_(new QLineEdit(this)), error_(new QLabel(this)), action_(action) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  // The key names both children: the input gets it as is and the error label gets it with "_error"
  // appended, so key "email" gives "email" and "email_error".
  input_->setObjectName(key);
  input_->setProperty("tessoraField", true);
  input_->setFont(LauncherTheme::font(TextSize::bodyLarge));
  if (hiddenText) input_->setEchoMode(QLineEdit::Password);
  error_->setObjectName(key + QStringLiteral("_error"));
  LauncherTheme::setRole(error_, role::kFieldError);
  error_->setProperty("onDark", true);
  error_->setWordWrap(true);
  // Hidden until validate or showError reports an error.
  error_->hide();
  column->addWidget(input_);
  column->addWidget(error_);

  // Return either reports the form as done (the last field) or moves focus along the tab chain as
  // Tab would.
  connect(input_, &QLineEdit::returnPressed, this, [this] {
    if (action_ == KeyboardAction::done) {
      emit doneRequested();
    } else {
      focusNextPrevChild(true);
    }
  });
}

void TessoraAuthField::setLabel(const QString& label) { input_->setPlaceholderText(label); }

// Only a hint to input methods and on-screen keyboards; typed text is not restricted by it.
void TessoraAuthField::setEmailKeyboard() { input_->setInputMethodHints(Qt::ImhEmailCharactersOnly); }

QString TessoraAuthField::text() const { return input_->text(); }

void TessoraAuthField::setText(const QString& text) { input_->setText(text); }

bool TessoraAuthField::validate() {
  // With no check set, validate always succeeds and clears an error already shown.
  const std::optional<QString> error = check_ ? check_(input_->text()) : std::nullopt;
  showError(error);
  return !error;
}

void TessoraAuthField::refreshError() {
  // Re-runs the check only when an error is already shown, so a field the user has not failed yet
  // stays quiet while one that failed is brought up to date.
  if (error_->isVisibleTo(this)) validate();
}

// isVisibleTo(this) rather than isVisible, so the answer does not depend on whether the field
// itself is on screen.
QString TessoraAuthField::errorText() const { return error_->isVisibleTo(this) ? error_->text() : QString(); }

void TessoraAuthField::showError(const std::optional<QString>& error) {
  error_->setText(error.value_or(QString()));
  error_->setVisible(error.has_value());
  // Style sheets do not re-read dynamic properties by themselves; unpolishing and polishing the
  // input applies the selector that matches the new "invalid" value.
  input_->setProperty("invalid", error.has_value());
  input_->style()->unpolish(input_);
  input_->style()->polish(input_);
}

// --- AuthGradientButton --------------------------------------------------------------------------

AuthGradientButton::AuthGradientButton(const QString& key, QWidget* parent)
    : QPushButton(parent), indicator_(new BusyIndicator(Qt::white, 26, this)) {
  setObjectName(key);
  setFixedHeight(LauncherTheme::textSpace(metrics::kMainActionHeight));
  setMinimumWidth(metrics::kButtonMinWidth);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  setFont(LauncherTheme::font(TextSize::subtitle, QFont::Bold));
  indicator_->hide();
}

void AuthGradientButton::setLabel(const QString& label) {
  label_ = label;
  // The text is the upper-case label, so that screen readers and tests see what is drawn.
  setText(busy_ ? QString() : label.toUpper());
  update();
}

void AuthGradientButton::setBusy(bool busy) {
  busy_ = busy;
  // Disabled while busy so a second press cannot start the action again; paintEvent keeps a busy
  // button at full strength despite this.
  setEnabled(!busy);
  indicator_->setVisible(busy);
  setText(busy ? QString() : label_.toUpper());
  update();
}

QSize AuthGradientButton::sizeHint() const { return {240, LauncherTheme::textSpace(metrics::kMainActionHeight)}; }

void AuthGradientButton::resizeEvent(QResizeEvent*) {
  // The spinner is a child placed by hand and re-centred on each resize: a 240-wide button with a
  // 26-wide spinner puts it at x = (240 - 26) / 2 = 107.
  indicator_->move((width() - indicator_->width()) / 2, (height() - indicator_->height()) / 2);
}

void AuthGradientButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Runs corner to corner, from the top-left to the bottom-right.
  QLinearGradient fill(0, 0, width(), height());
  QColor from(palette::kTopBar);
  QColor to(palette::kAccentDeep);
  if (underMouse() && isEnabled()) {
    // Both ends are brightened by 8% on hover, but only when the button can be pressed.
    from = from.lighter(108);
    to = to.lighter(108);
  }
  fill.setColorAt(0, from);
  fill.setColorAt(1, to);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), metrics::kFieldRadius, metrics::kFieldRadius);
  // A disabled idle button fades to 55%; a busy one, though disabled too, stays at full strength
  // under its spinner.
  painter.setOpacity(isEnabled() || busy_ ? 1.0 : 0.55);
  painter.fillPath(path, fill);
  if (!busy_) {
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
  }
  if (hasFocus()) {
    painter.setPen(QPen(QColor(255, 255, 255, 160), 2));
    // Inset by 2 with the radius reduced by 2, so the focus ring runs parallel to the outer edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), metrics::kFieldRadius - 2, metrics::kFieldRadius - 2);
  }
}

// --- AuthMessageBanner ---------------------------------------------------------------------------

namespace {
struct BannerColours {
  QRgb foreground;
  QRgb background;
  Glyph icon;
  Tone tone;
};
BannerColours bannerColours(AuthMessageType type) {
  switch (type) {
    case AuthMessageType::info:
      return {palette::kInfo, palette::kInfoBackground, Glyph::infoOutline, Tone::info};
    case AuthMessageType::success:
      return {palette::kSuccess, palette::kSuccessBackground, Glyph::checkCircle, Tone::success};
    case AuthMessageType::error:
      // Error leaves the switch to the shared return below, which also catches any value not
      // listed.
      break;
  }
  return {palette::kError, palette::kErrorBackground, Glyph::errorOutline, Tone::danger};
}
}  // namespace

AuthMessageBanner::AuthMessageBanner(AuthMessageType type, QWidget* parent)
    : QWidget(parent), type_(type), text_(new QLabel(this)) {
  installPaintedAccessibility();
  const BannerColours colours = bannerColours(type);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(10);
  QLabel* icon = makeGlyphLabel(colours.icon, 20, QColor(colours.foreground), this);
  row->addWidget(icon, 0, Qt::AlignTop);
  text_->setWordWrap(true);
  // Selectable so the player can copy a message.
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  LauncherTheme::setRole(text_, role::kBannerText);
  LauncherTheme::setTone(text_, colours.tone);
  text_->setObjectName(QStringLiteral("auth_message_text"));
  row->addWidget(text_, 1);
}

void AuthMessageBanner::setText(const QString& text) {
  // The same text again returns early, so setting it twice does not announce it twice.
  if (text_->text() == text) return;
  text_->setText(text);
  // A hidden banner does not announce; showEvent does it once the banner appears.
  if (isVisible() && !text.isEmpty()) announceMessage(this);
}

void AuthMessageBanner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!text().isEmpty()) announceMessage(this);
}

QString AuthMessageBanner::text() const { return text_->text(); }

void AuthMessageBanner::paintEvent(QPaintEvent*) {
  const BannerColours colours = bannerColours(type_);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius::kControl, radius::kControl);
  painter.fillPath(path, QColor(colours.background));
  QColor edge(colours.foreground);
  // The edge is the foreground colour at 45%, softer than the icon.
  edge.setAlphaF(0.45);
  painter.setPen(QPen(edge, 1));
  painter.drawPath(path);
}

QPushButton* makeLinkButton(const QString& key, bool onDark, QWidget* parent) {
  auto* link = new QPushButton(parent);
  link->setObjectName(key);
  LauncherTheme::setRole(link, role::kLink);
  link->setProperty("onDark", onDark);
  link->setFlat(true);
  link->setCursor(Qt::PointingHandCursor);
  link->setFont(LauncherTheme::font(TextSize::body, QFont::DemiBold));
  return link;
}

// --- AuthScaffold --------------------------------------------------------------------------------

AuthScaffold::AuthScaffold(Glyph icon, QWidget* form, QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), subtitle_(new QLabel(this)) {
  auto* layers = new QStackedLayout(this);
  // StackAll keeps the art and the scroll area in the same place and both visible; raising the
  // scroll area at the end puts it on top so it takes the input.
  layers->setStackingMode(QStackedLayout::StackAll);
  auto* art = new BackgroundArt(0.25, this);
  art->setObjectName(QStringLiteral("auth_background"));

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Neither the viewport nor the page paints a background, so the art shows through around the
  // card.
  scroll->viewport()->setAutoFillBackground(false);
  auto* page = new QWidget();
  page->setAttribute(Qt::WA_TranslucentBackground);
  auto* outer = new QHBoxLayout(page);
  outer->setContentsMargins(24, 32, 24, 32);
  auto* columnHost = new QWidget(page);
  columnHost->setMaximumWidth(kMaxContentWidth);
  columnHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(columnHost);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Stretch 1 on each side against 100 for the capped column: in a narrow window the column takes
  // nearly all the width, in a wide one it stops at kMaxContentWidth and is centred.
  outer->addStretch(1);
  outer->addWidget(columnHost, 100);
  outer->addStretch(1);

  // Together with the stretch after the card this centres the content vertically when it fits;
  // when it does not the stretches shrink to nothing and the page scrolls.
  column->addStretch(1);
  column->addWidget(new LogoLabel(180, true, columnHost), 0, Qt::AlignHCenter);
  column->addSpacing(22);
  auto* badge = new QLabel(columnHost);
  badge->setPixmap(LauncherTheme::glyphPixmap(icon, 26, Qt::white, 2.0));
  badge->setAlignment(Qt::AlignCenter);
  badge->setFixedSize(48, 48);
  LauncherTheme::setRole(badge, role::kAuthBadge);
  column->addWidget(badge, 0, Qt::AlignHCenter);
  column->addSpacing(12);
  title_->setObjectName(QStringLiteral("auth_title"));
  title_->setFont(LauncherTheme::font(TextSize::display, QFont::Bold));
  LauncherTheme::setRole(title_, role::kTextOnDark);
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  // At most two lines.
  title_->setMaximumHeight(QFontMetrics(title_->font()).lineSpacing() * 2 + 4);
  column->addWidget(title_);
  subtitle_->setObjectName(QStringLiteral("auth_subtitle"));
  subtitle_->setFont(LauncherTheme::font(TextSize::bodyLarge));
  LauncherTheme::setRole(subtitle_, role::kTextOnDarkBody);
  subtitle_->setAlignment(Qt::AlignCenter);
  subtitle_->setWordWrap(true);
  subtitle_->hide();
  column->addSpacing(6);
  column->addWidget(subtitle_);
  column->addSpacing(22);

  auto* card = new RoundedCard(LauncherTheme::glassFill(), LauncherTheme::glassEdge(), radius::kGlass, columnHost);
  auto* cardLayout = new QVBoxLayout(card);
  cardLayout->setContentsMargins(24, 24, 24, 22);
  // The card becomes the form's parent and so deletes it with itself.
  form->setParent(card);
  cardLayout->addWidget(form);
  column->addWidget(card);
  column->addStretch(1);

  scroll->setWidget(page);
  layers->addWidget(art);
  layers->addWidget(scroll);
  scroll->raise();
}

void AuthScaffold::setTitle(const QString& title) { title_->setText(title); }

void AuthScaffold::setSubtitle(const QString& subtitle) {
  subtitle_->setText(subtitle);
  // A subtitle of spaces only counts as none and hides the label.
  subtitle_->setVisible(!subtitle.trimmed().isEmpty());
}

QString AuthScaffold::title() const { return title_->text(); }

QString AuthScaffold::subtitle() const { return subtitle_->isVisibleTo(this) ? subtitle_->text() : QString(); }

// --- PageStack -----------------------------------------------------------------------------------

PageStack::PageStack(QWidget* firstPage, QWidget* parent) : QWidget(parent), layout_(new QStackedLayout(this)) {
  setObjectName(QStringLiteral("page_stack"));
  layout_->addWidget(firstPage);
}

PageStack* PageStack::of(QWidget* widget) {
  // Starts at the parent, so the nearest enclosing stack is found, never the widget itself; null
  // for a null widget or when none encloses it.
  for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
    if (auto* stack = qobject_cast<PageStack*>(w)) return stack;
  }
  return nullptr;
}

void PageStack::push(QWidget* page) {
  // Adding to the layout reparents the page to the stack, which then owns it.
  layout_->addWidget(page);
  layout_->setCurrentWidget(page);
}

void PageStack::pop() {
  // The first page is never popped, so the stack always has a page to show.
  if (layout_->count() <= 1) return;
  QWidget* top = layout_->widget(layout_->count() - 1);
  layout_->removeWidget(top);
  top->hide();
  // Hidden at once but deleted later, so the page disappears now even when the pop was started
  // from inside it.
  top->deleteLater();
  // The page below the removed one becomes current.
  layout_->setCurrentIndex(layout_->count() - 1);
}

void PageStack::popToFirst() {
  while (layout_->count() > 1) pop();
}

int PageStack::depth() const { return layout_->count(); }

QWidget* PageStack::currentPage() const { return layout_->currentWidget(); }

}  // namespace tessora::ui
