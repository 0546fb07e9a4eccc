#pragma once

// The player's screenshots as pictures on screen. Each is decoded on a worker thread at the width its
// box needs (never the full picture for a thumbnail) and kept in a memory cache bounded in bytes; a
// picture that cannot be read (deleted, replaced, broken) is remembered as failed until the file
// changes. Requests are served newest first, so scrolling quickly through thousands of screenshots
// decodes what is on screen now, not what was on screen a second ago.
//
// Widgets ask `request()` while painting: a cached picture comes back at once; otherwise the decode
// is queued (once per picture and width) and `finished()` tells when to paint again.

#include "models/game_screenshot.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

namespace tessora::ui {

struct ScreenshotImageLimits {
  qint64 cacheBytes = 192LL * 1024 * 1024;  // decoded pictures kept in memory
  int workers = 2;                          // decodes at the same time
  int queueLength = 96;                     // older waiting requests beyond this are dropped
};

class ScreenshotImageLoader : public QObject {
  Q_OBJECT

 public:
  enum class State { loading, ready, failed };
  struct Result {
    State state = State::failed;
    QImage image;  // set when ready
  };

  explicit ScreenshotImageLoader(ScreenshotImageLimits limits = {}, QObject* parent = nullptr);
  ~ScreenshotImageLoader() override;

  // The loader the screens share (made on first use, on the user-interface thread).
  static ScreenshotImageLoader& shared();

  // The decode width of a box `boxWidth` wide on a screen of that pixel ratio, at most `maxWidth`
  // pixels times the ratio; rounded up to a step so that neighbouring sizes share a decode.
  static int decodeWidthFor(qreal boxWidth, qreal devicePixelRatio, int maxWidth);

  // The picture at most `decodeWidth` pixels wide (0: its own width).
  Result request(const GameScreenshot& screenshot, int decodeWidth);

  // Reads and decodes one picture; a null image when it cannot be had. Safe on any thread.
  static QImage decode(const QString& path, int decodeWidth);

  int pendingLoads() const { return int(running_.size() + queue_.size()); }
  void clear();

 signals:
  // A decode of this picture ended, with a picture or without one.
  void finished(const QString& path);

 private:
  struct Job {
    QString key;
    QString path;
    int width = 0;
  };

  static QString keyOf(const GameScreenshot& screenshot, int width);
  void pump();
  void done(const Job& job, const QImage& image);

  ScreenshotImageLimits limits_;
  QThreadPool pool_;
  QCache<QString, QImage> images_;
  QSet<QString> failed_;
  QList<Job> queue_;           // newest first
  QHash<QString, Job> running_;  // by key
  QSet<QString> queued_;
};

}  // namespace tessora::ui
