/*
 * Shows a self-closing message card. The constructor styles two mouse-transparent labels, starts
 * the single-shot auto-close timer and lays out the texts, and paintEvent draws the rounded card
 * and badge behind them. Both the timer and a left click released inside the card lead into
 * finish, which closes the widget and emits finished once. A click first hands
 * messengerWindowArguments to the injected starter. layoutTexts reruns on every resize.
 */
#include "ui/app/desktop_messenger_notification_app.h"

#include "services/launch_arguments.h"
#include "services/startup_diagnostics.h"
#include "ui/theme/launcher_theme.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QTextLayout>
#include <QTimer>

namespace tessora {

namespace {

constexpr int kPadding = 16;
constexpr int kBadgeSize = 48;

// The text on at most `maxLines` lines of `width`, the last one cut with an ellipsis.
QString elideLines(const QString& text, const QFont& font, int width, int maxLines) {
  // Newlines become spaces and whitespace runs collapse, so line breaks come only from the layout
  // width.
  const QString flat = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
  QTextLayout layout(flat, font);
  layout.beginLayout();
  QStringList lines;
  while (lines.size() < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // The last allowed line takes all the remaining text and elides it; with maxLines 2, the first
    // line fits the width and the second holds the rest, cut with an ellipsis.
    if (lines.size() == maxLines - 1) {
      lines << QFontMetrics(font).elidedText(flat.mid(line.textStart()), Qt::ElideRight, width);
      break;
    }
    lines << flat.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

DesktopMessengerNotificationApp::DesktopMessengerNotificationApp(QString title, QString body, qint64 dialogId,
                                                                 LauncherStarter startLauncher, QWidget* parent)
    : QWidget(parent),
      title_(std::move(title)),
      body_(std::move(body)),
      dialogId_(dialogId),
      startLauncher_(std::move(startLauncher)),
      autoClose_(new QTimer(this)),
      titleLabel_(new QLabel(this)),
      bodyLabel_(new QLabel(this)) {
  setObjectName(QStringLiteral("messenger_notification_card"));
  setWindowTitle(QStringLiteral("Tessora"));
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
  resize(368, 112);
  ui::LauncherTheme::applyTo(this);

  titleLabel_->setObjectName(QStringLiteral("notification_title"));
  titleLabel_->setFont(ui::LauncherTheme::font(ui::TextSize::bodyLarge, QFont::Bold));
  ui::LauncherTheme::setRole(titleLabel_, ui::role::kTextOnDark);
  bodyLabel_->setObjectName(QStringLiteral("notification_body"));
  bodyLabel_->setFont(ui::LauncherTheme::font(ui::TextSize::small));
  ui::LauncherTheme::setRole(bodyLabel_, ui::role::kNotificationBody);
  bodyLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // With the labels transparent to the mouse, every click reaches this widget's mouseReleaseEvent.
  for (QLabel* label : {titleLabel_, bodyLabel_}) label->setAttribute(Qt::WA_TransparentForMouseEvents);

  autoClose_->setSingleShot(true);
  autoClose_->setInterval(kAutoClose);
  connect(autoClose_, &QTimer::timeout, this, &DesktopMessengerNotificationApp::finish);
  autoClose_->start();
  layoutTexts();
}

QStringList DesktopMessengerNotificationApp::messengerWindowArguments(qint64 dialogId) {
  QStringList arguments{QString::fromLatin1(launch_switch::kMessengerWindow)};
  // Dialog ids of 0 or below add no dialog switch; an id of 42 adds the dialog switch joined to 42
  // by '='.
  if (dialogId > 0) arguments << QString::fromLatin1(launch_switch::kDialogId) + QLatin1Char('=') + QString::number(dialogId);
  return arguments;
}

bool DesktopMessengerNotificationApp::startOwnExecutableDetached(const QStringList& arguments) {
  return QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
}

void DesktopMessengerNotificationApp::openMessenger() {
  // Once finished, further clicks are ignored, so the launcher is not started twice.
  if (finished_) return;
  autoClose_->stop();
  const QStringList arguments = messengerWindowArguments(dialogId_);
  try {
    // A missing starter or one that returns false is logged; in that case, and after an exception
    // too, the card still finishes.
    if (!startLauncher_ || !startLauncher_(arguments)) {
      StartupDiagnostics::recordError(QStringLiteral("Messenger window could not be started"),
                                      QStringLiteral("the launcher executable did not start"));
    }
  } catch (...) {
    StartupDiagnostics::recordError(QStringLiteral("Messenger window could not be started"), std::current_exception());
  }
  finish();
}

void DesktopMessengerNotificationApp::finish() {
  // The flag makes finish idempotent, so the timer and a click cannot both emit finished.
  if (finished_) return;
  finished_ = true;
  autoClose_->stop();
  close();
  emit finished();
}

void DesktopMessengerNotificationApp::mouseReleaseEvent(QMouseEvent* event) {
  // Only a left release inside the card counts, so pressing and then dragging out before release
  // opens nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) openMessenger();
}

void DesktopMessengerNotificationApp::resizeEvent(QResizeEvent*) { layoutTexts(); }

void DesktopMessengerNotificationApp::layoutTexts() {
  const int left = kPadding + kBadgeSize + 14;
  // With left = 16 + 48 + 14 = 78 and the initial width 368, the text column is 368 - 78 - 16 =
  // 274; qMax keeps it at least 10 on a very narrow card.
  const int textWidth = qMax(10, width() - left - kPadding);
  const int titleHeight = QFontMetrics(titleLabel_->font()).height();
  const int bodyHeight = QFontMetrics(bodyLabel_->font()).lineSpacing() * 2 + 2;
  // Centres the title, a 4-pixel gap and the two-line body block vertically in the card.
  const int top = (height() - titleHeight - 4 - bodyHeight) / 2;
  titleLabel_->setGeometry(left, top, textWidth, titleHeight);
  bodyLabel_->setGeometry(left, top + titleHeight + 4, textWidth, bodyHeight);
  titleLabel_->setText(QFontMetrics(titleLabel_->font()).elidedText(title_.simplified(), Qt::ElideRight, textWidth));
  bodyLabel_->setText(elideLines(body_, bodyLabel_->font(), textWidth, 2));
}

void DesktopMessengerNotificationApp::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Inset by half a pixel so the 1-pixel border stroke stays within the widget.
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(card, ui::radius::kTile, ui::radius::kTile);
  painter.fillPath(path, QColor(ui::palette::kNotificationCard));
  painter.setPen(QPen(QColor(255, 255, 255, 28), 1));
  painter.drawPath(path);

  // At the initial height of 112, the badge top is (112 - 48) / 2 = 32.
  const QRectF badge(kPadding, (height() - kBadgeSize) / 2.0, kBadgeSize, kBadgeSize);
  QPainterPath square;
  square.addRoundedRect(badge, ui::radius::kControl, ui::radius::kControl);
  painter.fillPath(square, QColor(ui::palette::kNotificationBadge));
  const QPixmap icon = ui::LauncherTheme::glyphPixmap(ui::Glyph::message, 26, Qt::white, devicePixelRatioF());
  // Offsetting by half of the 26-pixel glyph centres the icon in the badge.
  painter.drawPixmap(QPointF(badge.center().x() - 13, badge.center().y() - 13), icon);
}

}  // namespace tessora
