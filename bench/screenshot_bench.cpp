// The screenshot gallery over a folder of generated screenshots (1280 x 720 PNGs, the demo game's
// size, each with its side file), offscreen at 1440 x 810: how long the user-interface thread is
// ever held up while the gallery opens, lists the folder and is scrolled from top to bottom, and how
// long after opening the first thumbnails are on screen.
//
// A 2 ms heartbeat timer on the user-interface thread measures the stalls: the longest gap between
// two beats is the longest time the thread did not get back to its event loop.
//
//   tessora_screenshot_bench [--count N] [--folder DIR] [--frames N] [--step PIXELS] [--cold] [--trace]
//
// --trace prints every gap of the heartbeat over 8 ms as it happens.
//
// The folder is generated when it does not hold N pictures yet, and kept for the next run. As in the
// launcher, the folder is listed once before the section is opened (the section is only offered once
// there are screenshots) and the launcher's fonts and symbols are loaded (its window is up); opening
// lists it again. With --cold the page opens on a gallery that has not listed anything yet.

#include "services/desktop/screenshot_gallery_service.h"
#include "state/screenshot_gallery_controller.h"
#include "state/settings_controller.h"
#include "support/session_harness.h"
#include "ui/catalog/catalog_widgets.h"
#include "ui/screenshots/screenshot_gallery_page.h"
#include "ui/screenshots/screenshot_grid_view.h"
#include "ui/screenshots/screenshot_image_loader.h"
#include "ui/theme/launcher_theme.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

using namespace tessora;

namespace {

QByteArray pngOf(int variant) {
  QImage image(1280, 720, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 0, 720);
  sky.setColorAt(0, QColor::fromHsv((variant * 23) % 360, 120, 250));
  sky.setColorAt(1, QColor::fromHsv((variant * 23 + 40) % 360, 60, 255));
  painter.fillRect(image.rect(), sky);
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 40; ++i) {
    painter.setBrush(QColor::fromHsv((variant * 31 + i * 17) % 360, 150, 150 + i % 100));
    painter.drawEllipse(QPointF((i * 97 + variant * 13) % 1280, 300 + (i * 53) % 400), 40 + i % 30, 20 + i % 15);
  }
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// N pictures of 24 kinds, spread over 12 games (and some without a side file).
void generate(const QString& folder, int count) {
  QDir().mkpath(folder);
  std::vector<QByteArray> variants;
  for (int i = 0; i < 24; ++i) variants.push_back(pngOf(i));
  const QDateTime start(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
  for (int i = 0; i < count; ++i) {
    const int game = i % 13;
    const QString name = QStringLiteral("tessora-g%1-%2.png").arg(game).arg(i, 5, 10, QLatin1Char('0'));
    QFile picture(folder + u'/' + name);
    if (!picture.open(QIODevice::WriteOnly)) continue;
    picture.write(variants[i % variants.size()]);
    picture.setFileTime(start.addSecs(i * 97), QFileDevice::FileModificationTime);
    picture.close();
    if (game == 12) continue;  // no side file: the unknown group
    QFile side(folder + u'/' + name + QStringLiteral(".meta.json"));
    if (side.open(QIODevice::WriteOnly)) {
      side.write(QStringLiteral("{\"schemaVersion\":1,\"gameId\":\"g%1\",\"gameTitle\":\"Generated world %1\","
                                "\"gameVersionId\":\"v1\",\"gameVersionLabel\":\"1.%2\"}\n")
                     .arg(game)
                     .arg(i % 5)
                     .toUtf8());
    }
  }
}

int pictureCount(const QString& folder) {
  return int(QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files).size());
}

double threadProcessorMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Ticks every 2 ms; a late tick is a stall. Besides the wall-clock gap it keeps the UI thread's processor time
// between two ticks, which a loaded machine does not inflate (the gap then also holds time spent waiting for a core).
struct Heartbeat {
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;
  double lastProcessor = 0;
  double longestProcessor = 0;
  bool trace = false;
  QTimer timer;

  Heartbeat() {
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(2);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      const qint64 now = clock.nsecsElapsed();
      const double processor = threadProcessorMs();
      longest = std::max(longest, now - last);
      longestProcessor = std::max(longestProcessor, processor - lastProcessor);
      if (trace && now - last > 8'000'000)
        std::printf("  gap of %.1f ms (processor %.1f ms) ending %.1f ms after the start\n", (now - last) / 1e6,
                    processor - lastProcessor, now / 1e6);
      last = now;
      lastProcessor = processor;
    });
  }
  void start() {
    clock.start();
    last = 0;
    longest = 0;
    lastProcessor = threadProcessorMs();
    longestProcessor = 0;
    timer.start();
  }
  double longestMs() const { return longest / 1e6; }
  double longestProcessorMs() const { return longestProcessor; }
};

