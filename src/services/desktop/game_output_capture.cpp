/*
 * Passes every line a GameProcess emits through redaction, writes it to the launch log and appends
 * it to a bounded buffer for its stream. The capture is a QObject child of the process, so it is
 * destroyed along with it. The log is closed when the process signals that both streams have
 * ended.
 */
#include "services/desktop/game_output_capture.h"

#include "services/desktop/game_process.h"
#include "services/desktop/launch_log.h"
#include "utils/secret_redaction.h"

#include <QRegularExpression>

namespace tessora {

namespace {

const QString kRedacted = QStringLiteral("[REDACTED]");

// Function-local statics compile each pattern once, on first use.
const QRegularExpression& sessionIdPattern() {
  // Everything after the phrase up to the end of the line is replaced: "Session ID is: abc"
  // becomes "Session ID is: [REDACTED]".
  static const QRegularExpression pattern(QStringLiteral(R"re((Session ID is:?\s*).*$)re"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

const QRegularExpression& quotedTokenPattern() {
  static const QRegularExpression pattern(QStringLiteral(R"re(("(?:accessToken|tessoraToken|token)"\s*:\s*")[^"]*")re"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

const QRegularExpression& tokenValuePattern() {
  // Matches a token name followed by ":", "=" or whitespace. The value stops at whitespace, ",",
  // "}" or "]", so in "--token abc def" only "abc" is replaced.
  static const QRegularExpression pattern(
      QStringLiteral(R"re(((?:--)?(?:accessToken|tessoraToken|token)\b\s*(?:[:=]|\s)\s*)[^\s,}\]]+)re"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

const QRegularExpression& basicCredentialPattern() {
  static const QRegularExpression pattern(QStringLiteral(R"re(\b(Basic\s+)[A-Za-z0-9+/=_\-]+)re"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

}  // namespace

GameOutputCapture::GameOutputCapture(GameProcess* process, std::shared_ptr<LaunchLog> log, QString accessToken)
    : QObject(process), _log(std::move(log)), _accessToken(accessToken.trimmed()) {
  connect(process, &GameProcess::standardOutputLine, this, [this](const QString& line) { _capture(_stdout, line); });
  connect(process, &GameProcess::standardErrorLine, this, [this](const QString& line) { _capture(_stderr, line); });
  connect(process, &GameProcess::outputFinished, this, [this] { _log->close(); });
}

QString GameOutputCapture::redactSensitiveOutput(const QString& line, const QString& accessToken) {
  QString redacted = line;
  // Patterns run in this fixed order, with the quoted JSON form handled before the bare form;
  // literal forms of the access token are replaced last.
  redacted.replace(sessionIdPattern(), QStringLiteral("\\1") + kRedacted);
  redacted.replace(quotedTokenPattern(), QStringLiteral("\\1") + kRedacted + u'"');
  redacted.replace(tokenValuePattern(), QStringLiteral("\\1") + kRedacted);
  redacted.replace(basicCredentialPattern(), QStringLiteral("\\1") + kRedacted);
  const QString token = accessToken.trimmed();
  if (!token.isEmpty()) {
    // The game may print the token encoded (an address, a cookie, an authorization header).
    for (const QString& form : encodedSecretForms(token)) redacted.replace(form, kRedacted);
  }
  return redacted;
}

void GameOutputCapture::_capture(QString& buffer, const QString& line) {
  const QString redacted = redactSensitiveOutput(line, _accessToken);
  _log->writeLine(redacted);
  // With 3995 characters buffered, a 10-character line plus its line break adds only 5 characters.
  // After that nothing more is kept, but the log still receives every line.
  const qsizetype room = kBufferLimit - buffer.size();
  if (room > 0) {
    buffer += QString(redacted + u'\n').left(room);
  }
}

}  // namespace tessora
