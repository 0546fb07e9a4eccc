#pragma once

// A group's picture before it is uploaded: the file is read within the profile avatar's size limit,
// its header is checked before anything is decoded (at most 16,384 pixels a side and about 50
// megapixels), the largest centred square is cut out and sent as a 512 by 512 JPEG. The decoding
// runs off the UI thread.

#include "l10n/app_strings.h"

#include <QByteArray>
#include <QPointer>
#include <QSize>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tessora {
class MessengerController;
}

namespace tessora::ui {

inline constexpr int kGroupAvatarMaxSide = 16384;
inline constexpr qint64 kGroupAvatarMaxPixels = 50LL * 1000 * 1000;
inline constexpr QSize kGroupAvatarSize{512, 512};

// The JPEG to upload for the picture in `bytes`; empty when the picture is refused or unreadable.
QByteArray prepareGroupAvatar(const QByteArray& bytes);

// Reads and prepares the picture at `path` and uploads it as the avatar of group `dialogId`, while
// that group is still the open dialog. Returns the text to show when the picture itself is refused;
// a failed upload ends in the messenger's error like every group operation.
QCoro::Task<std::optional<QString>> uploadGroupAvatarFile(QPointer<MessengerController> messenger, qint64 dialogId,
                                                          QString path, AppStrings strings);

}  // namespace tessora::ui
