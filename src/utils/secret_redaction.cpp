/*
 * Strips credentials from text using fixed regular-expression rewrites. Each pattern is built once
 * as a function-local static and applied through one splice helper. The plain overload runs five
 * passes in a fixed order: it drops address user information and queries, then blanks quoted JSON
 * members, authorization credentials, percent-encoded name/value pairs and plain name/value pairs.
 * The overload that takes known secrets first replaces every encoded form of each secret, longest
 * first, and then runs the same pattern passes over the result.
 */
#include "utils/secret_redaction.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>

#include <functional>

namespace tessora {

namespace {

constexpr auto kRedacted = QLatin1String("[REDACTED]");

// An address: scheme, optional user information, then everything up to a query, fragment or blank.
const QRegularExpression& addressPattern() {
  static const QRegularExpression pattern(
      QStringLiteral(R"(\b([A-Za-z][A-Za-z0-9+.\-]*://)(?:[^\s/?#@"'<>]*@)?([^\s?#"'<>]*)(\?[^\s#"'<>]*)?)"));
  return pattern;
}

const QRegularExpression& quotedMemberPattern() {
  // The value group follows escapes, so in "password": "a\"b" the escaped quote does not end the
  // value. The closing quote is consumed by the match and put back by the replacement.
  static const QRegularExpression pattern(
      QStringLiteral(R"(("[A-Za-z0-9_\-]*(?:token|password|passwd|secret)[A-Za-z0-9_\-]*"\s*:\s*")(?:[^"\\]|\\.)*")"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

const QRegularExpression& namedValuePattern() {
  static const QRegularExpression pattern(
      QStringLiteral(R"(([A-Za-z0-9_\-]*(?:token|password|passwd|secret)[A-Za-z0-9_\-]*\s*[:=]\s*)(?!\[REDACTED\])[^\s&,;"'<>}\]]+)"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

// The same names in URL-encoded text: the separator is %3D or %3A, a JSON name and value may be
// quoted with %22, and the value ends where an encoded quote, "&" or "," starts.
const QRegularExpression& encodedNamedValuePattern() {
  // Example: "accessToken%3Dabc%26x=1" gives group 2 "abc", which stops before "%26", so the text
  // becomes "accessToken%3D[REDACTED]%26x=1". Case-insensitivity also accepts "%3d".
  static const QRegularExpression pattern(
      QStringLiteral(R"(([A-Za-z0-9_\-]*(?:token|password|passwd|secret)[A-Za-z0-9_\-]*(?:%22)?(?:%20)*)"
                     R"((?:%3D|%3A)(?:%20)*(?:%22)?)((?:(?!%22|%26|%2C)[^\s&,;"'<>}\]])+))"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

const QRegularExpression& authorizationSchemePattern() {
  static const QRegularExpression pattern(QStringLiteral(R"(\b((?:Bearer|Basic)\s+)(?!\[REDACTED\])[^\s,;"']+)"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

QString replaceAll(const QString& text, const QRegularExpression& pattern,
                   const std::function<QString(const QRegularExpressionMatch&)>& replacement) {
  // Copies each stretch between matches unchanged and puts the replacement in place of each match.
  // globalMatch yields non-overlapping matches from left to right. Text with no match comes back
  // unchanged.
  QString result;
  qsizetype last = 0;
  auto matches = pattern.globalMatch(text);
  while (matches.hasNext()) {
    const auto match = matches.next();
    result += QStringView(text).mid(last, match.capturedStart() - last);
    result += replacement(match);
    last = match.capturedEnd();
  }
  result += QStringView(text).mid(last);
  return result;
}

}  // namespace

QString redactSecrets(const QString& text) {
  // The address pass comes first, so a secret in a query disappears together with the whole query
  // instead of leaving "token=[REDACTED]" behind.
  QString result = replaceAll(text, addressPattern(), [](const QRegularExpressionMatch& m) -> QString {
    return m.captured(1) + m.captured(2);
  });
  result = replaceAll(result, quotedMemberPattern(), [](const QRegularExpressionMatch& m) -> QString {
    return m.captured(1) + kRedacted + QLatin1Char('"');
  });
  result = replaceAll(result, authorizationSchemePattern(), [](const QRegularExpressionMatch& m) -> QString {
    return m.captured(1) + kRedacted;
  });
  result = replaceAll(result, encodedNamedValuePattern(), [](const QRegularExpressionMatch& m) -> QString {
    return m.captured(1) + kRedacted;
  });
  result = replaceAll(result, namedValuePattern(), [](const QRegularExpressionMatch& m) -> QString {
    return m.captured(1) + kRedacted;
  });
  return result;
}

QStringList encodedSecretForms(const QString& secret) {
  const QByteArray bytes = secret.toUtf8();
  QStringList forms{secret};
  const QByteArray percent = QUrl::toPercentEncoding(secret);
  // The lower-cased copy covers percent escapes written with lower-case hex digits, for example
  // "%2b" for "+".
  forms << QString::fromLatin1(percent) << QString::fromLatin1(percent).toLower();
  // "+" for a space, as in form-encoded bodies.
  forms << QString::fromLatin1(QUrl::toPercentEncoding(secret, " ")).replace(QLatin1Char(' '), QLatin1Char('+'));
  for (const auto options : {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding}) {
    forms << QString::fromLatin1(bytes.toBase64(options));
    forms << QString::fromLatin1(bytes.toBase64(options | QByteArray::OmitTrailingEquals));
  }
  // Duplicates arise when encoding changes nothing; for example, a secret made only of letters and
  // digits has a percent form equal to itself.
  forms.removeDuplicates();
  // Longest first: "abcd" has the padded base64 form "YWJjZA==" and the unpadded form "YWJjZA".
  // Replacing the shorter form first would leave "[REDACTED]==". The stable sort keeps insertion
  // order among forms of equal length.
  std::stable_sort(forms.begin(), forms.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  return forms;
}

QString redactSecrets(const QString& text, const QStringList& knownSecrets) {
  QString result = text;
  for (const QString& secret : knownSecrets) {
    if (secret.size() < 4) continue;
    // QString::replace is case-sensitive here, so each form is matched exactly as produced.
    for (const QString& form : encodedSecretForms(secret)) result.replace(form, kRedacted);
  }
  // The pattern pass runs after the known secrets are replaced, and its lookaheads skip the
  // "[REDACTED]" values that step already wrote.
  return redactSecrets(result);
}

}  // namespace tessora
