#pragma once

// What a launcher process reads from its command line: the switches that choose the kind of
// process, the invitation links it was opened with, the notification file of a notification
// process, and the readiness file written after the first frame.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

namespace tessora {

namespace launch_switch {
inline constexpr char kNotificationWindow[] = "--notification-window";
inline constexpr char kNotificationFile[] = "--notification-file";
inline constexpr char kDialogId[] = "--dialog-id";
inline constexpr char kMessengerWindow[] = "--messenger-window";
inline constexpr char kBootstrapReadyFile[] = "--bootstrap-ready-file";
}  // namespace launch_switch

// The value of a name=value switch: everything after the first "=" of the first argument that
// starts with name + "=", untrimmed. None when no argument has that form.
std::optional<QString> argumentValue(const QStringList& arguments, const QString& name);

// True when `name` is one of the arguments, whole ("--messenger-window", "--notification-window").
bool hasSwitch(const QStringList& arguments, const QString& name);

// The "--dialog-id=" value as an integer; none when absent or not an integer.
std::optional<qint64> dialogIdArgument(const QStringList& arguments);

// The game invite id of the first argument that is a "tessora" link (scheme in any case, any host)
// with a non-blank "inviteId" query value, trimmed.
std::optional<QString> gameInviteId(const QStringList& arguments);

// The friend invite token of the first argument that is a friend invitation link.
std::optional<QString> friendInviteToken(const QStringList& arguments);

// The friend invite token of one link: the trimmed, non-empty "invite" query value of
// tessora://friends?invite=..., or of an http(s) address on the website domain (or www. + it) whose
// last two non-blank path segments are "friends" and "add" (any case).
std::optional<QString> friendInviteTokenFromUri(const QUrl& uri);
std::optional<QString> friendInviteTokenFromUri(const QUrl& uri, const QString& websiteDomain);

// Reads the notification file (path trimmed; none for a blank path) and deletes it, whatever it
// held. The JSON object it holds, or none when it is missing, unreadable, not UTF-8 JSON, or not an
// object. Failures are not recorded.
QCoro::Task<std::optional<nlohmann::ordered_json>> readNotificationFile(std::optional<QString> path);

// What a notification window shows.
struct NotificationContent {
  QString title;
  QString body;
  qint64 dialogId = 0;  // 0: none

  bool operator==(const NotificationContent&) const = default;
};

inline constexpr char kDefaultNotificationTitle[] = "Tessora";

// Title ("Tessora" when absent), body ("" when absent) and dialog id of the file; the file's
// "dialogId" (an integer or its decimal text) wins over the "--dialog-id=" switch; 0 when neither
// gives one.
NotificationContent notificationContent(const std::optional<nlohmann::ordered_json>& file,
                                        std::optional<qint64> dialogIdSwitch);

// Writes the readiness file: one line of compact JSON {"schemaVersion":1,"pid":...,"readyAt":"<UTC
// ISO-8601 with microseconds>"} and a line feed, replacing the file; parent folders are created.
// Throws std::runtime_error on failure.
void writeReadinessFile(const QString& path, qint64 pid,
                        std::chrono::system_clock::time_point readyAt = std::chrono::system_clock::now());

}  // namespace tessora
