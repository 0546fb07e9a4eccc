// The tolerant readers decide what a loosely shaped service answer or settings file means. The
// readers differ from each other on purpose (trimmed or not, reals rounded or refused, objects as
// text or not); each table puts the readers of one kind side by side so a reader drifting towards
// its neighbour's rule shows up.
#include "utils/json_values.h"

#include <QtTest/QtTest>

using tessora::tolerant::Json;
namespace tv = tessora::tolerant;

namespace {

// An absent optional becomes an invalid QVariant, so a table cell can expect "no value" and
// QCOMPARE can check it like any other value.
template <typename T>
QVariant asVariant(const std::optional<T>& value) {
  return value ? QVariant::fromValue(*value) : QVariant();
}

// Shortens the tests that parse fixed raw string literals rather than table cells.
Json parse(const char* text) { return Json::parse(text); }

// An invalid QVariant, standing for std::nullopt in every table below.
const QVariant absent;

}  // namespace

// Each _data table lists rows of input and one expected result for each reader of that kind; the
// test body that follows runs all of those readers on each row.
class JsonValuesTest : public QObject {
  Q_OBJECT

 private slots:
  void texts_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QVariant>("text");          // textOf
    QTest::addColumn<QVariant>("scalar");        // scalarTextOf
    QTest::addColumn<QVariant>("nullWordIsAbsent");  // textSkippingNullWordOf

