#pragma once

// Screenshots for the gallery's widget tests: real small PNG files with the demo game's side files
// in a throw-away folder, and a data source whose listings wait until the test answers them.

#include "models/game_screenshot.h"
#include "services/desktop/screenshot_gallery_service.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QFile>
#include <QFuture>
#include <QImage>
#include <QPromise>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace tessora::test {

class ScreenshotFolder {
 public:
  ScreenshotFolder() {
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
  }

  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return dir_.path() + u'/' + name; }

  // A picture `minutes` after a fixed time, with a side file when a game id or title is given.
  QString add(const QString& name, int minutes, const QString& gameId = {}, const QString& gameTitle = {},
              const QString& versionLabel = {}) {
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((minutes * 37) % 360, 160, 220));
    const QString path = file(name);
    if (!image.save(path, "PNG")) throw std::runtime_error("cannot write a picture");
    if (!gameId.isEmpty() || !gameTitle.isEmpty()) {
      QString json = QStringLiteral("{\"schemaVersion\":1");
      if (!gameId.isEmpty()) json += QStringLiteral(",\"gameId\":\"%1\"").arg(gameId);
      if (!gameTitle.isEmpty()) json += QStringLiteral(",\"gameTitle\":\"%1\"").arg(gameTitle);
      if (!versionLabel.isEmpty()) json += QStringLiteral(",\"gameVersionLabel\":\"%1\"").arg(versionLabel);
      QFile side(path + QStringLiteral(".meta.json"));
      if (!side.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write a side file");
      side.write((json + u'}').toUtf8());
    }
    QFile picture(path);
    if (picture.open(QIODevice::ReadWrite)) {
      picture.setFileTime(QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC).addSecs(minutes * 60),
                          QFileDevice::FileModificationTime);
    }
    return path;
  }

  std::shared_ptr<ScreenshotGalleryService> service() const {
    return std::make_shared<ScreenshotGalleryService>(dir_.path());
  }

 private:
  QTemporaryDir dir_;
};

// Each listing waits until the test answers it.
class HeldScreenshotSource : public ScreenshotGalleryDataSource {
 public:
  QCoro::Task<QList<GameScreenshot>> loadScreenshots() override {
    auto promise = std::make_shared<QPromise<QList<GameScreenshot>>>();
    promise->start();
    pending.append(promise);
    QFuture<QList<GameScreenshot>> future = promise->future();
    co_return co_await future;
  }

  void answer(int index, QList<GameScreenshot> screenshots) {
    pending.at(index)->addResult(std::move(screenshots));
    pending.at(index)->finish();
  }
  void fail(int index) {
    pending.at(index)->setException(std::make_exception_ptr(ScreenshotGalleryException(
        QStringLiteral("Cannot read the screenshots folder"), ScreenshotGalleryError::folderUnreadable)));
    pending.at(index)->finish();
  }

  QList<std::shared_ptr<QPromise<QList<GameScreenshot>>>> pending;
};

}  // namespace tessora::test
