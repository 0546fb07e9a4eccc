/*
 * Runs the moderation queue for games awaiting review. Pending rows of moderation_submissions are
 * loaded into Submission values. pending shows them as change summaries and review shows one in
 * full. launch and connect lead a moderator onto the review server through a simulated allocation,
 * and decide records an approval or a decline. allocations_ keeps each moderator's request and its
 * ready time across connect calls, so connect has to be polled with the same requestId until it
 * answers game_ready. Every entry point checks the account and the moderator role before looking
 * at any submission.
 */
#include "services/moderation_service.h"

#include "http/sandbox_log.h"

#include <QDateTime>

#include <algorithm>

namespace tessora::sandbox {

namespace {

// These bounds clamp the retryAfterMs that an allocating answer suggests.
constexpr int kMinRetryAfterMs = 250;
constexpr int kMaxRetryAfterMs = 2000;
const char* const kReviewServerId = "review";

// The fields a submission is compared on against the published state, in the order they are listed.
const char* const kComparedFields[] = {"name",       "defaultLanguage", "smallDescription", "fullDescription",
                                       "isPrivate",  "published",       "localizedContent", "categoryIds",
                                       "icon",       "screens",         "v2Bundle"};

// Copies the body's keys into an object that starts with "type":"success". A key named "type" in
// the body would replace it.
Response success(Json body) {
  Json out = Json::object();
  out["type"] = "success";
  for (auto it = body.begin(); it != body.end(); ++it) out[it.key()] = it.value();
  return Response::json(out);
}

// Error answers use status 200 unless a status is given. Only the token and role checks pass 401
// or 403.
Response refusal(const char* code, const char* error, int status = 200) {
  return Response::json(Json{{"type", "error"}, {"code", code}, {"error", error}}, status);
}

// Null becomes "", a string stays as its text, and any other value becomes its JSON text.
std::string displayValue(const Json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

// Produces one entry per compared field whose display text differs, in kComparedFields order. For
// example, base {"name":"A"} and current {"name":"B"} give
// [{"field":"name","before":"A","after":"B"}]. With a null base every field present in current is
// listed with "before":"".
Json changesBetween(const Json& base, const Json& current) {
  Json changes = Json::array();
  for (const char* field : kComparedFields) {
    const Json before = base.is_object() && base.contains(field) ? base[field] : Json();
    const Json after = current.is_object() && current.contains(field) ? current[field] : Json();
    if (before.is_null() && after.is_null()) continue;
    // Comparing display text means null and "" count as equal, and so do the number 1 and the
    // string "1".
    if (displayValue(before) == displayValue(after)) continue;
    changes.push_back(Json{{"field", field}, {"before", displayValue(before)}, {"after", displayValue(after)}});
  }
  return changes;
}

}  // namespace

// One pending review as read from its row. baseSnapshot is null when no base is stored. worldTypes
// lists the world types the moderator may pick from.
struct ModerationService::Submission {
  QString versionId;
  QString gameId;
  QString reviewType;
  qint64 submittedMs = 0;
  Json snapshot;
  Json baseSnapshot;
  bool snapshotAvailable = true;
  Json worldTypes;
};

ModerationService::ModerationService(SandboxContext& context) : ctx_(context), games_(context.db) {}

std::optional<Response> ModerationService::handle(const Request& request) {
  const QString& p = request.path;
  if (request.isGet() && p == QLatin1String("/pending")) return pending(request);
  if (request.isGet() && p == QLatin1String("/review")) return review(request);
  if (request.isGet() && p == QLatin1String("/launch")) return launch(request);
  if (request.isPost() && p == QLatin1String("/connect")) return connect(request);
  if (request.isPost() && p == QLatin1String("/approve")) return decide(request, true);
  if (request.isPost() && p == QLatin1String("/decline")) return decide(request, false);
  return std::nullopt;
}

// Needs a moderator account and a pending submission of any version of the game.
bool ModerationService::mayJoinReviewServer(SandboxContext& context, const Account& account, const QString& gameId) {
  return isModerator(&account) &&
         context.db
             .scalar(QStringLiteral("SELECT 1 FROM moderation_submissions WHERE game_id = ? AND decision = 'pending'"),
                     {gameId})
             .has_value();
}

namespace {
const QString kSubmissionColumns = QStringLiteral(
    "version_id, game_id, review_type, submitted_ms, snapshot, base_snapshot, snapshot_available, world_types");
}

// Returns the pending submissions, newest first. Each JSON column that will not parse falls back:
// snapshot to {}, base to null and world types to ["default"].
QList<ModerationService::Submission> ModerationService::pendingSubmissions() {
  QSqlQuery q = ctx_.db.exec(QStringLiteral("SELECT ") + kSubmissionColumns +
                             QStringLiteral(" FROM moderation_submissions WHERE decision = 'pending'"
                                            " ORDER BY submitted_ms DESC"));
  QList<Submission> out;
  while (q.next()) {
    Submission s;
    s.versionId = q.value(0).toString();
    s.gameId = q.value(1).toString();
    s.reviewType = q.value(2).toString();
    s.submittedMs = q.value(3).toLongLong();
    s.snapshot = parseJsonOr(q.value(4).toString(), Json::object());
    s.baseSnapshot = q.value(5).isNull() ? Json() : parseJsonOr(q.value(5).toString(), Json());
    s.snapshotAvailable = q.value(6).toBool();
    s.worldTypes = parseJsonOr(q.value(7).toString(), Json::array({"default"}));
    out.append(std::move(s));
  }
  return out;
}

std::optional<ModerationService::Submission> ModerationService::pendingSubmission(const QString& gameId,
                                                                                 const QString& versionId) {
  // Loads every pending row and compares the trimmed ids, so blank or unknown ids find nothing.
  for (Submission& s : pendingSubmissions()) {
    if (s.gameId == gameId.trimmed() && s.versionId == versionId.trimmed()) return std::move(s);
  }
  return std::nullopt;
}

// Walks strings, objects and arrays recursively and turns each string starting with "/cdn/" into a
// full address through ctx_.url. Object keys and other values are left as they are.
Json ModerationService::withAddresses(Json value) const {
  if (value.is_string()) {
    const QString text = fromStd(value.get<std::string>());
    if (text.startsWith(QLatin1String("/cdn/"))) return toStd(ctx_.url(text));
    return value;
  }
  if (value.is_object() || value.is_array()) {
    for (auto& child : value) child = withAddresses(child);
  }
  return value;
}

Json ModerationService::reviewJson(const Submission& s, bool full) {
  const auto game = games_.game(s.gameId);
  QSqlQuery v = ctx_.db.exec(QStringLiteral("SELECT version, description, status FROM game_versions WHERE id = ?"),
                             {s.versionId});
  // A missing version row leaves the version name and description empty and the status at 1.
  const bool hasVersion = v.next();
  const Json snapshot = withAddresses(s.snapshot);

  Json r = Json::object();
  r["versionId"] = toStd(s.versionId);
  r["gameId"] = toStd(s.gameId);
  r["versionName"] = hasVersion ? toStd(v.value(0).toString()) : std::string();
  r["description"] = hasVersion ? toStd(v.value(1).toString()) : std::string();
  r["status"] = hasVersion ? v.value(2).toInt() : 1;
  r["submittedAt"] = s.submittedMs;
  r["reviewType"] = toStd(s.reviewType);
  r["snapshotAvailable"] = s.snapshotAvailable;

  Json g = Json::object();
  g["id"] = toStd(s.gameId);
  // The snapshot's name wins, and the game's stored name is used only when the snapshot has none.
  g["name"] = snapshot.value("name", game ? toStd(game->name) : std::string());
  g["smallDescription"] = snapshot.value("smallDescription", std::string());
  if (snapshot.contains("icon")) g["icon"] = snapshot["icon"];
  if (game) g["creator"] = toStd(game->creatorId);
  r["game"] = g;

  // The developer block is left out when the game or its creator account is missing.
  if (game) {
    if (auto creator = ctx_.accounts.byId(game->creatorId)) {
      r["developer"] = Json{{"id", toStd(creator->id)},
                            {"login", toStd(creator->login)},
                            {"realName", toStd(creator->realName)},
                            {"avatar", toStd(ctx_.url(QStringLiteral("/cdn/avatars/") + creator->id + QStringLiteral(".png")))}};
    }
  }

  if (full) {
    // The whole content: the client compares it with the published state itself.
    r["snapshot"] = snapshot;
    // For the full view the base is passed on only when one exists.
    if (!s.baseSnapshot.is_null()) r["baseSnapshot"] = withAddresses(s.baseSnapshot);
  } else {
    r["changeSummary"] = Json{{"type", toStd(s.reviewType)},
                              {"isNewGame", s.reviewType == QLatin1String("new")},
                              {"changes", changesBetween(withAddresses(s.baseSnapshot), snapshot)}};
  }
  return r;
}

// Lists every pending submission as a change summary rather than a full snapshot.
Response ModerationService::pending(const Request& request) {
  const auto account = ctx_.accounts.authenticateRequest(request);
  if (!account) return refusal("UNAUTHORIZED", "The access token is not valid.", 401);
  if (!isModerator(&*account)) return refusal("NOT_MODERATOR", "Only moderators see the review queue.", 403);
  Json reviews = Json::array();
  for (const Submission& s : pendingSubmissions()) reviews.push_back(reviewJson(s, false));
  // total is the number of listed reviews.
  const auto total = static_cast<qint64>(reviews.size());
  return success(Json{{"data", Json{{"canModerate", true},
                                    {"role", toStd(account->role)},
                                    {"total", total},
                                    {"reviews", std::move(reviews)}}}});
}

Response ModerationService::review(const Request& request) {
  const auto account = ctx_.accounts.authenticateRequest(request);
  if (!account) return refusal("UNAUTHORIZED", "The access token is not valid.", 401);
  if (!isModerator(&*account)) return refusal("NOT_MODERATOR", "Only moderators open reviews.", 403);
  const QString gameId = request.queryValue(QStringLiteral("gameId"));
  const QString versionId = request.queryValue(QStringLiteral("versionId"));
  // Blank ids are refused here, before any submission lookup.
  if (gameId.trimmed().isEmpty() || versionId.trimmed().isEmpty()) {
    return refusal("MISSING_REVIEW_REFERENCE", "gameId and versionId are required.");
  }
  const auto submission = pendingSubmission(gameId, versionId);
  if (!submission) return refusal("REVIEW_NOT_FOUND", "This version is not awaiting review.");
  return success(Json{{"review", reviewJson(*submission, true)}});
}

Response ModerationService::launch(const Request& request) {
  const auto account = ctx_.accounts.authenticateRequest(request);
  if (!account) return refusal("UNAUTHORIZED", "The access token is not valid.", 401);
  if (!isModerator(&*account)) return refusal("NOT_MODERATOR", "Only moderators launch reviews.", 403);
  const auto submission =
      pendingSubmission(request.queryValue(QStringLiteral("gameId")), request.queryValue(QStringLiteral("versionId")));
  // launch does no blank check of its own. Blank ids simply match nothing and end up here.
  if (!submission) return refusal("REVIEW_NOT_FOUND", "This version is not awaiting review.");
  // A submission whose frozen snapshot is missing cannot be launched.
  if (!submission->snapshotAvailable) {
    return refusal("SUBMISSION_SNAPSHOT_UNAVAILABLE", "The frozen snapshot of this version is missing.");
  }
  const std::string gameId = toStd(submission->gameId);
  const std::string versionId = toStd(submission->versionId);
  return success(Json{{"launch", Json{{"reviewId", versionId},
                                      {"gameId", gameId},
                                      {"gameVersionId", versionId},
                                      {"connectEndpoint", "/launcher/moderation/connect"},
                                      {"connectRequest", Json{{"gameId", gameId}, {"gameVersionId", versionId}}}}}});
}

Response ModerationService::connect(const Request& request) {
  // Works as a polling handshake. The first call with a request id starts a timed allocation.
  // Later calls with the same id answer allocating until the ready time passes, and then answer
  // game_ready with the review server's address. A version without a stored world type first needs
  // one of the submission's offered types.
  const auto body = request.jsonObject();
  if (!body) return refusal("BAD_REQUEST", "The request body is not a JSON object.");
  const auto account = ctx_.accounts.authenticate(jsonText(*body, "userId"), jsonText(*body, "accessToken"));
  // A failed login gets an error body with code UNAUTHORIZED and error 0, at status 200.
  if (!account) return Response::json(Json{{"type", "error"}, {"code", "UNAUTHORIZED"}, {"error", 0}});
  if (!isModerator(&*account)) return refusal("MODERATION_ACCESS_DENIED", "Only moderators launch reviews.");
  const auto submission = pendingSubmission(jsonText(*body, "gameId"), jsonText(*body, "gameVersionId"));
  if (!submission) return refusal("REVIEW_NOT_FOUND", "This version is not awaiting review.");
  if (!submission->snapshotAvailable) {
    return refusal("SUBMISSION_SNAPSHOT_UNAVAILABLE", "The frozen snapshot of this version is missing.");
  }

  QString requestId = jsonText(*body, "requestId").trimmed();
  // Without a requestId a new one is made from the current time in base 36. The client must send
  // it back, or each call starts a new allocation.
  if (requestId.isEmpty()) requestId = QStringLiteral("review-") + QString::number(QDateTime::currentMSecsSinceEpoch(), 36);
  // The world type counts as prepared when the version row holds a non-NULL world_type. A missing
  // row counts as not prepared.
  const bool worldPrepared =
      !ctx_.db.scalar(QStringLiteral("SELECT world_type FROM game_versions WHERE id = ?"), {submission->versionId})
           .value_or(QVariant())
           .isNull();
  const QString worldType = jsonText(*body, "worldType").trimmed().toLower();
  if (!worldPrepared) {
    QStringList allowed;
    for (const Json& type : submission->worldTypes) {
      if (type.is_string()) allowed << fromStd(type.get<std::string>());
    }
    // With no world type chosen, the answer lists the allowed types along with the requestId to
    // use on the next call.
    if (worldType.isEmpty()) {
      return success(Json{{"status", "world_type_required"},
                          {"requiresWorldType", true},
                          {"allowedWorldTypes", submission->worldTypes},
                          {"requestId", toStd(requestId)}});
    }
    // The requested type is lower-cased before it is compared with the offered list.
    if (!allowed.contains(worldType)) {
      return refusal("WORLD_TYPE_UNSUPPORTED", "This world type is not offered for the review.");
    }
  }

  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // The key joins the moderator's id and the requestId, so two moderators using the same requestId
  // get separate allocations.
  const QString key = account->id + QLatin1Char('|') + requestId;
  auto it = allocations_.find(key);
  if (it == allocations_.end()) {
    // The first call only records when the server will be ready and answers allocating. Even with
    // a delay of 0 it asks for a retry after 250 ms.
    it = allocations_.insert(key, now + ctx_.allocationDelayMs);
    logLine(QStringLiteral("preparing the review server for ") + submission->versionId + QStringLiteral(" (moderator ") +
            account->id + QLatin1Char(')'));
  } else if (now >= *it) {
    // The chosen world type is stored only once the server is ready, and only if none was set
    // before.
    if (!worldPrepared) {
      ctx_.db.exec(QStringLiteral("UPDATE game_versions SET world_type = ? WHERE id = ?"),
                   {worldType, submission->versionId});
    }
    return success(Json{{"status", "game_ready"},
                        {"connectable", true},
                        {"requestId", toStd(requestId)},
                        {"serverId", kReviewServerId},
                        {"ip", "127.0.0.1"},
                        {"port", ctx_.gamePort},
                        {"online", 0},
                        {"slots", 1},
                        {"instance", 0}});
  }
  // Asks for a retry after the remaining wait, clamped to 250–2000 ms. For example, with a 3000 ms
  // delay the first answer says 2000, and a poll 2500 ms in says 500.
  return success(Json{{"status", "allocating"},
                      {"connectable", false},
                      {"requestId", toStd(requestId)},
                      {"serverId", kReviewServerId},
                      {"retryAfterMs", std::clamp<qint64>(*it - now, kMinRetryAfterMs, kMaxRetryAfterMs)}});
}

// Writes the decision and the version status together. Approval sets status 2 "ACCEPTED" and a
// decline sets status 3 "REJECTED". The trimmed comment and the moderator are stored with the
// decision.
Response ModerationService::decide(const Request& request, bool approve) {
  const auto body = request.jsonObject();
  if (!body) return refusal("BAD_REQUEST", "The request body is not a JSON object.");
  const auto account = ctx_.accounts.authenticate(jsonText(*body, "userId"), jsonText(*body, "accessToken"));
  if (!account) return Response::json(Json{{"type", "error"}, {"code", "UNAUTHORIZED"}, {"error", 0}});
  if (!isModerator(&*account)) return refusal("MODERATION_ACCESS_DENIED", "Only moderators decide on reviews.");
  const auto submission = pendingSubmission(jsonText(*body, "gameId"), jsonText(*body, "versionId"));
  if (!submission) return refusal("REVIEW_NOT_FOUND", "This version is not awaiting review.");
  const QString comment = jsonText(*body, "comment").trimmed();
  // The transaction keeps the submission's decision and the version's status from disagreeing if
  // one update fails.
  ctx_.db.transaction([&] {
    ctx_.db.exec(QStringLiteral("UPDATE moderation_submissions SET decision = ?, decided_by = ?, decided_ms = ?, comment = ?"
                                " WHERE version_id = ?"),
                 {approve ? QStringLiteral("approved") : QStringLiteral("declined"), account->id,
                  QDateTime::currentMSecsSinceEpoch(), comment, submission->versionId});
    // Both updates are keyed on the version id, so every submission row of that version receives
    // the decision.
    ctx_.db.exec(QStringLiteral("UPDATE game_versions SET status = ?, status_name = ? WHERE id = ?"),
                 {approve ? 2 : 3, approve ? QStringLiteral("ACCEPTED") : QStringLiteral("REJECTED"),
                  submission->versionId});
  });
  // The log line is written only after the transaction has run.
  logLine(QStringLiteral("review of ") + submission->versionId + (approve ? QStringLiteral(" approved") : QStringLiteral(" declined")) +
          QStringLiteral(" by ") + account->login);
  return success(Json{{"status", approve ? "approved" : "declined"}, {"versionId", toStd(submission->versionId)}});
}

}  // namespace tessora::sandbox
