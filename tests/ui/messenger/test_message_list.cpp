// The open dialog's message list: which changes of the messages become inserted, removed or reset
// rows (older messages beyond the newest rows stay hidden until the reader scrolls up), showing
// older rows while keeping the message in view in place, and following new messages only at the end.
#include "ui/messenger/message_list_view.h"
#include "ui/messenger/messenger_models.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest/QtTest>

using namespace tessora;
using tessora::ui::MessageDelegate;
using tessora::ui::MessageListModel;
using tessora::ui::MessageListView;

namespace {

// A fixed start makes every createdAt reproducible. The delegate's clock in init is set 30 days
// after it.
const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1765000000000);

// Message number n, from Cora (or from us), 400 seconds after the one before it.
MessengerMessage message(int n, bool own = false) {
  // Own messages use user id "42", the id given to setContext in init, so the model treats them as
  // ours. For example, message(3) is "m3", created 1200 seconds after kStart.
  MessengerMessage m;
  m.id = QStringLiteral("m%1").arg(n);
  m.dialogId = 1;
  m.fromUserId = own ? QStringLiteral("42") : QStringLiteral("7");
  m.fromLogin = own ? QStringLiteral("neo") : QStringLiteral("cora");
  m.text = QStringLiteral("Message %1 with a few words to wrap").arg(n);
  m.createdAt = kStart.addSecs(qint64(n) * 400);
  return m;
}

// Messages first..last, oldest first, without those in `without`.
QList<MessengerMessage> messages(int first, int last, const QList<int>& without = {}) {
  // Example: messages(0, 4, {2}) gives m0, m1, m3 and m4, oldest first.
  QList<MessengerMessage> list;
  for (int n = first; n <= last; ++n) {
    if (!without.contains(n)) list << message(n);
  }
  return list;
}

// What the model announced, in order: "reset", "inserted a-b", "removed a-b", "changed a-b".
QStringList announcements(MessageListModel& model, const std::function<void()>& change) {
  // Connections are tied to the local context object, so they are dropped when it is destroyed on
  // return. Capturing `said` by reference is only sound because change() runs synchronously before
  // that. For dataChanged, only the first and last row are recorded.
  QStringList said;
  const auto range = [](const char* what, int a, int b) { return QStringLiteral("%1 %2-%3").arg(QLatin1String(what)).arg(a).arg(b); };
  QObject context;
  QObject::connect(&model, &QAbstractItemModel::modelReset, &context, [&] { said << QStringLiteral("reset"); });
  QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context,
                   [&](const QModelIndex&, int a, int b) { said << range("inserted", a, b); });
  QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context,
                   [&](const QModelIndex&, int a, int b) { said << range("removed", a, b); });
  QObject::connect(&model, &QAbstractItemModel::dataChanged, &context,
                   [&](const QModelIndex& a, const QModelIndex& b) { said << range("changed", a.row(), b.row()); });
  change();
  return said;
}

}  // namespace

