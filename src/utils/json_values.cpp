/*
 * Implements the tolerant readers in layers: lookups return a shared static null instead of
 * throwing, textForm renders every value as one text, and the typed readers build on that.
 * Integers pass through integerValue and wholeReal, so a value beyond 64 bits becomes absent
 * instead of wrapping; texts pass through parseDecimalInteger, and booleans through wordToBool on
 * lower-cased words. Times build on intOf, lists on collectionOf, and addresses on textOf.
 */
#include "utils/json_values.h"

#include <QTimeZone>

#include <cmath>
#include <limits>

namespace tessora::tolerant {

namespace {

// A function-local static, so field and firstPresent can return a reference that outlives the call
// when nothing is found.
const Json& nullValue() {
  static const Json kNull;
  return kNull;
}

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Compares exactly: callers lower-case first and decide for themselves whether to trim.
std::optional<bool> wordToBool(const QString& word) {
  if (word == u"true" || word == u"1" || word == u"yes") return true;
  if (word == u"false" || word == u"0" || word == u"no") return false;
  return std::nullopt;
}

// An unsigned value above 9223372036854775807 is absent rather than turned negative; reals and
// non-numbers are absent here.
std::optional<qint64> integerValue(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > std::uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
    return qint64(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::optional<qint64> wholeReal(double number) {
  // 2^63 is exactly representable; everything below it converts without overflow.
  constexpr double kLimit = 9223372036854775808.0;
  // The accepted range is -2^63 inclusive up to 2^63 exclusive, exactly qint64's range; NaN and
  // infinities are absent.
  if (!std::isfinite(number) || number >= kLimit || number < -kLimit) return std::nullopt;
  return qint64(number);
}

}  // namespace

// Both misses return the shared null, so lookups can be chained, as in field(field(a, "x"), "y"),
// without checks in between.
const Json& field(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullValue();
  const auto it = object.find(key);
  return it == object.end() ? nullValue() : *it;
}

const Json& firstPresent(const Json& object, Keys keys) {
  for (std::string_view key : keys) {
    const Json& value = field(object, key);
    if (!value.is_null()) return value;
  }
  return nullValue();
}

std::optional<QString> textForm(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    // A discarded value, as a failed parse leaves behind, is absent just like null.
    case Json::value_t::discarded:
      return std::nullopt;
    case Json::value_t::string:
      return fromUtf8(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
      return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    default:
      // Numbers, objects, lists and binary values: as JSON writes them. Invalid UTF-8 inside a
      // string of an object is replaced rather than thrown on.
      return fromUtf8(value.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
}

// Digits are checked by hand before toLongLong, so inner signs, inner spaces, hex and exponents
// are refused; toLongLong then only catches overflow, so "9223372036854775808" is absent.
std::optional<qint64> parseDecimalInteger(QStringView text) {
  text = text.trimmed();
  qsizetype start = 0;
  if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) start = 1;
  if (start == text.size()) return std::nullopt;
  for (qsizetype i = start; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
  }
  bool ok = false;
  const qint64 number = text.toLongLong(&ok, 10);
  if (!ok) return std::nullopt;  // out of range
  return number;
}

std::optional<QString> textOf(const Json& value) {
  auto text = textForm(value);
  if (!text) return std::nullopt;
  QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

QString textOr(const Json& value, const QString& fallback) { return textOf(value).value_or(fallback); }

std::optional<QString> scalarTextOf(const Json& value) {
  // The type filter runs first, so an object or a list never reaches the text form.
  if (!value.is_string() && !value.is_number() && !value.is_boolean()) return std::nullopt;
  return textSkippingNullWordOf(value);
}

std::optional<QString> textSkippingNullWordOf(const Json& value) {
  auto text = textOf(value);
  // The comparison sees textOf's trimmed text, so " NULL " is absent too.
  if (text && text->compare(u"null", Qt::CaseInsensitive) == 0) return std::nullopt;
  return text;
}

std::optional<QString> firstNonBlankText(const Json& object, Keys keys) {
  for (std::string_view key : keys) {
    if (auto text = textOf(field(object, key))) return text;
  }
  return std::nullopt;
}

QMap<QString, QString> textMapOf(const Json& value) {
  QMap<QString, QString> map;
  if (!value.is_object()) return map;
  for (const auto& [key, entry] : value.items()) {
    // QMap orders its entries by key, so the document's order is not kept.
    if (auto text = textOf(entry)) map.insert(fromUtf8(key).toUpper(), *text);
  }
  return map;
}

std::optional<bool> boolOf(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  const auto text = textForm(value);
  if (!text) return std::nullopt;
  // Examples: " YES " gives true, the number 1 gives true through its text "1", while 2 is absent
  // and 1.0 is absent because its text is "1.0".
  return wordToBool(text->trimmed().toLower());
}

bool boolOr(const Json& value, bool fallback) { return boolOf(value).value_or(fallback); }

std::optional<bool> untrimmedBoolOf(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  const auto text = textForm(value);
  if (!text) return std::nullopt;
  // Without trimming, "YES" still gives true but " yes" is absent.
  return wordToBool(text->toLower());
}

std::optional<qint64> intOf(const Json& value) {
  if (auto integer = integerValue(value)) return integer;
  // For example, 2.5 becomes 3 and -2.5 becomes -3; the rounded value must still fit in 64 bits.
  if (value.is_number_float()) return wholeReal(std::round(value.get<double>()));
  const auto text = textForm(value);
  if (!text) return std::nullopt;
  return parseDecimalInteger(*text);
}

std::optional<qint64> strictIntOf(const Json& value) {
  // Every number goes to integerValue, which refuses reals, so 2048.0 is absent here while intOf
  // gives 2048.
  if (value.is_number()) return integerValue(value);
  const auto text = textForm(value);
  if (!text) return std::nullopt;
  return parseDecimalInteger(*text);
}

qint64 intOr(const Json& value, qint64 fallback) { return strictIntOf(value).value_or(fallback); }

std::optional<qint64> wholeNumberOf(const Json& value) {
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // The trunc comparison rejects any fraction, so 1e3 gives 1000 and 0.5 is absent.
    if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
    return wholeReal(number);
  }
  if (value.is_number()) return integerValue(value);
  if (!value.is_string()) return std::nullopt;
  const QString text = fromUtf8(value.get_ref<const std::string&>()).trimmed();
  // parseDecimalInteger accepts a leading plus, so it is refused here first: "+5" is absent while
  // " -5 " gives -5.
  if (text.startsWith(u'+')) return std::nullopt;
  return parseDecimalInteger(text);
}

std::optional<QDateTime> epochMillisOf(const Json& value) {
  const auto millis = intOf(value);
  // Zero and negative counts are absent; the result is in local time.
  if (!millis || *millis <= 0) return std::nullopt;
  QDateTime time = QDateTime::fromMSecsSinceEpoch(*millis);
  if (!time.isValid()) return std::nullopt;
  return time;
}

std::optional<QDateTime> epochOrIsoDateOf(const Json& value) {
  if (const auto number = intOf(value); number && *number > 0) {
    // Example: 1700000000 is below the threshold, so it counts as seconds and becomes
    // 1700000000000 ms, while 1700000000000 is kept as milliseconds.
    constexpr qint64 kMillisecondsFrom = 100000000000;
    const qint64 millis = *number >= kMillisecondsFrom ? *number : *number * 1000;
    QDateTime time = QDateTime::fromMSecsSinceEpoch(millis);
    // A positive number never falls through to the ISO parse, even when it gives no valid time.
    if (time.isValid()) return time;
    return std::nullopt;
  }
  const auto text = textOf(value);
  if (!text) return std::nullopt;
  QDateTime time = QDateTime::fromString(*text, Qt::ISODateWithMs);
  if (!time.isValid()) return std::nullopt;
  return time.toLocalTime();
}

std::vector<std::reference_wrapper<const Json>> collectionOf(const Json& value) {
  std::vector<std::reference_wrapper<const Json>> entries;
  if (value.is_object() || value.is_array()) {
    entries.reserve(value.size());
    // Iterating an ordered_json object yields its values in insertion order.
    for (const Json& entry : value) entries.emplace_back(entry);
  }
  return entries;
}

std::optional<QUrl> httpUrlOf(const Json& value, const QUrl& base) {
  const auto text = textOf(value);
  if (!text) return std::nullopt;
  // StrictMode makes a text with characters QUrl would otherwise tolerate invalid instead.
  const QUrl url(*text, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  if (url.scheme().isEmpty()) {
    // A relative text such as "/img/a.png" takes its scheme and host from base.
    QUrl resolved = base.resolved(url);
    if (!resolved.isValid()) return std::nullopt;
    return resolved;
  }
  const QString scheme = url.scheme().toLower();
  // The scheme is compared lower-cased, so "HTTPS" passes; ftp, file and any other scheme is
  // absent.
  if (scheme != u"http" && scheme != u"https") return std::nullopt;
  return url;
}

}  // namespace tessora::tolerant
