/*
 * Answers the users service paths with fixed JSON text. One presence map and one friends block are
 * spliced into the answers that need them, and each known path has a ready answer. Exact paths are
 * checked first; any other path under "/friends/" or "/settings/" gets a plain success, and
 * anything else gets no answer.
 */
#include "ui/preview/preview_users_data.h"

namespace tessora::ui {

namespace {

// Presence for five of the friends; 1002 and 1018 have no entry.
const char* const kPresence =
    "\"presence\":{\"1010\":{\"state\":\"PLAYING\",\"gameId\":\"survival\",\"mapName\":\"Lighthouse Bay\"},"
    "\"1013\":{\"state\":\"PLAYING\",\"gameId\":\"pixel-plaza\"},\"1011\":{\"state\":\"ONLINE\"},"
    "\"1014\":{\"state\":\"ONLINE\"},\"1012\":{\"state\":\"OFFLINE\"}}";

// Six friends, two incoming requests with request ids 1 and 2, and one outgoing request with id 3.
// The profile's friend map lists the same six ids.
const char* const kFriends =
    "\"list\":{"
    "\"1002\":{\"profile\":{\"login\":\"creator\",\"realName\":\"Cora Creator\"}},"
    "\"1010\":{\"profile\":{\"login\":\"lumen_fox\",\"realName\":\"Lena Fox\"}},"
    "\"1011\":{\"profile\":{\"login\":\"ridge_runner\"}},"
    "\"1012\":{\"profile\":{\"login\":\"nova_kit\",\"realName\":\"Nova Kit\"}},"
    "\"1013\":{\"profile\":{\"login\":\"pixel_sage\",\"realName\":\"Pia Sage\"}},"
    "\"1018\":{\"profile\":{\"login\":\"granite_max\",\"realName\":\"Max Granite\"}}},"
    "\"requestsToMe\":{"
    "\"1014\":{\"profile\":{\"login\":\"ember_jay\",\"realName\":\"Jay Ember\"},\"requestId\":1},"
    "\"1015\":{\"profile\":{\"login\":\"quartz_ivy\",\"realName\":\"Ivy Quartz\"},\"requestId\":2}},"
    "\"requestsFromMe\":{\"1016\":{\"profile\":{\"login\":\"mossy_owl\"},\"requestId\":3}}";

}  // namespace

std::optional<QByteArray> previewUsersAnswer(const QByteArray& path) {
  // The answer object is assembled by joining the two fragments with a comma inside braces.
  if (path == "/friends") return QByteArray("{\"type\":\"success\",") + kPresence + "," + kFriends + "}";
  if (path == "/presence/friends") {
    // "\"presence\":" is 11 characters, so mid(11) drops the key and leaves the bare presence
    // object as "items".
    return QByteArray("{\"type\":\"success\",\"items\":") + (QByteArray(kPresence).mid(11)) + "}";
  }
  if (path == "/friends/search") {
    // The search finds one stranger and one existing friend, so both relationship states appear.
    return QByteArray("{\"type\":\"success\",\"items\":{\"1017\":{\"profile\":{\"login\":\"tidal_rin\",\"realName\":\"Rin Tidal\"},"
                      "\"relationship\":{\"state\":\"none\"}},\"1010\":{\"profile\":{\"login\":\"lumen_fox\",\"realName\":"
                      "\"Lena Fox\"},\"relationship\":{\"state\":\"friends\"}}}}");
  }
  if (path == "/profile") {
    return QByteArray("{\"userId\":\"42\",\"login\":\"neo\",\"realName\":\"Neo Anderson\",\"status\":\"Survival first, "
                      "questions later.\",\"friends\":{\"1002\":{\"login\":\"creator\"},\"1010\":{\"login\":\"lumen_fox\"},"
                      "\"1011\":{\"login\":\"ridge_runner\"},\"1012\":{\"login\":\"nova_kit\"},\"1013\":{\"login\":\"pixel_sage\"},"
                      "\"1018\":{\"login\":\"granite_max\"}},\"auth\":{\"isMyAccount\":true}}");
  }
  if (path == "/settings/info") {
    return QByteArray("{\"type\":\"success\",\"login\":\"neo\",\"realName\":\"Neo Anderson\",\"status\":\"Survival first, "
                      "questions later.\",\"gender\":1,\"birthDay\":13,\"birthMonth\":9,\"birthYear\":1999}");
  }
  if (path == "/settings/privacy") {
    return QByteArray("{\"type\":\"success\",\"privateProfile\":false,\"messages\":\"friends\",\"gameInvites\":\"everyone\","
                      "\"groupInvites\":\"friends\",\"friendRequests\":\"everyone\",\"presence\":\"everyone\"}");
  }
  if (path == "/friends/invite/create") {
    return QByteArray("{\"type\":\"success\",\"token\":\"preview-invite\",\"url\":\"https://tessora.example/friends/add"
                      "?invite=preview-invite\"}");
  }
  if (path == "/friends/invite/preview") {
    return QByteArray("{\"type\":\"success\",\"profile\":{\"userId\":\"1019\",\"login\":\"sky_weaver\",\"realName\":\"Skye Weaver\"}}");
  }
  // Reached only after the exact paths above, which these prefixes would also match.
  if (path.startsWith("/friends/") || path.startsWith("/settings/")) return QByteArray("{\"type\":\"success\"}");
  return std::nullopt;
}

}  // namespace tessora::ui