// Each test builds a fresh window, model and view in init; cleanup destroys the window, which owns
// all three.
class MessageListTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QWidget> window_;
  MessageListModel* model_ = nullptr;
  MessageListView* view_ = nullptr;

  // The top of a message's row in the view, or none when it is not a row.
  std::optional<int> topOf(const QString& id) const {
    // A message that is hidden or absent has a negative row and gets no position.
    const int row = model_->rowOf(id);
    if (row < 0) return std::nullopt;
    return view_->visualRect(model_->index(row)).top();
  }
  // Reads the id of the message in the view's top row.
  QString topMessageId() const { return model_->messageAt(view_->topRow()).id; }
  QScrollBar* bar() const { return view_->verticalScrollBar(); }

 private slots:
  void init() {
    window_ = std::make_unique<QWidget>();
    model_ = new MessageListModel(window_.get());
    model_->setContext(QStringLiteral("42"), false, {});
    // The delegate gets English strings and a fixed "now", so row heights and date texts do not
    // depend on the machine running the test.
    auto* delegate = new MessageDelegate(*model_, [] { return AppStrings(u"en"); }, [] { return kStart.addDays(30); });
    view_ = new MessageListView(model_, delegate, window_.get());
    // A fixed 600×400 size keeps row positions and the scroll range the same from run to run.
    view_->setGeometry(0, 0, 600, 400);
    window_->resize(600, 400);
    window_->show();
  }
  void cleanup() { window_.reset(); }

  // Worked example for the rows below. "before" holds messages 0..W+49, so rows are messages
  // 50..W+49 and 50 are hidden. Message k is therefore row k−50: removing W+20 removes row W−30,
  // and editing W+40 changes row W−10. The edit at index 10 is hidden, so nothing is announced for
  // it.
  void changesAreAnnouncedAsSuch_data() {
    QTest::addColumn<QList<MessengerMessage>>("before");
    QTest::addColumn<QList<MessengerMessage>>("after");
    QTest::addColumn<QStringList>("announced");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("hidden");
    // The newest W messages are rows, 50 older ones hidden.
    const int W = MessageListModel::kWindowStep;
    const auto range = [](const char* what, int row) { return QStringList{QStringLiteral("%1 %2-%2").arg(QLatin1String(what)).arg(row)}; };
    // Two newer messages become rows W and W+1; the hidden count stays at 50.
    QTest::newRow("new messages at the end") << messages(0, W + 49) << messages(0, W + 51)
                                             << QStringList{QStringLiteral("inserted %1-%2").arg(W).arg(W + 1)} << W + 2 << 50;
    QTest::newRow("a row removed") << messages(0, W + 49) << messages(0, W + 49, {W + 20}) << range("removed", W - 30) << W - 1 << 50;
    QTest::newRow("a hidden message removed") << messages(0, W + 49) << messages(0, W + 49, {10}) << QStringList{} << W << 49;
    // Twenty older messages arriving while others are still hidden only raise the hidden count,
    // from 50 to 70, and announce nothing.
    QTest::newRow("older page above hidden messages") << messages(0, W + 49) << messages(-20, W + 49) << QStringList{} << W << 70;
    // "before" holds W−10 messages, all of them rows. The 20 older messages (40..59) become rows
    // 0..19, giving W+10 rows with none hidden.
    QTest::newRow("older page above all rows") << messages(60, 60 + W - 11) << messages(40, 60 + W - 11)
                                               << QStringList{"inserted 0-19"} << W + 10 << 0;
    // Without message W+20, 49 messages are hidden and rows start at index 49. Putting it back
    // inserts row (W+20)−49 = W−29 and leaves 49 hidden.
    QTest::newRow("a message in between") << messages(0, W + 49, {W + 20}) << messages(0, W + 49) << range("inserted", W - 29)
                                          << W + 1 << 49;
    // An unrelated list, or an empty one, resets the model instead of diffing it. The 10 new
    // messages are all rows.
    QTest::newRow("another dialog") << messages(0, W + 49) << messages(500, 509) << QStringList{"reset"} << 10 << 0;
    QTest::newRow("closed") << messages(0, W + 49) << QList<MessengerMessage>{} << QStringList{"reset"} << 0 << 0;
    QList<MessengerMessage> edited = messages(0, W + 49);
    edited[W + 40].text = QStringLiteral("changed");
    edited[10].text = QStringLiteral("changed while hidden");
    QTest::newRow("a row's text changed") << messages(0, W + 49) << edited << range("changed", W - 10) << W << 50;
  }
  void changesAreAnnouncedAsSuch() {
    QFETCH(QList<MessengerMessage>, before);
    QFETCH(QList<MessengerMessage>, after);
    QFETCH(QStringList, announced);
    QFETCH(int, rows);
    QFETCH(int, hidden);
    model_->setMessages(before);
    QCOMPARE(announcements(*model_, [&] { model_->setMessages(after); }), announced);
    QCOMPARE(model_->rowCount(), rows);
    QCOMPARE(model_->hiddenOlderCount(), hidden);
    QCOMPARE(model_->messages(), after);
    // Rows are the newest messages.
    if (rows > 0) QCOMPARE(model_->messageAt(rows - 1).id, after.last().id);
  }

  // Of the 250 messages, only W are rows. The view opens scrolled to the end, and the last row's
  // bottom lies inside the viewport.
  void openingShowsTheNewestMessage() {
    model_->setMessages(messages(0, 249));
    QCOMPARE(model_->rowCount(), MessageListModel::kWindowStep);
    QVERIFY(bar()->maximum() > 0);
    QCOMPARE(bar()->value(), bar()->maximum());
    QVERIFY(view_->visualRect(model_->index(model_->rowCount() - 1)).bottom() < view_->viewport()->height());
  }

  void scrollingToTheTopShowsOlderRowsInPlace() {
    model_->setMessages(messages(0, 249));
    bar()->setValue(0);
    const QString top = topMessageId();
    const std::optional<int> y = topOf(top);
    // At the top of the first window, the message in view is the oldest row, m(250−W).
    QCOMPARE(top, QStringLiteral("m%1").arg(250 - MessageListModel::kWindowStep));
    // Older rows are added after the scroll, above the message in view, which stays where it was.
    QTRY_COMPARE(model_->rowCount(), 2 * MessageListModel::kWindowStep);
    QCOMPARE(topMessageId(), top);
    QCOMPARE(topOf(top), y);
    QVERIFY(bar()->value() > 0);
    // Up to the oldest message, a step at a time.
    for (int i = 0; i < 10 && model_->hiddenOlderCount() > 0; ++i) {
      bar()->setValue(0);
      QTRY_VERIFY(bar()->value() > 0 || model_->hiddenOlderCount() == 0);
    }
    QCOMPARE(model_->hiddenOlderCount(), 0);
    QCOMPARE(model_->rowCount(), 250);
  }

  void newMessagesAreFollowedOnlyAtTheEnd_data() {
    QTest::addColumn<bool>("scrolledUp");
    QTest::addColumn<bool>("own");
    QTest::addColumn<bool>("follows");
    QTest::newRow("at the end") << false << false << true;
    QTest::newRow("scrolled up") << true << false << false;
    QTest::newRow("scrolled up, own message being sent") << true << true << true;
  }
  void newMessagesAreFollowedOnlyAtTheEnd() {
    QFETCH(bool, scrolledUp);
    QFETCH(bool, own);
    QFETCH(bool, follows);
    QList<MessengerMessage> list = messages(0, 40);
    model_->setMessages(list);
    // Half the maximum puts the view well away from the end. The top message and its y are then
    // recorded for the non-following cases.
    if (scrolledUp) bar()->setValue(bar()->maximum() / 2);
    const QString top = topMessageId();
    const std::optional<int> y = topOf(top);
    MessengerMessage next = message(41, own);
    // Marks our own new message as still being sent. The table expects the view to follow that to
    // the end even when scrolled up.
    next.pending = own;
    list << next;
    model_->setMessages(list);
    if (follows) {
      QCOMPARE(bar()->value(), bar()->maximum());
    } else {
      QCOMPARE(topOf(top), y);
    }
  }

  // A row five above the top one grows taller. The view must shift so the top message keeps its y.
  // At half of 41 rows, topRow is expected to be at least 5.
  void aRowAboveGrowingKeepsTheViewInPlace() {
    QList<MessengerMessage> list = messages(0, 40);
    model_->setMessages(list);
    bar()->setValue(bar()->maximum() / 2);
    const int topRow = view_->topRow();
    const QString top = model_->messageAt(topRow).id;
    const std::optional<int> y = topOf(top);
    const int heightAbove = view_->visualRect(model_->index(topRow - 5)).height();
    // Twelve repeats make the text wrap onto more lines, so the row's height must increase.
    list[topRow - 5].text = QStringLiteral("A much longer text now, ").repeated(12);
    model_->setMessages(list);
    QVERIFY(view_->visualRect(model_->index(topRow - 5)).height() > heightAbove);
    QCOMPARE(topOf(top), y);
  }
};

QTEST_MAIN(MessageListTest)
#include "test_message_list.moc"
