#pragma once

// The file that hands a notification card its content. The main launcher writes it into a private
// folder of the current user (the runtime folder's "tessora-notifications", else a checked 0700
// folder in the temporary directory), under an unpredictable name, created exclusively and readable
// by its owner only; the card process reads and deletes it. The reader takes only such a file: a
// regular file of the current user in that folder whose name has the writer's form, so a path on
// the command line can never make it read or delete anything else.
//
// Content: {"dialogId": <integer>, "title": <text>, "body": <text>}, in this order.

#include <QString>

#include <optional>

namespace tessora::notification_file {

// The private folder (made when missing); none when no safe folder can be had.
std::optional<QString> folder();

// Writes a new notification file; its path, or none when anything failed (nothing is left behind).
std::optional<QString> write(qint64 dialogId, const QString& title, const QString& body, qint64 processId,
                             qint64 microsecondsNow);

// Whether the path names a file the reader may read and delete.
bool isNotificationFile(const QString& path);

}  // namespace tessora::notification_file
