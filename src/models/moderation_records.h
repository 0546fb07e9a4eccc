#pragma once

// The records of the moderation desk: the queue of versions awaiting review, one review with the
// game's submitted data, its developer, its content counts and its changes against the published
// state, and the service's permission to launch a review. Values only; the moderation controller
// replaces them whole.
//
// Texts come from the service as given (trimmed): screens show them as plain text. Picture
// addresses are kept as the service wrote them; the picture loader decides what it may fetch.

#include "models/catalog_records.h"
#include "utils/service_exception.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace tessora {

enum class ModerationApiFailure { service, accessDenied, notFound, reviewUnavailable, snapshotUnavailable, invalidResponse };

// "ModerationApiFailure." followed by the value's name.
QString moderationApiFailureName(ModerationApiFailure failure);

// Any failure of a moderation request; the message is the service's or the transport's text.
class ModerationApiException : public CodedServiceException<ModerationApiFailure> {
 public:
  ModerationApiException(ModerationApiFailure failure, QString message)
      : CodedServiceException(std::move(message), failure) {}
  ModerationApiFailure failure() const noexcept { return code(); }
};

struct ModerationDeveloper {
  QString id;
  QString login;
  std::optional<QString> realName;
  std::optional<QString> avatarUrl;

  bool operator==(const ModerationDeveloper&) const = default;
};

struct ModerationGame {
  QString name;
  QString smallDescription;
  QString description;  // the long description
  std::optional<QString> iconUrl;
  QStringList screenshots;
  std::optional<ModerationDeveloper> developer;

  bool operator==(const ModerationGame&) const = default;
};

// One changed field: its name and the values before and after, as display texts.
struct ModerationDiffEntry {
  QString field;
  QString before;
  QString after;

  bool operator==(const ModerationDiffEntry&) const = default;
};

struct ModerationContentSummary {
  qint64 categoryCount = 0;
  qint64 screenshotCount = 0;
  qint64 localizationCount = 0;
  qint64 documentCount = 0;
  bool hasIcon = false;

  bool operator==(const ModerationContentSummary&) const = default;
};

// One submitted version awaiting review.
struct ModerationReview {
  QString versionId;
  QString gameId;
  QString versionName;
  QString description;
  std::optional<qint64> status;
  std::optional<QDateTime> submittedAt;
  bool isNewGame = false;
  std::optional<bool> snapshotAvailable;  // absent: the service did not say
  ModerationGame game;
  QList<ModerationDiffEntry> changes;
  ModerationContentSummary content;

  bool operator==(const ModerationReview&) const = default;

  bool hasValidReference() const { return !versionId.isEmpty() && !gameId.isEmpty(); }
  // A snapshot not stated counts as available.
  bool canLaunch() const { return hasValidReference() && snapshotAvailable != false; }

  // The submitted version and its game as the game launch takes them.
  LauncherGameVersion toLauncherVersion() const;
  LauncherGame toLauncherGame() const;
};

struct ModerationQueue {
  bool canModerate = false;
  QString role;
  QList<ModerationReview> reviews;  // newest submission first
  std::optional<qint64> total;

  bool operator==(const ModerationQueue&) const = default;
};

// The service's permission to launch one review.
struct ModerationLaunchDescriptor {
  static inline const QString kConnectEndpoint = QStringLiteral("/launcher/moderation/connect");

  QString reviewId;
  QString gameId;
  QString gameVersionId;
  QString connectEndpoint = kConnectEndpoint;

  bool operator==(const ModerationLaunchDescriptor&) const = default;

  // It names exactly this review and the review connect.
  bool matches(const ModerationReview& review) const;
};

// The tolerant readers of the moderation answers. Every reader accepts any JSON value and never
// throws; what does not fit is absent or skipped.
namespace moderation_json {

using Json = nlohmann::ordered_json;

// The pending answer (the payload under "data" or "result", else the answer itself).
ModerationQueue queue(const Json& answer);
// One review object; `fallbackId` stands in for a version id the object does not name.
ModerationReview review(const Json& object, const std::optional<QString>& fallbackId = std::nullopt);
// The "launch" object of a launch answer.
ModerationLaunchDescriptor launchDescriptor(const Json& launch);
// A change list given as an object (field -> value or {from, to}) or a list of {field, from, to}.
QList<ModerationDiffEntry> changesFrom(const Json& value);
// The compared fields whose display values differ between the published and the submitted content.
QList<ModerationDiffEntry> changesBetween(const Json& base, const Json& current);
// Absent gives "", a text is trimmed, a number or boolean its text form, anything else its JSON text.
QString displayValue(const Json& value);

}  // namespace moderation_json

}  // namespace tessora