int argument(const QStringList& args, const QString& name, int fallback) {
  const int at = int(args.indexOf(name));
  return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int count = argument(args, QStringLiteral("--count"), 5000);
  const int frames = argument(args, QStringLiteral("--frames"), 600);
  const int step = argument(args, QStringLiteral("--step"), 0);
  const int folderAt = int(args.indexOf(QStringLiteral("--folder")));
  const QString folder = folderAt >= 0 && folderAt + 1 < args.size()
                             ? args.at(folderAt + 1)
                             : QDir::tempPath() + QStringLiteral("/tessora-screenshot-bench-%1").arg(count);
  if (pictureCount(folder) != count) {
    QDir(folder).removeRecursively();
    QElapsedTimer made;
    made.start();
    generate(folder, count);
    std::printf("generated %d screenshots in %s (%.1f s)\n", count, qPrintable(folder), made.elapsed() / 1000.0);
  }
  ui::LauncherTheme::setAnimationsEnabled(false);
  test::SessionHarness harness;  // a data root and the settings (language) in a throw-away home

  ScreenshotGalleryController gallery(std::make_shared<ScreenshotGalleryService>(folder));
  ui::ScreenshotImageLoader& loader = ui::ScreenshotImageLoader::shared();
  if (!args.contains(QStringLiteral("--cold"))) {
    // What the launcher has done before the section can be opened: it has shown a scrolling page with
    // section headings (the catalogue), so the page fonts and the refresh glyph are loaded.
    {
      QWidget shown;
      const ui::ScrollingPageFrame frame = ui::buildScrollingPageFrame(&shown, QStringLiteral("warm_up"));
      frame.title->setText(QStringLiteral("Screenshots 2026"));
      frame.subtitle->setText(QStringLiteral("Screenshots 2026"));
      frame.column->addWidget(ui::makeSectionTitle(QStringLiteral("Screenshots 2026"), QStringLiteral("warm_up_title"), frame.content));
      frame.column->addWidget(ui::makeMutedLabel(QStringLiteral("2026"), ui::TextSize::body, frame.content));
      frame.scroll->setWidget(frame.content);
      shown.resize(800, 600);
      shown.grab();
    }
    harness.settings().strings();  // the string tables of the language
    QImage scratch(64, 64, QImage::Format_ARGB32_Premultiplied);
    QPainter fonts(&scratch);
    for (const QFont& font : {ui::LauncherTheme::font(ui::TextSize::body), ui::LauncherTheme::font(ui::TextSize::body, QFont::DemiBold),
                              ui::LauncherTheme::font(ui::TextSize::caption), ui::LauncherTheme::font(ui::TextSize::title, QFont::Bold)}) {
      fonts.setFont(font);
      fonts.drawText(0, 32, QStringLiteral("Screenshots 2026"));
    }
    fonts.end();
    QElapsedTimer listing;
    listing.start();
    gallery.refreshInBackground();
    while (gallery.isLoading() || gallery.screenshots().isEmpty()) {
      if (listing.elapsed() > 60000) break;
      app.processEvents(QEventLoop::AllEvents, 5);
    }
    std::printf("folder listed before opening:   %7.1f ms (worker thread)\n", listing.nsecsElapsed() / 1e6);
  }
  Heartbeat beat;
  beat.trace = args.contains(QStringLiteral("--trace"));
  beat.start();
  QElapsedTimer opened;
  opened.start();

  // Opening the section: the page is made and shown, and the folder is listed again.
  ui::ScreenshotGalleryPage page(gallery, harness.settings(), [](const QUrl&) { return true; });
  page.resize(1440 - 276, 810);
  page.show();
  gallery.refreshInBackground();
  const double madeMs = opened.nsecsElapsed() / 1e6;

  double listedMs = -1;
  double firstThumbnailMs = -1;
  double screenFullMs = -1;
  QObject::connect(&gallery, &ScreenshotGalleryController::loadingChanged, [&] {
    if (!gallery.isLoading() && listedMs < 0) listedMs = opened.nsecsElapsed() / 1e6;
  });
  // A thumbnail is on screen once it is decoded and the grid has painted it.
  const auto visibleReady = [&page](bool all) {
    for (const QString& key : page.shownGroupKeys()) {
      ui::ScreenshotGridView* grid = page.grid(key);
      const QRect visible = grid->visibleRegion().boundingRect();
      if (visible.isEmpty()) continue;
      for (int i = 0; i < grid->screenshots().size(); ++i) {
        const QRect card = grid->cardRect(i);
        if (card.top() > visible.bottom()) break;
        if (!card.intersects(visible)) continue;
        const int width = ui::ScreenshotImageLoader::decodeWidthFor(grid->pictureRect(card).width(), 1.0,
                                                                    ui::ScreenshotGridView::kMaxDecodeWidth);
        const bool ready = ui::ScreenshotImageLoader::shared().request(grid->screenshots().at(i), width).state ==
                           ui::ScreenshotImageLoader::State::ready;
        if (ready && !all) return true;
        if (!ready && all) return false;
      }
    }
    return all;
  };
  QObject::connect(&loader, &ui::ScreenshotImageLoader::finished, [&] {
    QTimer::singleShot(0, [&] {
      if (gallery.groups().isEmpty()) return;
      if (firstThumbnailMs < 0 && visibleReady(false)) firstThumbnailMs = opened.nsecsElapsed() / 1e6;
      if (screenFullMs < 0 && visibleReady(true)) screenFullMs = opened.nsecsElapsed() / 1e6;
    });
  });
  QElapsedTimer waiting;
  waiting.start();
  while ((screenFullMs < 0) && waiting.elapsed() < 20000) app.processEvents(QEventLoop::AllEvents, 5);
  const double openStallMs = beat.longestMs();
  const double openWorkMs = beat.longestProcessorMs();

  // Scrolling: one step per 16 ms frame, top to bottom of the page.
  auto* scroll = page.findChild<QScrollArea*>();
  QScrollBar* bar = scroll->verticalScrollBar();
  const int pixelsPerFrame = step > 0 ? step : std::max(120, bar->maximum() / std::max(1, frames));
  std::vector<double> frameMs;
  beat.start();
  QElapsedTimer scrolling;
  scrolling.start();
  for (int frame = 0; frame < frames && bar->value() < bar->maximum(); ++frame) {
    QElapsedTimer one;
    one.start();
    bar->setValue(bar->value() + pixelsPerFrame);
    scroll->viewport()->repaint();
    frameMs.push_back(one.nsecsElapsed() / 1e6);
    // The rest of the frame goes to the event loop (decodes arriving, the heartbeat).
    while (one.elapsed() < 16) app.processEvents(QEventLoop::AllEvents, 1);
  }
  const double scrollStallMs = beat.longestMs();
  const double scrollWorkMs = beat.longestProcessorMs();
  std::sort(frameMs.begin(), frameMs.end());
  const auto percentile = [&frameMs](double p) {
    return frameMs.empty() ? 0.0 : frameMs[std::min(frameMs.size() - 1, size_t(p * (frameMs.size() - 1)))];
  };

  std::printf("screenshots: %d in %d groups (folder %s)\n", int(gallery.screenshots().size()),
              int(gallery.groups().size()), qPrintable(folder));
  std::printf("page made and shown:            %7.1f ms\n", madeMs);
  std::printf("folder listed again (worker):   %7.1f ms after opening\n", listedMs);
  std::printf("first thumbnail on screen:      %7.1f ms after opening\n", firstThumbnailMs);
  std::printf("every visible thumbnail:        %7.1f ms after opening\n", screenFullMs);
  std::printf("longest UI stall while opening: %7.1f ms (UI-thread processor time %.1f ms)\n", openStallMs, openWorkMs);
  std::printf("scrolling: %d frames of %d px (%.1f s): frame paint median %.2f ms, p99 %.2f ms, max %.2f ms\n",
              int(frameMs.size()), pixelsPerFrame, scrolling.elapsed() / 1000.0, percentile(0.5), percentile(0.99),
              frameMs.empty() ? 0.0 : frameMs.back());
  std::printf("longest UI stall while scrolling: %.1f ms (UI-thread processor time %.1f ms)\n", scrollStallMs, scrollWorkMs);
  const bool ok = openStallMs <= 16 && scrollStallMs <= 16 && firstThumbnailMs >= 0 && firstThumbnailMs <= 300;
  std::printf("%s\n", ok ? "within the targets (no stall over 16 ms, first thumbnails within 300 ms)"
                         : "OUTSIDE the targets");
  return ok ? 0 : 2;
}
