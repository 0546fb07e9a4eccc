/*
 * Serves the "/cdn" pictures and the category icons. handle splits the path into segments and
 * checks each against a narrow pattern. It then looks up the game or account and passes cached() a
 * painter that draws the picture only when no file exists yet. Uploaded pictures are only served,
 * never drawn. cached() writes through QSaveFile, so a file appears under its final name only once
 * it is complete. After that, later requests serve the stored file as it is.
 */
#include "services/media_service.h"

#include "services/games_service.h"
#include "services/media_painter.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace tessora::sandbox {

namespace {
// Accepts 1 to 64 letters, digits, underscores or hyphens. An id that passes cannot add path
// segments when it is joined into a media path.
bool plainName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
  return pattern.match(name).hasMatch();
}
}  // namespace

// Creates the parent folders on demand. paint() runs only on a cache miss, and its result is
// written whole before it is served. A write or commit failure answers 500 instead of a file.
Response MediaService::cached(const QString& relativePath, const std::function<QByteArray()>& paint,
                              const QByteArray& contentType) {
  const QString path = ctx_.paths.media + QLatin1Char('/') + relativePath;
  // Only existence is checked, so a file drawn earlier is kept even if the game's name or hue
  // changes later.
  if (!QFileInfo::exists(path)) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return Response::detail(500, QStringLiteral("Media folder not writable."));
    file.write(paint());
    if (!file.commit()) return Response::detail(500, QStringLiteral("Media folder not writable."));
  }
  return Response::file(path, contentType);
}

std::optional<Response> MediaService::handle(const Request& request) {
  if (!request.isGet()) return std::nullopt;
  const QStringList s = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // /games/<id>/icon.png | icon-thumb.png | screens/<n>.png | screens/<n>-thumb.png
  if (s.size() >= 3 && s[0] == QLatin1String("games") && plainName(s[1])) {
    // An unknown game answers nothing, the same as a malformed path.
    const auto game = GameDirectory(ctx_.db).game(s[1]);
    if (!game) return std::nullopt;
    const QString base = QStringLiteral("games/") + game->id + QLatin1Char('/');
    if (s.size() == 3 && s[2] == QLatin1String("icon.png")) {
      return cached(base + s[2], [&] { return paintGameIcon(game->name, game->hue, 512); });
    }
    if (s.size() == 3 && s[2] == QLatin1String("icon-thumb.png")) {
      return cached(base + s[2], [&] { return paintGameIcon(game->name, game->hue, 128); });
    }
    // Accepts a single digit from 1 to 9 with an optional "-thumb". So "screens/0.png" and
    // "screens/10.png" never match.
    static const QRegularExpression screen(QStringLiteral("^([1-9])(-thumb)?\\.png$"));
    const auto match = s.size() == 4 && s[2] == QLatin1String("screens") ? screen.match(s[3]) : QRegularExpressionMatch();
    // The index must also be within the game's screenshot count. For example,
    // "screens/3-thumb.png" with 5 screenshots passes as index 3, as a thumbnail.
    if (match.hasMatch() && match.captured(1).toInt() <= game->screenshotCount) {
      const int index = match.captured(1).toInt();
      // The optional group counts as a thumbnail only when it actually captured "-thumb".
      const bool thumb = match.hasCaptured(2) && !match.captured(2).isEmpty();
      // The lambdas capture `game`, `index` and `thumb` by reference. That is fine because
      // cached() calls them before handle returns.
      return cached(base + QStringLiteral("screens/") + s[3], [&] {
        return thumb ? paintGameScreenshot(game->name, game->hue, index, 320, 180)
                     : paintGameScreenshot(game->name, game->hue, index, 1280, 720);
      });
    }
    return std::nullopt;
  }
  // /uploads/<userId>/avatar-<ms>.jpg | header-<ms>.jpg: pictures the users uploaded
  static const QRegularExpression uploadedUser(QStringLiteral("^[0-9]{1,12}$"));
  // Uploaded files are found only under a numeric user folder and as avatar-/header-<digits>.jpg.
  // A missing file answers nothing rather than being drawn.
  static const QRegularExpression uploadedName(QStringLiteral("^(avatar|header)-[0-9]{1,16}\\.jpg$"));
  if (s.size() == 3 && s[0] == QLatin1String("uploads") && uploadedUser.match(s[1]).hasMatch() &&
      uploadedName.match(s[2]).hasMatch()) {
    const QString path = ctx_.paths.media + QStringLiteral("/uploads/") + s[1] + QLatin1Char('/') + s[2];
    if (!QFileInfo::exists(path)) return std::nullopt;
    return Response::file(path, "image/jpeg");
  }
  // /avatars/<userId>.png
  static const QRegularExpression avatar(QStringLiteral("^([0-9]{1,12})\\.png$"));
  // Only "/avatars/<1–12 digits>.png" matches. The account must exist before a 256-pixel avatar is
  // drawn from its login.
  const auto match = s.size() == 2 && s[0] == QLatin1String("avatars") ? avatar.match(s[1]) : QRegularExpressionMatch();
  if (match.hasMatch()) {
    const auto account = ctx_.accounts.byId(match.captured(1));
    if (!account) return std::nullopt;
    return cached(QStringLiteral("avatars/") + s[1], [&] { return paintAvatar(account->login, 256); });
  }
  return std::nullopt;
}

std::optional<Response> MediaService::categoryIcon(const QString& categoryId, bool avif) {
  // The same name check as game ids keeps the category id fit to be used as a file name.
  if (!plainName(categoryId)) return std::nullopt;
  const auto name = ctx_.db.scalar(QStringLiteral("SELECT name FROM categories WHERE id = ?"), {categoryId});
  if (!name) return std::nullopt;
  // The AVIF and PNG versions are cached as separate files. The AVIF one is painted as a PNG first
  // and then converted.
  if (avif) {
    return cached(QStringLiteral("categories/") + categoryId + QStringLiteral(".avif"),
                  [&] { return pngToAvif(paintCategoryIcon(name->toString(), 128)); }, "image/avif");
  }
  return cached(QStringLiteral("categories/") + categoryId + QStringLiteral(".png"),
                [&] { return paintCategoryIcon(name->toString(), 128); });
}

}  // namespace tessora::sandbox
