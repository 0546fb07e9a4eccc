/*
 * Shows a floating bar over the host widget whenever the messenger controller reports a new
 * notification, and passes notifications that carry a dialog event to optional desktop cards. The
 * controller's notificationRaised signal schedules notify() for a later event-loop turn. notify()
 * compares the controller's serial with the last one handled, so each serial is shown once, then
 * fills the line and picks a timed or a persistent bar. place() centres the bar at the host's top
 * edge, and the event filter installed on the host runs place() again on every resize. The
 * constructor records the current serial, so a notification raised before the bar existed is never
 * shown.
 */
#include "ui/messenger/messenger_notifier.h"

#include "state/messenger_controller.h"
#include "ui/app/notification_cards.h"
#include "ui/theme/launcher_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace tessora::ui {

namespace {
constexpr int kWidth = 520;
constexpr int kTop = 16;

// The bar's dark rounded panel.
class BarPanel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(palette::kNotificationCard));
    painter.drawRoundedRect(rect(), radius::kTile, radius::kTile);
  }
};
}  // namespace

MessengerNotifier::MessengerNotifier(MessengerController& messenger, Options options, QWidget* host)
    : QWidget(host), messenger_(messenger), options_(std::move(options)), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("messenger_notification_bar"));
  auto* panel = new BarPanel(this);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(panel);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(spacing::kLarge, spacing::kCompact, spacing::kCompact, spacing::kCompact);
  row->addWidget(new QLabel(panel));
  static_cast<QLabel*>(row->itemAt(0)->widget())
      ->setPixmap(LauncherTheme::glyphPixmap(Glyph::message, 20, QColor(palette::kNotificationBadge), devicePixelRatioF()));
  text_ = new QLabel(panel);
  text_->setObjectName(QStringLiteral("messenger_notification_text"));
  text_->setTextFormat(Qt::PlainText);
  text_->setFont(LauncherTheme::font(TextSize::small, QFont::DemiBold));
  LauncherTheme::setRole(text_, role::kTextOnDark);
  row->addWidget(text_, 1);
  open_ = new QPushButton(panel);
  open_->setObjectName(QStringLiteral("messenger_notification_open"));
  LauncherTheme::setRole(open_, role::kLink);
  open_->setCursor(Qt::PointingHandCursor);
  row->addWidget(open_);
  dismiss_ = new QPushButton(panel);
  dismiss_->setObjectName(QStringLiteral("messenger_notification_dismiss"));
  dismiss_->setIcon(LauncherTheme::glyphIcon(Glyph::close, 18, QColor(palette::kTextOnDarkMuted)));
  dismiss_->setFlat(true);
  row->addWidget(dismiss_);

  timer_->setSingleShot(true);
  // The timer runs only for notifications without a dialog event, so timeout and the dismiss
  // button both just hide the bar.
  connect(timer_, &QTimer::timeout, this, &QWidget::hide);
  connect(dismiss_, &QPushButton::clicked, this, &QWidget::hide);
  connect(open_, &QPushButton::clicked, this, [this] {
    hide();
    // dialogId_ is zero when the last notification had no event, and the open button is hidden
    // then, so a click with no dialog only hides the bar.
    if (options_.openDialog && dialogId_ > 0) options_.openDialog(dialogId_);
  });
  connect(&messenger_, &MessengerController::notificationRaised, this,
          [this] { QTimer::singleShot(0, this, &MessengerNotifier::notify); });
  host->installEventFilter(this);
  // Seeding with the serial current at construction means the first notify() only reacts to a
  // serial raised afterwards.
  handledSerial_ = messenger_.notificationSerial();
  hide();
}

QString MessengerNotifier::text() const { return text_->text(); }

void MessengerNotifier::notify() {
  const quint64 serial = messenger_.notificationSerial();
  // Serial 0 means the controller has raised nothing yet.
  if (serial == 0 || serial == handledSerial_) return;
  handledSerial_ = serial;
  const AppStrings strings = options_.strings();
  const QString title = messenger_.lastNotificationTitle().value_or(strings.navMessenger());
  const QString body = messenger_.lastNotificationBody().value_or(QString());
  const auto event = messenger_.notificationEvent();
  if (event && options_.cards) options_.cards->show(event->dialogId, event->title, event->body);

  dialogId_ = event ? event->dialogId : 0;
  const QString line = body.isEmpty() ? title : title + QStringLiteral(": ") + body;
  // The 180 px taken from kWidth leaves room for the icon and both buttons: with kWidth 520 the
  // text is elided at 340 px.
  text_->setText(fontMetrics().elidedText(line.simplified(), Qt::ElideRight, kWidth - 180));
  open_->setText(strings.openDialog());
  open_->setVisible(event.has_value());
  if (event) {
    timer_->stop();  // stays until used or dismissed
  } else {
    timer_->start(kBarMs);
  }
  place();
  show();
  raise();
}

void MessengerNotifier::place() {
  QWidget* host = parentWidget();
  if (!host) return;
  const int width = std::min(kWidth, host->width() - 32);
  const int height = sizeHint().height();
  // Example: a 400 px host gives width min(520, 368) = 368 and x = (400 − 368) / 2 = 16; the
  // height is never below 48.
  setGeometry((host->width() - width) / 2, kTop, width, std::max(height, 48));
}

bool MessengerNotifier::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

}  // namespace tessora::ui
