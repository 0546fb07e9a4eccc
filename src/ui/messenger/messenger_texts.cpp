/*
 * Builds and splits the quoted header of a reply, and turns times, member roles, friend presence
 * and friend searches into display strings. composeReplyText writes a header that
 * MessageTextParts::parse splits off again, so both depend on the same mark at the start, the
 * first line feed and the first ": " inside the header. The time and day labels compare the local
 * calendar day of the message with that of `now`. The run grouping compares MessageMoment values,
 * which a caller can work out once per message and reuse.
 */
#include "ui/messenger/messenger_texts.h"


#include <QLocale>
#include <QRegularExpression>

namespace tessora::ui {

namespace {

const QString kQuoteMark = QStringLiteral("↩ @");
// A quote longer than kMaxQuote characters keeps kQuoteCut of them plus an ellipsis, 108 in all;
// kMaxText bounds the whole text that is sent, header included.
constexpr int kMaxText = 500;
constexpr int kMaxQuote = 110;
constexpr int kQuoteCut = 107;

QLocale localeOf(const AppStrings& strings) { return QLocale(strings.languageCode()); }

}  // namespace

MessageTextParts MessageTextParts::parse(const QString& text) {
  const qsizetype lineFeed = text.indexOf(QLatin1Char('\n'));
  // A missing line feed (-1) or one at index 0 leaves the whole text as the body. For example, "↩
  // @ann: hi\nok" gives the header "ann: hi", so the author is "ann", the quote is "hi" and the
  // body is "ok".
  if (!text.startsWith(kQuoteMark) || lineFeed <= 0) return {text, std::nullopt, std::nullopt};
  const QString header = text.mid(kQuoteMark.size(), lineFeed - kQuoteMark.size());
  const qsizetype separator = header.indexOf(QStringLiteral(": "));
  // The split is at the first ": ", so a colon inside the quote stays in the quote. A header with
  // no separator, or one that starts with it, is not treated as a quote.
  if (separator <= 0) return {text, std::nullopt, std::nullopt};
  return {text.mid(lineFeed + 1), header.left(separator).trimmed(), header.mid(separator + 2).trimmed()};
}

QString composeReplyText(const QString& typed, const std::optional<QString>& replyName,
                         const std::optional<MessengerMessage>& target) {
  const QString text = typed.trimmed();
  if (text.isEmpty() || !target) return text;
  // Colons and line breaks are removed from the name because parse cuts the header at the first ":
  // " and the text at the first line feed.
  static const QRegularExpression nameBreaks(QStringLiteral("[:\\r\\n]+"));
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  QString name = replyName.value_or(target->fromLogin.value_or(QStringLiteral("Tessora")));
  name = name.replace(nameBreaks, QStringLiteral(" ")).trimmed();
  // Only the target's body is quoted, so quotes do not nest. Runs of whitespace, line breaks
  // included, become one space, which keeps the header on a single line.
  QString quote = MessageTextParts::parse(target->text).body.replace(spaces, QStringLiteral(" ")).trimmed();
  if (quote.size() > kMaxQuote) quote = quote.left(kQuoteCut) + QStringLiteral("…");
  const QString header = kQuoteMark + name + QStringLiteral(": ") + quote + QLatin1Char('\n');
  // The typed text gets whatever the header leaves of the 500 characters. A 60-character header
  // leaves room for 440. A header of 500 or more leaves 0, so only the header is sent.
  return header + text.left(std::max<qsizetype>(0, kMaxText - header.size()));
}

QString messengerClockLabel(const QDateTime& time, const AppStrings& strings) {
  return localeOf(strings).toString(time.toLocalTime().time(), QLocale::ShortFormat);
}

QString messengerTimeLabel(const QDateTime& time, const QDateTime& now, const AppStrings& strings) {
  const QDate day = time.toLocalTime().date();
  const QDate today = now.toLocalTime().date();
  if (day == today) return messengerClockLabel(time, strings);
  if (day == today.addDays(-1)) return strings.yesterday();
  const QLocale locale = localeOf(strings);
  // Within the current year the date is day and abbreviated month; an older date uses the locale's
  // short format.
  if (day.year() == today.year()) {
    return locale.toString(day, QStringLiteral("d MMM"));
  }
  return locale.toString(day, QLocale::ShortFormat);
}

QString messengerDayLabel(const QDateTime& time, const QDateTime& now, const AppStrings& strings) {
  const QDate day = time.toLocalTime().date();
  const QDate today = now.toLocalTime().date();
  if (day == today) return strings.todayLabel();
  if (day == today.addDays(-1)) return strings.yesterdayLabel();
  return localeOf(strings).toString(day, QLocale::ShortFormat);
}

QString memberRoleLabel(const MessengerMember& member, const AppStrings& strings) {
  if (member.isOwner) return strings.owner();
  if (member.isAdmin) return strings.admin();
  return strings.member();
}

QString friendPresenceLabel(const LauncherFriend& entry, const AppStrings& strings) {
  // Without presence, or while not playing, only the login is shown.
  if (!entry.presence || !entry.presence->isPlaying()) return entry.login;
  const QString title = entry.presence->gameTitle.value_or(QString()).trimmed();
  const QString game = title.isEmpty() ? QStringLiteral("#") + entry.presence->gameId : title;
  return entry.login + QStringLiteral(" · ") + strings.playingGame(game);
}

QList<LauncherFriend> filterFriends(const QList<LauncherFriend>& friends, const QString& query) {
  const QString needle = query.trimmed().toLower();
  if (needle.isEmpty()) return friends;
  QList<LauncherFriend> kept;
  for (const LauncherFriend& entry : friends) {
    if (entry.login.toLower().contains(needle)) kept.append(entry);
  }
  return kept;
}

MessageMoment MessageMoment::of(const QDateTime& time) {
  // The Julian day of the local date lets two moments be compared for the same local day with a
  // plain integer check.
  return {time.toSecsSinceEpoch(), time.toLocalTime().date().toJulianDay()};
}

bool sameMessageGroup(const MessengerMessage& previous, const MessengerMessage& next) {
  return sameMessageGroup(previous, MessageMoment::of(previous.createdAt), next, MessageMoment::of(next.createdAt));
}

bool sameMessageGroup(const MessengerMessage& previous, const MessageMoment& previousAt, const MessengerMessage& next,
                      const MessageMoment& nextAt) {
  // The absolute difference makes the order of the two times irrelevant. Two texts by one sender
  // at 23:58 and 00:01 are only 180 seconds apart, yet they fall on different local days, so they
  // start separate runs.
  return previous.fromUserId == next.fromUserId && previous.kind == MessengerMessageKind::text &&
         next.kind == MessengerMessageKind::text && previousAt.localDay == nextAt.localDay &&
         std::abs(nextAt.secs - previousAt.secs) <= 300;
}

}  // namespace tessora::ui
