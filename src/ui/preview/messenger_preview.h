#pragma once

// A messenger with a life of its own for the screen renderer: four dialogs (a friend, a group with a
// pinned message, the official support dialog, a quiet acquaintance) and the group's history with a
// reply, an edit, a deletion and a game invitation, as the messenger service would answer them.

#include "ui/preview/preview_http_server.h"

namespace tessora::ui {

inline constexpr qint64 kPreviewGroupDialogId = 12;

// The answer of the messenger service under "/messenger/..."; 404 for anything else.
PreviewHttpServer::Answer messengerPreviewAnswer(const PreviewHttpServer::Request& request);

}  // namespace tessora::ui
