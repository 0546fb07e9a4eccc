/*
 * Builds the messenger service's JSON answers from fixed fixture data. Timestamps are counted back
 * from the current clock, so relative times in the pictures come out the same on every run.
 * messengerPreviewAnswer reads dialogId from the request body and returns the four-dialog list for
 * the main messenger path. It adds the group history only when the group dialog is asked for; the
 * read path gets a bare success and any other path an empty answer.
 */
#include "ui/preview/messenger_preview.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

namespace tessora::ui {

namespace {

using Json = nlohmann::ordered_json;

constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

// A time ms milliseconds before now; a negative ms gives a time in the future.
qint64 ago(qint64 ms) { return QDateTime::currentMSecsSinceEpoch() - ms; }

Json person(const char* id, const char* login, const char* realName) {
  return Json{{"userId", id}, {"login", login}, {"realName", realName}};
}

// The id is sent as a string, while dialogId and the "mills" timestamp stay numbers.
Json message(int id, qint64 dialogId, const char* from, const char* login, const char* text, qint64 at) {
  return Json{{"id", std::to_string(id)}, {"dialogId", dialogId}, {"fromUserId", from}, {"fromLogin", login},
              {"text", text},           {"mills", at}};
}

// Eight messages, oldest first, from 29 hours ago (kDay + 5 * kHour) to 18 minutes ago.
Json groupMessages() {
  const qint64 g = kPreviewGroupDialogId;
  Json list = Json::array();
  list.push_back(message(101, g, "7", "cora", "Welcome to the club! Post your map ideas here.", ago(kDay + 5 * kHour)));
  list.push_back(message(102, g, "8", "max", "Reminder: new versions go through review before release.", ago(kDay + 4 * kHour)));
  // A deleted message keeps its place in the list, with empty text and the "deleted" flag.
  Json deleted = message(103, g, "8", "max", "", ago(kDay + 4 * kHour - 2 * kMinute));
  deleted["deleted"] = true;
  list.push_back(deleted);
  list.push_back(message(104, g, "42", "neo", "Could we have a parkour map with checkpoints?", ago(3 * kHour)));
  // The reply carries its target inline, as a "↩ @login: quoted text" line before the answer
  // itself.
  Json reply = message(105, g, "7", "cora",
                       "↩ @neo: Could we have a parkour map with checkpoints?\nWorking on it! A first version is in the "
                       "catalogue tomorrow.",
                       ago(2 * kHour));
  reply["edited"] = true;
  list.push_back(reply);
  list.push_back(message(106, g, "7", "cora", "The last jump is mean, you have been warned.", ago(2 * kHour - kMinute)));
  Json invite = message(107, g, "7", "cora", "cora приглашает вас в игру", ago(20 * kMinute));
  invite["messageType"] = "game_invite";
  // expiresAt is ago(-10 * kMinute), so the invitation always expires ten minutes after the moment
  // the pictures are drawn.
  invite["payload"] = Json{{"schemaVersion", 1},          {"inviteId", "preview-invite"}, {"gameId", "parkour"},
                           {"gameTitle", "Parkour Peaks"}, {"inviterLogin", "cora"},        {"expiresAt", ago(-10 * kMinute)}};
  list.push_back(invite);
  list.push_back(message(108, g, "42", "neo", "Joining in a minute!", ago(18 * kMinute)));
  return list;
}

Json dialogs() {
  Json list = Json::array();
  // Entries without a "type" are one-to-one chats described by "member".
  list.push_back(Json{{"id", 11},
                      {"member", person("7", "cora", "Cora Creator")},
                      {"lastMessage", "Want to try the sky islands together tonight?"},
                      {"lastMessageTime", ago(12 * kMinute)},
                      {"unread", 2}});
  // The pinned message repeats message 101 with the same text and time as in groupMessages.
  list.push_back(Json{{"id", kPreviewGroupDialogId},
                      {"type", "group"},
                      {"title", "Builders' club"},
                      {"description", "Maps, ideas and play tests"},
                      {"createdBy", "7"},
                      {"adminIds", Json::array({"8", "42"})},
                      {"members", Json::array({person("7", "cora", "Cora Creator"), person("8", "max", "Max Moderator"),
                                               person("42", "neo", "Neo"), person("9", "trin", "Trinity")})},
                      {"canManage", true},
                      {"lastMessage", "Joining in a minute!"},
                      {"lastMessageTime", ago(18 * kMinute)},
                      {"pinnedMessage", message(101, kPreviewGroupDialogId, "7", "cora",
                                                "Welcome to the club! Post your map ideas here.", ago(kDay + 5 * kHour))}});
  list.push_back(Json{{"id", 13},
                      {"type", "official"},
                      {"title", "Tessora"},
                      {"lastMessage", "Hello! This is Tessora support. Write to us whenever something does not work."},
                      {"lastMessageTime", ago(kDay + kHour)}});
  // An unread count of 150 gives this entry a three-digit counter.
  list.push_back(Json{{"id", 14},
                      {"member", person("8", "max", "Max Moderator")},
                      {"lastMessage", "Thanks, all good so far."},
                      {"lastMessageTime", ago(5 * kDay)},
                      {"unread", 150}});
  return list;
}

}  // namespace

PreviewHttpServer::Answer messengerPreviewAnswer(const PreviewHttpServer::Request& request) {
  // Parsing with exceptions off yields a discarded value for a malformed or empty body, so
  // dialogId falls back to 0 and no history is sent.
  const Json body = Json::parse(request.body.toStdString(), nullptr, false);
  const qint64 dialogId = body.is_object() ? body.value("dialogId", qint64(0)) : 0;
  if (request.path == "/messenger/messenger") {
    Json answer{{"type", "success"}, {"dialogs", dialogs()}, {"messages", Json::array()}, {"messagesHasMore", false}};
    // Only the group dialog has a history; messagesHasMore set to true marks that older messages
    // exist.
    if (dialogId == kPreviewGroupDialogId) {
      answer["messages"] = groupMessages();
      answer["messagesHasMore"] = true;
    }
    return {QByteArray::fromStdString(answer.dump())};
  }
  if (request.path == "/messenger/dialog/read") return {R"({"type":"success"})"};
  // PreviewHttpServer answers an empty body with 404.
  return {};
}

}  // namespace tessora::ui
