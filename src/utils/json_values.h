#pragma once

// Tolerant readers for the loosely shaped JSON the platform's services send and the launcher's own
// files hold. Every field has a fixed list of key spellings tried in order; the first key whose
// value is not JSON null wins (a present but useless value still stops the search). What a value
// then means depends on the reader, and the readers differ on purpose: some trim before comparing
// yes/no words and some do not, some round real numbers and some refuse them. Each reader below
// says exactly what it accepts; pick the one whose rule the field is specified with, never patch
// a reader's result afterwards.
//
// "Text form" (textForm): a string as it is, an integer in decimal, a real as JSON writes it
// ("2048.0", "1.5"), a boolean as "true"/"false", an object or list as its compact JSON text, and
// null as absent. Readers never throw.
//
// Which reader serves which source:
//   settings file            textOf / textOr, intOr (reals refused), boolOr (trimmed words)
//   auth service             textOf, boolOr(v, false) for its truth rule
//   games service            textOf, intOf (reals rounded), untrimmedBoolOf, epochMillisOf,
//                            firstNonBlankText, textMapOf, httpUrlOf
//   moderation answers       textSkippingNullWordOf, intOf, boolOf (trimmed), epochOrIsoDateOf
//   messenger service        scalarTextOf, intOf, boolOf, epochMillisOf
//   users service            textOf, intOf, boolOf, epochMillisOf
//   payments service         wholeNumberOf
//   manifests, self-update   strictIntOf(v).value_or(0), untrimmedBoolOf(v).value_or(false)

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tessora::tolerant {

using Json = nlohmann::ordered_json;
using Keys = std::initializer_list<std::string_view>;

// --- Looking values up -------------------------------------------------------------------------

// The value under the key, or JSON null when the key is missing or `object` is not an object.
const Json& field(const Json& object, std::string_view key);

// The value of the first key whose value is not JSON null; JSON null when none has one.
const Json& firstPresent(const Json& object, Keys keys);

// The text form described above; absent for null.
std::optional<QString> textForm(const Json& value);

// Parses optionally signed decimal digits (ASCII only, surrounding white space ignored) that fit
// in 64 bits. "12.0", "1e3", "0x10", "" and "+" do not parse.
std::optional<qint64> parseDecimalInteger(QStringView text);

// --- Texts -------------------------------------------------------------------------------------

// The trimmed text form; blank counts as absent. Numbers and booleans become text; the word
// "null" is an ordinary text here.
std::optional<QString> textOf(const Json& value);

// The trimmed text form when it is not blank, else the fallback.
QString textOr(const Json& value, const QString& fallback);

// Only strings, numbers and booleans are texts (an object or a list counts as absent); trimmed;
// blank, and the word "null" in any letter case, count as absent.
std::optional<QString> scalarTextOf(const Json& value);

// Like textOf, but the word "null" (any letter case) also counts as absent. Objects and lists
// still have a text form.
std::optional<QString> textSkippingNullWordOf(const Json& value);

// Usefulness decides, not presence: the trimmed text of the first key whose trimmed text form is
// not blank.
std::optional<QString> firstNonBlankText(const Json& object, Keys keys);

// Of an object: every entry whose value has a non-blank trimmed text form, keyed by the key in
// upper case, value trimmed (a later key that upper-cases the same replaces an earlier one).
// Anything else gives an empty map.
QMap<QString, QString> textMapOf(const Json& value);

// --- Booleans ----------------------------------------------------------------------------------

// A JSON boolean as it is; otherwise the text form trimmed and compared without regard to case:
// "true", "1", "yes" give true; "false", "0", "no" give false; anything else is absent.
std::optional<bool> boolOf(const Json& value);

// boolOf, with the fallback for absent and unrecognised values.
bool boolOr(const Json& value, bool fallback);

// Like boolOf but not trimmed: " yes" is not a recognised word.
std::optional<bool> untrimmedBoolOf(const Json& value);

// --- Numbers -----------------------------------------------------------------------------------

// An integer as it is; any other number rounded to the nearest integer (halves away from zero);
// otherwise the text form parsed by parseDecimalInteger. Absent when nothing fits in 64 bits.
std::optional<qint64> intOf(const Json& value);

// An integer as it is, otherwise the text form parsed by parseDecimalInteger. A real number is
// refused even when it is whole (its text form "2048.0" does not parse).
std::optional<qint64> strictIntOf(const Json& value);

// strictIntOf, with the fallback for absent and refused values.
qint64 intOr(const Json& value, qint64 fallback);

// An integer as it is; a finite real without fraction as that integer; a string whose trimmed
// text is an optional "-" and decimal digits. 10.5 and "10.0" are absent.
std::optional<qint64> wholeNumberOf(const Json& value);

// --- Times -------------------------------------------------------------------------------------

// intOf above 0, taken as milliseconds since 1970-01-01 UTC, in local time. Absent otherwise.
std::optional<QDateTime> epochMillisOf(const Json& value);

// intOf above 0: milliseconds since 1970-01-01 UTC when it is 100000000000 or more, else seconds;
// any other value's trimmed text parsed as an ISO-8601 date and time. Local time; absent when
// nothing parses.
std::optional<QDateTime> epochOrIsoDateOf(const Json& value);

// --- Collections and addresses -----------------------------------------------------------------

// The values of an object in order, the elements of a list, nothing for anything else. The
// references point into `value`.
std::vector<std::reference_wrapper<const Json>> collectionOf(const Json& value);

// Reads every entry of collectionOf(value) with `read` (which returns std::optional<T>) and keeps
// the entries that gave a value. A malformed entry is skipped, never fatal.
template <typename Reader>
auto readList(const Json& value, Reader&& read)
    -> QList<typename std::invoke_result_t<Reader&, const Json&>::value_type> {
  QList<typename std::invoke_result_t<Reader&, const Json&>::value_type> result;
  for (const Json& entry : collectionOf(value)) {
    try {
      if (auto item = read(entry)) result.append(std::move(*item));
    } catch (const Json::exception&) {
      // An entry of an unexpected shape: skipped.
    }
  }
  return result;
}

// An http(s) address from a text value: a text with a scheme must use http or https (any letter
// case) and is kept; a text without a scheme is resolved against `base`. Absent for other schemes,
// for texts that are not valid URI references, and for non-text values that have no text form.
std::optional<QUrl> httpUrlOf(const Json& value, const QUrl& base);

// --- The same readers over a key list (first key whose value is not null) ----------------------

inline std::optional<QString> textOf(const Json& object, Keys keys) {
  return textOf(firstPresent(object, keys));
}
inline QString textOr(const Json& object, Keys keys, const QString& fallback) {
  return textOr(firstPresent(object, keys), fallback);
}
inline std::optional<QString> scalarTextOf(const Json& object, Keys keys) {
  return scalarTextOf(firstPresent(object, keys));
}
inline std::optional<bool> boolOf(const Json& object, Keys keys) {
  return boolOf(firstPresent(object, keys));
}
inline bool boolOr(const Json& object, Keys keys, bool fallback) {
  return boolOr(firstPresent(object, keys), fallback);
}
inline std::optional<bool> untrimmedBoolOf(const Json& object, Keys keys) {
  return untrimmedBoolOf(firstPresent(object, keys));
}
inline std::optional<qint64> intOf(const Json& object, Keys keys) {
  return intOf(firstPresent(object, keys));
}
inline std::optional<qint64> strictIntOf(const Json& object, Keys keys) {
  return strictIntOf(firstPresent(object, keys));
}
inline std::optional<QDateTime> epochMillisOf(const Json& object, Keys keys) {
  return epochMillisOf(firstPresent(object, keys));
}

}  // namespace tessora::tolerant
