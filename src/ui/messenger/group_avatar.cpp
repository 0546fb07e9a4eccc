#include "ui/messenger/group_avatar.h"

#include "state/messenger_controller.h"
#include "ui/profile/profile_images.h"

#include <QDir>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace tessora::ui {

QByteArray prepareGroupAvatar(const QByteArray& bytes) {
  const QImage picture = decodeBoundedPicture(bytes, kGroupAvatarMaxSide, kGroupAvatarMaxPixels);
  if (picture.isNull()) return {};
  const QRect square = largestCrop(QSizeF(picture.size()), 1.0).toRect();
  return resizeAndEncodeJpeg(picture.copy(square), kGroupAvatarSize);
}

QCoro::Task<std::optional<QString>> uploadGroupAvatarFile(QPointer<MessengerController> messenger, qint64 dialogId,
                                                          QString path, AppStrings strings) {
  const PickOutcome picked = readPictureFile(path, cropTargetConfig(ProfileImageTarget::avatar), strings);
  if (!picked.picture) co_return picked.error;
  const QByteArray bytes = picked.picture->bytes;
  // Named, not a temporary inside the co_await: g++ 12 destroys such a lambda twice.
  const auto prepare = [bytes] { return prepareGroupAvatar(bytes); };
  QFuture<QByteArray> preparing = QtConcurrent::run(prepare);
  const QByteArray jpeg = co_await preparing;
  if (jpeg.isEmpty()) co_return strings.cropInvalidImage();
  // The user may have left the group meanwhile: the picture goes only to the group it was picked for.
  if (!messenger || messenger->activeDialogId() != dialogId) co_return std::nullopt;
  // Created owner-only; removed once the upload has ended.
  QTemporaryFile file(QDir::tempPath() + QStringLiteral("/tessora-group-avatar-XXXXXX.jpg"));
  if (!file.open() || file.write(jpeg) != jpeg.size() || !file.flush()) co_return strings.cropInvalidImage();
  file.close();
  co_await messenger->uploadActiveGroupAvatar(file.fileName());
  co_return std::nullopt;
}

}  // namespace tessora::ui
