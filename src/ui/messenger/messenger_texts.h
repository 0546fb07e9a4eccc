#pragma once

// The messenger screens' texts: the quoted header of a reply ("↩ @name: quote" on its own line,
// then the answer), splitting a received text into that header and its body, the time labels of
// the dialog list and the bubbles, the role label of a group member, the grouping of neighbouring
// messages into runs of one sender, and the friend lines of the new-dialog and group windows.

#include "l10n/app_strings.h"
#include "services/messenger_records.h"
#include "services/user_records.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tessora::ui {

struct MessageTextParts {
  QString body;
  std::optional<QString> quoteAuthor;
  std::optional<QString> quoteText;

  static MessageTextParts parse(const QString& text);
};

// The text to send for `typed` as a reply to `target` (shown as `replyName`), within 500 characters.
QString composeReplyText(const QString& typed, const std::optional<QString>& replyName,
                         const std::optional<MessengerMessage>& target);

// Today: the time of day; the day before: "yesterday"; this year: month and day; else the short date.
QString messengerTimeLabel(const QDateTime& time, const QDateTime& now, const AppStrings& strings);
// The time of day.
QString messengerClockLabel(const QDateTime& time, const AppStrings& strings);
// "Today", "Yesterday" or the short date, for the chip above a new day's first message.
QString messengerDayLabel(const QDateTime& time, const QDateTime& now, const AppStrings& strings);

QString memberRoleLabel(const MessengerMember& member, const AppStrings& strings);

// The friend's login; while the friend plays, followed by " · " and "Playing <game>" (the game's
// title, else "#" and its id).
QString friendPresenceLabel(const LauncherFriend& entry, const AppStrings& strings);

// The friends whose lower-cased login contains the trimmed, lower-cased query, in their order; all
// of them for a blank query.
QList<LauncherFriend> filterFriends(const QList<LauncherFriend>& friends, const QString& query);

// Whether two neighbouring messages belong to one run: one sender, both texts, one local day, at
// most 300 seconds apart.
bool sameMessageGroup(const MessengerMessage& previous, const MessengerMessage& next);

// When a message was written, as the grouping into runs and days compares it (working out a local
// time is slow; a list that compares many messages keeps these).
struct MessageMoment {
  qint64 secs = 0;      // since the epoch
  qint64 localDay = 0;  // the Julian day of the local date
  static MessageMoment of(const QDateTime& time);
};
bool sameMessageGroup(const MessengerMessage& previous, const MessageMoment& previousAt, const MessengerMessage& next,
                      const MessageMoment& nextAt);

}  // namespace tessora::ui