    const QVariant fooBar = QStringLiteral("foo bar");
    // The leading spaces and the escaped newline are trimmed by all three readers.
    QTest::newRow("string trimmed") << "\"  foo bar \\n\"" << fooBar << fooBar << fooBar;
    QTest::newRow("blank string") << "\" \\t \"" << absent << absent << absent;
    QTest::newRow("empty string") << "\"\"" << absent << absent << absent;
    QTest::newRow("null") << "null" << absent << absent << absent;
    // Once trimmed, the word NULL is kept as text only by textOf; scalarTextOf and
    // textSkippingNullWordOf treat it as absent.
    QTest::newRow("the word null") << "\" NULL \"" << QVariant(QStringLiteral("NULL")) << absent << absent;
    QTest::newRow("integer") << "42" << QVariant(QStringLiteral("42")) << QVariant(QStringLiteral("42"))
                             << QVariant(QStringLiteral("42"));
    QTest::newRow("negative integer") << "-7" << QVariant(QStringLiteral("-7")) << QVariant(QStringLiteral("-7"))
                                      << QVariant(QStringLiteral("-7"));
    // The text form of a real keeps ".0", so 2048.0 is never reported as "2048".
    QTest::newRow("whole real keeps its point")
        << "2048.0" << QVariant(QStringLiteral("2048.0")) << QVariant(QStringLiteral("2048.0"))
        << QVariant(QStringLiteral("2048.0"));
    QTest::newRow("boolean") << "false" << QVariant(QStringLiteral("false")) << QVariant(QStringLiteral("false"))
                             << QVariant(QStringLiteral("false"));
    // Objects and lists come back as compact JSON text without the space, except from
    // scalarTextOf, which refuses them.
    QTest::newRow("object has a JSON text form")
        << "{\"a\": 1}" << QVariant(QStringLiteral("{\"a\":1}")) << absent << QVariant(QStringLiteral("{\"a\":1}"));
    QTest::newRow("list has a JSON text form")
        << "[1, \"x\"]" << QVariant(QStringLiteral("[1,\"x\"]")) << absent << QVariant(QStringLiteral("[1,\"x\"]"));
    // Non-ASCII text must survive the round trip and be trimmed like any other.
    QTest::newRow("non-ASCII text") << "\" Привіт \"" << QVariant(QStringLiteral("Привіт"))
                                    << QVariant(QStringLiteral("Привіт")) << QVariant(QStringLiteral("Привіт"));
  }

  void texts() {
    QFETCH(QString, json);
    QFETCH(QVariant, text);
    QFETCH(QVariant, scalar);
    QFETCH(QVariant, nullWordIsAbsent);
    // toStdString gives UTF-8 bytes, which is what carries the non-ASCII row to the parser intact.
    const Json value = Json::parse(json.toStdString());
    QCOMPARE(asVariant(tv::textOf(value)), text);
    QCOMPARE(asVariant(tv::scalarTextOf(value)), scalar);
    QCOMPARE(asVariant(tv::textSkippingNullWordOf(value)), nullWordIsAbsent);
    // textOr must agree with textOf wherever textOf finds text, and give the fallback only when it
    // finds none.
    QCOMPARE(tv::textOr(value, QStringLiteral("fallback")),
             text.isValid() ? text.toString() : QStringLiteral("fallback"));
  }

  void booleans_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QVariant>("trimmed");    // boolOf
    QTest::addColumn<QVariant>("untrimmed");  // untrimmedBoolOf

    const QVariant yes(true), no(false);
    QTest::newRow("true") << "true" << yes << yes;
    QTest::newRow("false") << "false" << no << no;
    QTest::newRow("text true") << "\"true\"" << yes << yes;
    // Words are matched in any case, so "YeS" counts as true.
    QTest::newRow("text YES any case") << "\"YeS\"" << yes << yes;
    QTest::newRow("text 1") << "\"1\"" << yes << yes;
    QTest::newRow("number 1") << "1" << yes << yes;
    QTest::newRow("number 0") << "0" << no << no;
    QTest::newRow("text No") << "\"No\"" << no << no;
    QTest::newRow("text 0") << "\"0\"" << no << no;
    // Only boolOf trims; untrimmedBoolOf refuses text with padding, including the tab in the next
    // row.
    QTest::newRow("padded yes") << "\" yes \"" << yes << absent;
    QTest::newRow("padded false") << "\"\\tfalse\"" << no << absent;
    // Only the integers 0 and 1 count as booleans; the real 1.0 does not, and neither does 2 in
    // the next row.
    QTest::newRow("real 1.0 is not 1") << "1.0" << absent << absent;
    QTest::newRow("number 2") << "2" << absent << absent;
    QTest::newRow("other word") << "\"on\"" << absent << absent;
    QTest::newRow("blank") << "\"\"" << absent << absent;
    QTest::newRow("null") << "null" << absent << absent;
    // An object is refused even when it has a "true" key.
    QTest::newRow("object") << "{\"true\": true}" << absent << absent;
  }

  void booleans() {
    QFETCH(QString, json);
    QFETCH(QVariant, trimmed);
    QFETCH(QVariant, untrimmed);
    const Json value = Json::parse(json.toStdString());
    QCOMPARE(asVariant(tv::boolOf(value)), trimmed);
    QCOMPARE(asVariant(tv::untrimmedBoolOf(value)), untrimmed);
    // The fallback only stands in for what boolOf does not recognise.
    QCOMPARE(tv::boolOr(value, true), trimmed.isValid() ? trimmed.toBool() : true);
    QCOMPARE(tv::boolOr(value, false), trimmed.isValid() ? trimmed.toBool() : false);
  }

  void integers_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QVariant>("rounded");  // intOf
    QTest::addColumn<QVariant>("strict");   // strictIntOf (and intOr, the lenient integer rule)
    QTest::addColumn<QVariant>("whole");    // wholeNumberOf

    auto n = [](qint64 value) { return QVariant::fromValue(value); };
    QTest::newRow("integer") << "2048" << n(2048) << n(2048) << n(2048);
    QTest::newRow("negative") << "-3" << n(-3) << n(-3) << n(-3);
    QTest::newRow("decimal text") << "\"2048\"" << n(2048) << n(2048) << n(2048);
    QTest::newRow("padded decimal text") << "\" 2048 \"" << n(2048) << n(2048) << n(2048);
    QTest::newRow("signed text") << "\"-12\"" << n(-12) << n(-12) << n(-12);
    // A leading plus is accepted by intOf and strictIntOf but refused by wholeNumberOf.
    QTest::newRow("plus sign text") << "\"+12\"" << n(12) << n(12) << absent;
    // strictIntOf refuses any real, even a whole one, while intOf and wholeNumberOf accept 2048.0.
    QTest::newRow("whole real") << "2048.0" << n(2048) << absent << n(2048);
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3, while 10.4 gives 10.
    QTest::newRow("real rounds half away from zero") << "2.5" << n(3) << absent << absent;
    QTest::newRow("negative real rounds") << "-2.5" << n(-3) << absent << absent;
    QTest::newRow("real below half") << "10.4" << n(10) << absent << absent;
    // Text that holds a real is refused by all three; only reals stored as numbers are rounded.
    QTest::newRow("real text") << "\"10.0\"" << absent << absent << absent;
    QTest::newRow("exponent text") << "\"1e3\"" << absent << absent << absent;
    QTest::newRow("hex text") << "\"0x10\"" << absent << absent << absent;
    QTest::newRow("inner space") << "\"1 000\"" << absent << absent << absent;
    QTest::newRow("letters") << "\"12abc\"" << absent << absent << absent;
    QTest::newRow("blank") << "\"  \"" << absent << absent << absent;
    QTest::newRow("boolean") << "true" << absent << absent << absent;
    QTest::newRow("null") << "null" << absent << absent << absent;
    QTest::newRow("list") << "[1]" << absent << absent << absent;
    // The largest qint64, 9223372036854775807, is accepted by all three readers.
    QTest::newRow("largest 64-bit") << "9223372036854775807" << n(9223372036854775807LL)
                                    << n(9223372036854775807LL) << n(9223372036854775807LL);
    // 2^64 - 1 fits no qint64, so every reader refuses it rather than wrapping; the next row
    // refuses the qint64 maximum plus one given as text.
    QTest::newRow("beyond 64 bits") << "18446744073709551615" << absent << absent << absent;
    QTest::newRow("text beyond 64 bits") << "\"9223372036854775808\"" << absent << absent << absent;
    // 1e300 is far outside the qint64 range, so even the rounding reader refuses it.
    QTest::newRow("huge real") << "1e300" << absent << absent << absent;
  }

  void integers() {
    QFETCH(QString, json);
    QFETCH(QVariant, rounded);
    QFETCH(QVariant, strict);
    QFETCH(QVariant, whole);
    const Json value = Json::parse(json.toStdString());
    QCOMPARE(asVariant(tv::intOf(value)), rounded);
    QCOMPARE(asVariant(tv::strictIntOf(value)), strict);
    QCOMPARE(asVariant(tv::wholeNumberOf(value)), whole);
    // intOr follows strictIntOf, so rounded reals fall back to 1024.
    QCOMPARE(tv::intOr(value, 1024), strict.isValid() ? strict.toLongLong() : 1024);
  }

  void keyLists_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QVariant>("firstPresentText");  // textOf(object, {"name", "title"})
    QTest::addColumn<QVariant>("firstUsefulText");   // firstNonBlankText(object, {"name", "title"})

    QTest::newRow("first key wins") << "{\"name\": \"A\", \"title\": \"B\"}" << QVariant(QStringLiteral("A"))
                                    << QVariant(QStringLiteral("A"));
    // A null value counts as not present, so both searches move on to "title".
    QTest::newRow("null falls through") << "{\"name\": null, \"title\": \"B\"}" << QVariant(QStringLiteral("B"))
                                        << QVariant(QStringLiteral("B"));
    QTest::newRow("missing falls through") << "{\"title\": \"B\"}" << QVariant(QStringLiteral("B"))
                                           << QVariant(QStringLiteral("B"));
    // A presence search stops at the first key present, even when its text is blank and comes back
    // absent; firstNonBlankText moves on to "title".
    QTest::newRow("blank stops a presence search")
        << "{\"name\": \"  \", \"title\": \"B\"}" << absent << QVariant(QStringLiteral("B"));
    QTest::newRow("number is a text") << "{\"name\": 7}" << QVariant(QStringLiteral("7"))
                                      << QVariant(QStringLiteral("7"));
    QTest::newRow("nothing") << "{}" << absent << absent;
    // A list that holds the string "name" is not an object, so no key can be found.
    QTest::newRow("not an object") << "[\"name\"]" << absent << absent;
  }

  void keyLists() {
    QFETCH(QString, json);
    QFETCH(QVariant, firstPresentText);
    QFETCH(QVariant, firstUsefulText);
    const Json object = Json::parse(json.toStdString());
    QCOMPARE(asVariant(tv::textOf(object, {"name", "title"})), firstPresentText);
    QCOMPARE(asVariant(tv::firstNonBlankText(object, {"name", "title"})), firstUsefulText);
  }

  void textMapKeysByUpperCaseAndDropsBlanks() {
    // Keys are upper-cased, so "en" and "EN" collide; "uk" is blank and "de" is null, so both are
    // dropped, and the number 5 becomes the text "5".
    const Json value = parse(R"({"en": " Hello ", "pt-br": "Olá", "uk": "  ", "de": null, "n": 5, "EN": "Hi"})");
    const QMap<QString, QString> expected{
        {QStringLiteral("EN"), QStringLiteral("Hi")},  // the later spelling of the same key wins
        {QStringLiteral("PT-BR"), QStringLiteral("Olá")},
        {QStringLiteral("N"), QStringLiteral("5")}};
    QCOMPARE(tv::textMapOf(value), expected);
    // Values that are not objects give an empty map.
    QVERIFY(tv::textMapOf(parse(R"(["en", "Hello"])")).isEmpty());
    QVERIFY(tv::textMapOf(parse("\"EN\"")).isEmpty());
  }

  void times_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QVariant>("fromMillis");   // epochMillisOf, milliseconds since 1970 UTC
    QTest::addColumn<QVariant>("flexible");     // epochOrIsoDateOf, milliseconds since 1970 UTC

    auto ms = [](qint64 value) { return QVariant::fromValue(value); };
    QTest::newRow("milliseconds") << "1700000000000" << ms(1700000000000) << ms(1700000000000);
    QTest::newRow("milliseconds as text") << "\"1700000000000\"" << ms(1700000000000) << ms(1700000000000);
    // epochMillisOf takes 1700000000 as milliseconds, while epochOrIsoDateOf takes it as seconds
    // and multiplies by 1000.
    QTest::newRow("seconds") << "1700000000" << ms(1700000000) << ms(1700000000000);
    // From 100000000000 upwards a number is taken as milliseconds; one below, the flexible reader
    // multiplies by 1000, giving 99999999999000.
    QTest::newRow("threshold is milliseconds") << "100000000000" << ms(100000000000) << ms(100000000000);
    QTest::newRow("just below threshold is seconds") << "99999999999" << ms(99999999999) << ms(99999999999000);
    // Zero and negative values are refused by both readers.
    QTest::newRow("zero") << "0" << absent << absent;
    QTest::newRow("negative") << "-5" << absent << absent;
    // Only epochOrIsoDateOf reads ISO text; the offset row is the same instant as this row plus
    // 500 ms.
    QTest::newRow("ISO text in UTC") << "\"2023-11-14T22:13:20Z\"" << absent << ms(1700000000000);
    QTest::newRow("ISO text with offset") << "\"2023-11-15T00:13:20.500+02:00\"" << absent << ms(1700000000500);
    QTest::newRow("unparsable text") << "\"yesterday\"" << absent << absent;
    QTest::newRow("null") << "null" << absent << absent;
  }

  void times() {
    QFETCH(QString, json);
    QFETCH(QVariant, fromMillis);
    QFETCH(QVariant, flexible);
    const Json value = Json::parse(json.toStdString());
    auto epoch = [](const std::optional<QDateTime>& time) {
      if (!time) return QVariant();
      // A time that is not in local time becomes a distinct text, so the comparison fails visibly
      // instead of matching by epoch alone.
      if (time->timeSpec() != Qt::LocalTime) return QVariant(QStringLiteral("not in local time"));
      return QVariant::fromValue(time->toMSecsSinceEpoch());
    };
    QCOMPARE(epoch(tv::epochMillisOf(value)), fromMillis);
    QCOMPARE(epoch(tv::epochOrIsoDateOf(value)), flexible);
  }

  void readListSkipsMalformedEntries() {
    auto readId = [](const Json& entry) -> std::optional<QString> {
      if (!entry.is_object()) return std::nullopt;
      // A reader that trips over an unexpected shape must not end the whole list.
      if (entry.contains("bad")) (void)entry.at("bad").get<std::string>();
      return tv::textOf(entry, {"id"});
    };
    const QStringList expected{QStringLiteral("a"), QStringLiteral("c")};
    // The expected result is "a" and "c": 5 and null are not objects, the blank id gives no text,
    // and the entry with "bad": 1 makes readId throw, after which readList must drop that entry
    // and go on.
    QCOMPARE(tv::readList(parse(R"([{"id": "a"}, 5, {"id": " "}, {"id": "x", "bad": 1}, null, {"id": "c"}])"), readId),
             expected);
    // The values of an object are read as entries too, and a string value among them is skipped.
    QCOMPARE(tv::readList(parse(R"({"k1": {"id": "a"}, "k2": "junk", "k3": {"id": "c"}})"), readId), expected);
    // A single string or a null gives an empty list.
    QVERIFY(tv::readList(parse("\"a\""), readId).isEmpty());
    QVERIFY(tv::readList(parse("null"), readId).isEmpty());
  }

  void httpUrls_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected");  // "" for none

    QTest::newRow("absolute https") << "\"https://cdn.example/a.png?x=1\"" << "https://cdn.example/a.png?x=1";
    // The scheme is lower-cased in the result.
    QTest::newRow("scheme in capitals") << "\"HTTP://cdn.example/a.png\"" << "http://cdn.example/a.png";
    // A path starting with a slash replaces the base's path, keeping its scheme and host.
    QTest::newRow("root-relative path") << "\"/icons/a.png\"" << "https://games.example/icons/a.png";
    // A relative path resolves under the base's api/ folder because the base ends in a slash.
    QTest::newRow("relative path") << "\"icons/a.png\"" << "https://games.example/api/icons/a.png";
    QTest::newRow("padded") << "\"  /a.png  \"" << "https://games.example/a.png";
    // Only http and https are kept; ftp, javascript and file references are refused.
    QTest::newRow("ftp refused") << "\"ftp://files.example/a.png\"" << "";
    QTest::newRow("javascript refused") << "\"javascript:alert(1)\"" << "";
    QTest::newRow("file refused") << "\"file:///etc/passwd\"" << "";
    QTest::newRow("blank") << "\"  \"" << "";
    QTest::newRow("null") << "null" << "";
    // The space in the host makes the reference invalid, so nothing is returned.
    QTest::newRow("invalid reference") << "\"http://exa mple.com/\"" << "";
  }

  void httpUrls() {
    QFETCH(QString, json);
    QFETCH(QString, expected);
    const auto url = tv::httpUrlOf(Json::parse(json.toStdString()), QUrl(QStringLiteral("https://games.example/api/")));
    // No URL maps to an empty string, which matches the "" cells in the table.
    QCOMPARE(url ? url->toString() : QString(), expected);
  }
};

QTEST_GUILESS_MAIN(JsonValuesTest)
#include "test_json_values.moc"
