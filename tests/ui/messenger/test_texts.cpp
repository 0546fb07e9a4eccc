// The messenger screens' texts: reply headers within the length limit, splitting received replies,
// the runs of one sender, and the time labels.
#include "ui/messenger/messenger_texts.h"

#include <QtTest/QtTest>

using namespace tessora;
using namespace tessora::ui;

namespace {
// The id, dialog, login "ann" and time are fixed, so tests vary only the text, sender or time.
MessengerMessage textMessage(const QString& text, const QString& from = QStringLiteral("7"),
                             const QDateTime& at = QDateTime(QDate(2026, 5, 1), QTime(10, 0))) {
  MessengerMessage m;
  m.id = QStringLiteral("m");
  m.dialogId = 1;
  m.text = text;
  m.fromUserId = from;
  m.fromLogin = QStringLiteral("ann");
  m.createdAt = at;
  return m;
}
}  // namespace

class MessengerTextsTest : public QObject {
  Q_OBJECT

 private slots:
  void replyQuotesAShortenedBody() {
    // The 300-character body is quoted as 107 characters plus "…". The reply text " ok " is
    // trimmed to "ok". With no name given, the header uses the target's `fromLogin`.
    const QString reply = composeReplyText(QStringLiteral(" ok "), std::nullopt, textMessage(QString(300, u'a')));
    QCOMPARE(reply, QStringLiteral("↩ @ann: ") + QString(107, u'a') + QStringLiteral("…\nok"));
  }

  void replyStaysWithinTheLimit() {
    // The 600 x's are cut so the whole reply is exactly 500 characters, and the header stays at
    // the start.
    const QString reply = composeReplyText(QString(600, u'x'), QStringLiteral("ann"), textMessage(QStringLiteral("hi")));
    QCOMPARE(reply.size(), 500);
    QVERIFY(reply.startsWith(QStringLiteral("↩ @ann: hi\n")));
  }

  void replyNamesAreCleaned_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("header");
    // A colon and each line break, "\r\n" counted as one, become a single space, so "a:b\r\nc"
    // gives "a b c". With neither a name nor a login, "Tessora" is used.
    QTest::newRow("colon and breaks") << "a:b\r\nc" << "↩ @a b c: hi\n";
    QTest::newRow("none") << "" << "↩ @Tessora: hi\n";
  }

  void replyNamesAreCleaned() {
    QFETCH(QString, name);
    QFETCH(QString, header);
    MessengerMessage target = textMessage(QStringLiteral("hi"));
    target.fromLogin.reset();
    const auto given = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    QCOMPARE(composeReplyText(QStringLiteral("yes"), given, target), header + QStringLiteral("yes"));
  }

  void nothingToQuote() {
    // Without a target only the trimmed text is returned. Blank text gives an empty string even
    // with a target.
    QCOMPARE(composeReplyText(QStringLiteral("  hi  "), std::nullopt, std::nullopt), QStringLiteral("hi"));
    QCOMPARE(composeReplyText(QStringLiteral("   "), std::nullopt, textMessage(QStringLiteral("x"))), QString());
  }

  void parsingReplies_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("author");  // empty: no quote
    QTest::addColumn<QString>("quote");
    QTest::newRow("reply") << "↩ @ann: hi\nhello" << "hello" << "ann" << "hi";
    // A quote needs both ": " after the name and a line break. Without either, the whole text is
    // the body and no quote is found.
    QTest::newRow("no separator") << "↩ @ann hi\nhello" << "↩ @ann hi\nhello" << "" << "";
    QTest::newRow("no line break") << "↩ @ann: hi" << "↩ @ann: hi" << "" << "";
    QTest::newRow("plain") << "hello" << "hello" << "" << "";
  }

  void parsingReplies() {
    QFETCH(QString, text);
    QFETCH(QString, body);
    QFETCH(QString, author);
    QFETCH(QString, quote);
    const MessageTextParts parts = MessageTextParts::parse(text);
    QCOMPARE(parts.body, body);
    QCOMPARE(parts.quoteAuthor.value_or(QString()), author);
    QCOMPARE(parts.quoteText.value_or(QString()), quote);
  }

  void runsOfOneSender_data() {
    QTest::addColumn<int>("secondsApart");
    QTest::addColumn<bool>("oneRun");
    // The same sender up to 300 s apart is one run, while 301 s starts a new one. A different
    // sender at the same moment never joins the run.
    QTest::newRow("300 s") << 300 << true;
    QTest::newRow("301 s") << 301 << false;
  }

  void runsOfOneSender() {
    QFETCH(int, secondsApart);
    QFETCH(bool, oneRun);
    const MessengerMessage first = textMessage(QStringLiteral("a"));
    const MessengerMessage second = textMessage(QStringLiteral("b"), QStringLiteral("7"), first.createdAt.addSecs(secondsApart));
    QCOMPARE(sameMessageGroup(first, second), oneRun);
    QVERIFY(!sameMessageGroup(first, textMessage(QStringLiteral("b"), QStringLiteral("8"), first.createdAt)));
  }

  void timeLabels() {
    const AppStrings strings(u"en");
    // A year before 2026 is 2025, so that label contains "25". A minute ago shows the clock label,
    // and the day before shows yesterday's word.
    const QDateTime now(QDate(2026, 5, 10), QTime(12, 0));
    QCOMPARE(messengerTimeLabel(now.addDays(-1), now, strings), strings.yesterday());
    QCOMPARE(messengerDayLabel(now, now, strings), strings.todayLabel());
    QCOMPARE(messengerDayLabel(now.addDays(-1), now, strings), strings.yesterdayLabel());
    QCOMPARE(messengerTimeLabel(now.addSecs(-60), now, strings), messengerClockLabel(now.addSecs(-60), strings));
    QVERIFY(messengerTimeLabel(now.addYears(-1), now, strings).contains(QStringLiteral("25")));
  }
};

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(MessengerTextsTest)
#include "test_texts.moc"
