/*
 * Reads a launcher process's command line and the small files around it. Name=value switches,
 * whole switches and the dialog id come from plain string matching. Invitation ids and tokens come
 * from arguments that parse as strict URLs, with query values split and decoded by hand so that
 * "+" reads as a blank. The notification file is read under a byte limit and removed at once, and
 * notificationContent lays its fields over the default title and the dialog-id switch. The
 * readiness file is one JSON line, written after its folder is created.
 */
#include "services/launch_arguments.h"

#include "services/messenger_notification_file.h"
#include "utils/atomic_file.h"
#include "utils/json_document.h"
#include "utils/utc_timestamp.h"

#include "tessora/build_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

namespace tessora {

namespace {

// A notification file holds a title, a body and an id; anything much larger is not one.
constexpr qint64 kMaxNotificationFileBytes = 1 << 20;

// The pattern allows only an optional sign and digits, so " 12", "1.0" and "" fail before
// conversion. The ok flag catches text that matches but exceeds qint64, such as
// "99999999999999999999".
std::optional<qint64> parseInteger(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
  if (!pattern.match(text).hasMatch()) return std::nullopt;
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return value;
}

// The first value of a query parameter, decoded the way links and forms write it ("+" is a blank).
std::optional<QString> queryValue(const QUrl& uri, QStringView key) {
  if (!uri.hasQuery()) return std::nullopt;
  // The query is taken fully encoded so that an encoded "&" or "=" inside a value survives the
  // split and is decoded only afterwards. For example, "a=x%26y" gives "x&y" for "a".
  const QString query = uri.query(QUrl::FullyEncoded);
  const auto decode = [](QStringView part) {
    // A fully encoded query is ASCII, so Latin-1 loses nothing. Replacing "+" before
    // percent-decoding keeps "%2B" as a literal plus.
    QByteArray bytes = part.toLatin1();
    bytes.replace('+', ' ');
    return QUrl::fromPercentEncoding(bytes);
  };
  for (QStringView pair : QStringView(query).split(QLatin1Char('&'))) {
    const qsizetype equals = pair.indexOf(QLatin1Char('='));
    const QStringView name = equals < 0 ? pair : pair.left(equals);
    // Names are compared after decoding, and the first matching pair wins. A name with no "="
    // gives an empty string rather than none, which callers treat as blank.
    if (decode(name) != key) continue;
    return equals < 0 ? QString() : decode(pair.mid(equals + 1));
  }
  return std::nullopt;
}

std::optional<QUrl> parseLink(const QString& argument) {
  // Strict mode rejects malformed input instead of repairing it. Callers still check the scheme,
  // since validity alone does not show the argument is a link.
  const QUrl uri(argument.trimmed(), QUrl::StrictMode);
  if (!uri.isValid()) return std::nullopt;
  return uri;
}

bool equalsIgnoringCase(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The text form of a JSON value: a string as it is, anything else as JSON.
QString textOf(const nlohmann::ordered_json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}

// A null member counts as absent, so {"title": null} keeps the default title.
const nlohmann::ordered_json* member(const nlohmann::ordered_json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

std::optional<nlohmann::ordered_json> readAndDeleteNotificationFile(const std::optional<QString>& path) {
  if (!path) return std::nullopt;
  const QString trimmed = path->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  // Only a notification file of ours is read and deleted; any other path is left alone.
  if (!notification_file::isNotificationFile(trimmed)) return std::nullopt;

  QByteArray bytes;
  bool complete = false;
  {
    QFile file(trimmed);
    if (file.open(QIODevice::ReadOnly)) {
      // Reading one byte past the limit reveals an oversized file. A file of limit + 1 bytes
      // yields limit + 1 bytes, so complete stays false.
      bytes = file.read(kMaxNotificationFileBytes + 1);
      complete = file.error() == QFileDevice::NoError && bytes.size() <= kMaxNotificationFileBytes;
    }
  }
  // The file is closed by now because its scope has ended. It is removed even when opening,
  // reading or the size check failed, so no bad file is left behind.
  QFile::remove(trimmed);
  if (!complete) return std::nullopt;

  return json::objectOrNothing(bytes, {.maxBytes = kMaxNotificationFileBytes});
}

}  // namespace

std::optional<QString> argumentValue(const QStringList& arguments, const QString& name) {
  const QString prefix = name + QLatin1Char('=');
  for (const QString& argument : arguments) {
    // The first argument with the prefix wins. "--dialog-id=" yields an empty string, which
    // parseInteger later rejects.
    if (argument.startsWith(prefix)) return argument.mid(prefix.size());
  }
  return std::nullopt;
}

// Only a whole-argument match counts, so "--messenger-window=1" is not the switch.
bool hasSwitch(const QStringList& arguments, const QString& name) { return arguments.contains(name); }

std::optional<qint64> dialogIdArgument(const QStringList& arguments) {
  const auto value = argumentValue(arguments, QLatin1String(launch_switch::kDialogId));
  if (!value) return std::nullopt;
  return parseInteger(*value);
}

std::optional<QString> gameInviteId(const QStringList& arguments) {
  for (const QString& argument : arguments) {
    const auto uri = parseLink(argument);
    // Only the scheme is checked here; the host of a tessora link may be anything.
    if (!uri || !equalsIgnoringCase(uri->scheme(), u"tessora")) continue;
    const QString inviteId = queryValue(*uri, u"inviteId").value_or(QString()).trimmed();
    if (!inviteId.isEmpty()) return inviteId;
  }
  return std::nullopt;
}

std::optional<QString> friendInviteToken(const QStringList& arguments) {
  for (const QString& argument : arguments) {
    const auto uri = parseLink(argument);
    if (!uri) continue;
    if (auto token = friendInviteTokenFromUri(*uri)) return token;
  }
  return std::nullopt;
}

std::optional<QString> friendInviteTokenFromUri(const QUrl& uri) {
  return friendInviteTokenFromUri(uri, QString::fromUtf8(build::kWebsiteDomain));
}

std::optional<QString> friendInviteTokenFromUri(const QUrl& uri, const QString& websiteDomain) {
  const QString token = queryValue(uri, u"invite").value_or(QString()).trimmed();
  if (token.isEmpty()) return std::nullopt;

  const QString scheme = uri.scheme();
  const QString host = uri.host();
  // A tessora link needs the host "friends"; its path is not looked at.
  if (equalsIgnoringCase(scheme, u"tessora") && equalsIgnoringCase(host, u"friends")) return token;

  if (!equalsIgnoringCase(scheme, u"https") && !equalsIgnoringCase(scheme, u"http")) return std::nullopt;
  // An empty website domain turns every http(s) link away.
  if (websiteDomain.isEmpty() ||
      (!equalsIgnoringCase(host, websiteDomain) && !equalsIgnoringCase(host, QString(QStringLiteral("www.") + websiteDomain)))) {
    return std::nullopt;
  }

  QStringList segments;
  // Segments are decoded, trimmed and the empty ones dropped. For example, "/en/friends//add/"
  // gives [en, friends, add], whose last two match.
  for (const QString& encoded : uri.path(QUrl::FullyEncoded).split(QLatin1Char('/'))) {
    const QString segment = QUrl::fromPercentEncoding(encoded.toLatin1()).trimmed();
    if (!segment.isEmpty()) segments << segment;
  }
  if (segments.size() < 2) return std::nullopt;
  if (!equalsIgnoringCase(segments[segments.size() - 2], u"friends") ||
      !equalsIgnoringCase(segments.last(), u"add")) {
    return std::nullopt;
  }
  return token;
}

QCoro::Task<std::optional<nlohmann::ordered_json>> readNotificationFile(std::optional<QString> path) {
  // A small local file: read at once, on the caller's turn of the event loop.
  co_return readAndDeleteNotificationFile(path);
}

NotificationContent notificationContent(const std::optional<nlohmann::ordered_json>& file,
                                        std::optional<qint64> dialogIdSwitch) {
  // The starting values are the default title, an empty body and the switch's dialog id, or 0. A
  // missing or non-object file returns these unchanged.
  NotificationContent content{QString::fromUtf8(kDefaultNotificationTitle), QString(), dialogIdSwitch.value_or(0)};
  if (!file || !file->is_object()) return content;
  if (const auto* title = member(*file, "title")) content.title = textOf(*title);
  if (const auto* body = member(*file, "body")) content.body = textOf(*body);
  if (const auto* dialogId = member(*file, "dialogId")) {
    // textOf turns the number 42 and the string "42" into the same "42". A value such as "abc" or
    // 4.2 fails parseInteger, and the switch's id stays.
    if (const auto parsed = parseInteger(textOf(*dialogId))) content.dialogId = *parsed;
  }
  return content;
}

void writeReadinessFile(const QString& path, qint64 pid, std::chrono::system_clock::time_point readyAt) {
  const nlohmann::ordered_json signal = {
      {"schemaVersion", 1},
      {"pid", pid},
      {"readyAt", isoUtcTimestamp(readyAt).toStdString()},
  };
  const QByteArray line = QByteArray::fromStdString(signal.dump()) + '\n';

  const QString parent = QFileInfo(path).absolutePath();
  // mkpath also succeeds when the folder already exists, so only a real failure throws.
  if (!QDir().mkpath(parent)) {
    throw std::runtime_error("Unable to create the folder " + parent.toStdString());
  }
  // Written whole to a fresh sibling and renamed: a link planted at the name is replaced, never followed.
  writeFileAtomically(path, line);
}

}  // namespace tessora
