#pragma once

// The player's own screenshots: one record per picture in the launcher's screenshots folder, the
// groups the gallery shows them in (one per game), and the pure rules that order and group them.
// Records are immutable values; the game fields come from the picture's side file and are absent,
// never empty, when it says nothing.

#include <QDateTime>
#include <QTimeZone>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tessora {

class GameScreenshot {
 public:
  struct Fields {
    QString path;      // the file's full path
    QString fileName;  // the part of the path after the last "/"
    QDateTime modifiedAt;
    qint64 sizeBytes = 0;
    int width = 0;  // pixels, from the PNG header
    int height = 0;
    std::optional<QString> gameId;
    std::optional<QString> gameTitle;
    std::optional<QString> gameVersionId;
    std::optional<QString> gameVersionLabel;

    bool operator==(const Fields&) const = default;
  };

  explicit GameScreenshot(Fields fields) : f_(std::move(fields)) {}

  const QString& path() const { return f_.path; }
  const QString& fileName() const { return f_.fileName; }
  const QDateTime& modifiedAt() const { return f_.modifiedAt; }
  qint64 sizeBytes() const { return f_.sizeBytes; }
  int width() const { return f_.width; }
  int height() const { return f_.height; }
  const std::optional<QString>& gameId() const { return f_.gameId; }
  const std::optional<QString>& gameTitle() const { return f_.gameTitle; }
  const std::optional<QString>& gameVersionId() const { return f_.gameVersionId; }
  const std::optional<QString>& gameVersionLabel() const { return f_.gameVersionLabel; }
  const Fields& fields() const { return f_; }

  bool operator==(const GameScreenshot&) const = default;

 private:
  Fields f_;
};

size_t qHash(const GameScreenshot& screenshot, size_t seed = 0) noexcept;

// The screenshots of one game, newest first. The key is "id:" + the lower-cased game id, else
// "title:" + the lower-cased title, else "unknown".
class ScreenshotGameGroup {
 public:
  static constexpr char kUnknownKey[] = "unknown";

  ScreenshotGameGroup(QString key, std::optional<QString> gameId, std::optional<QString> gameTitle,
                      QList<GameScreenshot> screenshots)
      : key_(std::move(key)),
        gameId_(std::move(gameId)),
        gameTitle_(std::move(gameTitle)),
        screenshots_(std::move(screenshots)) {}

  const QString& key() const { return key_; }
  const std::optional<QString>& gameId() const { return gameId_; }
  const std::optional<QString>& gameTitle() const { return gameTitle_; }
  const QList<GameScreenshot>& screenshots() const { return screenshots_; }
  bool isUnknown() const { return key_ == QLatin1String(kUnknownKey); }

  bool operator==(const ScreenshotGameGroup&) const = default;

 private:
  QString key_;
  std::optional<QString> gameId_;
  std::optional<QString> gameTitle_;
  QList<GameScreenshot> screenshots_;
};

// The trimmed text, or nothing when that is empty.
std::optional<QString> normalizedValue(const std::optional<QString>& value);

// Newest first within a game: later modification first; on a tie the file name, compared exactly.
bool compareNewestFirst(const GameScreenshot& a, const GameScreenshot& b);

// The folder's listing order: later modification first, then the file name ignoring case, then the
// file name exactly, then the path.
bool compareListingOrder(const GameScreenshot& a, const GameScreenshot& b);

// One group per game, in title order (the unknown group last). A screenshot with a title but no id
// joins the id's group when exactly one id is known for that title.
QList<ScreenshotGameGroup> buildGameGroups(const QList<GameScreenshot>& screenshots);

// The screenshots of a game asked for by id and/or title, newest first: by id when the screenshot
// has one, else by title. Nothing is asked for (both blank): none.
QList<GameScreenshot> screenshotsForGame(const QList<GameScreenshot>& screenshots,
                                         const std::optional<QString>& gameId,
                                         const std::optional<QString>& gameTitle);

// The first group of that game: matched by id, or for a group without id, by title. None when no
// group matches.
std::optional<ScreenshotGameGroup> groupForGame(const QList<ScreenshotGameGroup>& groups,
                                                const std::optional<QString>& gameId,
                                                const std::optional<QString>& gameTitle);

}  // namespace tessora
