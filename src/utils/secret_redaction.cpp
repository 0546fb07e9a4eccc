#include "utils/secret_redaction.h"

#include <QRegularExpression>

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

const QRegularExpression& bearerPattern() {
  static const QRegularExpression pattern(QStringLiteral(R"(\b(Bearer\s+)(?!\[REDACTED\])[^\s,;"']+)"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

QString replaceAll(const QString& text, const QRegularExpression& pattern,
                   const std::function<QString(const QRegularExpressionMatch&)>& replacement) {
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
  QString result = replaceAll(text, addressPattern(), [](const QRegularExpressionMatch& m) -> QString {
    return m.captured(1) + m.captured(2);
  });
  result = replaceAll(result, quotedMemberPattern(), [](const QRegularExpressionMatch& m) -> QString {
    return m.captured(1) + kRedacted + QLatin1Char('"');
  });
  result = replaceAll(result, bearerPattern(), [](const QRegularExpressionMatch& m) -> QString {
    return m.captured(1) + kRedacted;
  });
  result = replaceAll(result, namedValuePattern(), [](const QRegularExpressionMatch& m) -> QString {
    return m.captured(1) + kRedacted;
  });
  return result;
}

}  // namespace tessora
