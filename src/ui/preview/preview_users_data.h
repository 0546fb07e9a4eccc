#pragma once

// What the stand-in users service of the screen pictures answers: a player with friends (some
// playing, some online), friend requests both ways, a profile with a description, settings,
// privacy and an invitation link.

#include <QByteArray>

#include <optional>

namespace tessora::ui {

// The JSON answer for a users service path (without the base path, e.g. "/friends"); none for
// paths it does not know.
std::optional<QByteArray> previewUsersAnswer(const QByteArray& path);

}  // namespace tessora::ui
