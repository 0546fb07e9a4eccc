// Outside JSON is read only within a size cap, as strict UTF-8 and nested no deeper than the limit,
// and the depth is judged before anything is built, so a deep document is refused, never a crash.
#include "utils/json_document.h"

#include <QtTest/QtTest>

#include <optional>

using namespace tessora;
using json::ParseProblem;

namespace {

// nestedLists(3) gives "[[[]]]", a list nested 3 levels deep with no values.
QByteArray nestedLists(int depth) { return QByteArray("[").repeated(depth) + QByteArray("]").repeated(depth); }

}  // namespace

// The optional is registered so that a table column can hold either a problem or no problem at
// all.
Q_DECLARE_METATYPE(std::optional<ParseProblem>)

class JsonDocumentTest : public QObject {
  Q_OBJECT

 private slots:
  void nesting_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("within");
    // A scalar opens no bracket, so it stays within even a limit of 0.
    QTest::newRow("scalar") << QByteArray("42") << 0 << true;
    QTest::newRow("object is level 1") << QByteArray(R"({"a":1})") << 1 << true;
    // The object is level 1 and the list inside it is level 2, one past the limit of 1.
    QTest::newRow("list in an object is level 2") << QByteArray(R"({"a":[1]})") << 1 << false;
    QTest::newRow("at the limit") << nestedLists(64) << 64 << true;
    QTest::newRow("one past the limit") << nestedLists(65) << 64 << false;
    // Depth counts the brackets open at one time, not the total: this text opens five but never
    // more than two at once.
    QTest::newRow("siblings do not add up") << QByteArray("[[1],[2],[3],{\"a\":1}]") << 2 << true;
    QTest::newRow("brackets in a string do not count")
        << QByteArray("{\"s\":\"[[[[{{{{\"}") << 1 << true;
    QTest::newRow("an escaped quote does not end the string")
        << QByteArray("{\"s\":\"\\\"[[[[[\"}") << 1 << true;
    // The string holds one escaped backslash, so the quote after it closes the string; the object
    // plus [[1]] then reaches depth 3, over the limit of 2.
    QTest::newRow("an escaped backslash ends before the quote")
        << QByteArray("{\"s\":\"\\\\\",\"t\":[[1]]}") << 2 << false;
    // Four closers before any opener must not offset the three openers that follow, which reach
    // depth 3 against a limit of 2.
    QTest::newRow("stray closers are not credit") << QByteArray("]]]][[[") << 2 << false;
  }
  void nesting() {
    QFETCH(QByteArray, text);
    QFETCH(int, limit);
    QFETCH(bool, within);
    // The depth check works on the raw bytes, before any document is built.
    QCOMPARE(json::nestingWithin(text, limit), within);
  }

  void parse_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("maxBytes");
    QTest::addColumn<bool>("objectRequired");
    QTest::addColumn<std::optional<ParseProblem>>("problem");
    // An empty optional marks rows that expect no problem.
    const std::optional<ParseProblem> none;
    QTest::newRow("object") << QByteArray(R"({"a":[1,{"b":null}]})") << qsizetype(100) << true << none;
    QTest::newRow("byte order mark skipped") << QByteArray("\xef\xbb\xbf{\"a\":1}") << qsizetype(100) << true << none;
    QTest::newRow("a list where any value will do") << QByteArray("[1,2]") << qsizetype(100) << false << none;
    QTest::newRow("a list where an object is required")
        << QByteArray("[1,2]") << qsizetype(100) << true << std::optional(ParseProblem::notObject);
    // {"a":"12345"} is exactly 13 bytes, so it passes; the next row adds one digit to reach 14 and
    // must be refused as tooLarge.
    QTest::newRow("exactly the cap") << QByteArray(R"({"a":"12345"})") << qsizetype(13) << true << none;
    QTest::newRow("one byte over the cap")
        << QByteArray(R"({"a":"123456"})") << qsizetype(13) << true << std::optional(ParseProblem::tooLarge);
    QTest::newRow("not UTF-8")
        << QByteArray("{\"a\":\"\xff\"}") << qsizetype(100) << true << std::optional(ParseProblem::invalidUtf8);
    // The row expects tooDeep for 100000 nested lists, so a cap of -1 must not refuse this text as
    // too large.
    QTest::newRow("deep") << QByteArray("{\"a\":" + nestedLists(100000) + "}") << qsizetype(-1) << true
                          << std::optional(ParseProblem::tooDeep);
    QTest::newRow("malformed") << QByteArray(R"({"a":)") << qsizetype(100) << true
                               << std::optional(ParseProblem::malformed);
    // Empty input counts as malformed even where any value would do.
    QTest::newRow("empty") << QByteArray() << qsizetype(100) << false << std::optional(ParseProblem::malformed);
  }
  void parse() {
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, maxBytes);
    QFETCH(bool, objectRequired);
    QFETCH(std::optional<ParseProblem>, problem);
    // Only maxBytes is set; every other limit keeps its default.
    const json::ParseLimits limits{.maxBytes = maxBytes};
    const json::ParseOutcome outcome =
        objectRequired ? json::parseObject(bytes, limits) : json::parseDocument(bytes, limits);
    QCOMPARE(outcome.problem, problem);
    QCOMPARE(outcome.ok(), !problem.has_value());
    if (outcome.ok()) {
      // A successful outcome must carry a real value, not the discarded marker.
      QVERIFY(!outcome.value.is_discarded());
      QVERIFY(!objectRequired || outcome.value.is_object());
    } else {
      QVERIFY(!outcome.detail.isEmpty());
      // objectOrNothing must agree with the failing outcomes; it is checked only in rows that
      // expect a problem.
      QVERIFY(!json::objectOrNothing(bytes, limits).has_value());
    }
  }

  void parserErrorTextIsKept() {
    // The colon between key and value is missing.
    const json::ParseOutcome outcome = json::parseDocument(QByteArray("{\"a\" 1}"));
    QCOMPARE(outcome.problem, std::optional(ParseProblem::malformed));
    // The detail keeps the parser's own message, not only the problem kind.
    QVERIFY2(outcome.detail.contains(QStringLiteral("parse error")), qPrintable(outcome.detail));
  }
};

QTEST_APPLESS_MAIN(JsonDocumentTest)
#include "test_json_document.moc"
