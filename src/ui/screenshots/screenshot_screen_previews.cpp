/*
 * Renders the screenshot screens for the screen renderer from generated data. `writeShots` fills a
 * temporary folder with seven pictures, six with side files and all with fixed modification times;
 * a signed-in preview account's gallery lists that folder, and `ScreenPictures` renders each named
 * screen, calling `settle` to let events run and decodes finish. The failed gallery uses its own
 * controller, whose source lists once and then throws. The viewer picture dims the gallery's shot
 * and draws a grab of the viewer centred over it. Any exception, or any picture that was not
 * written, makes the whole call return false.
 */
#include "ui/screenshots/screenshot_screen_previews.h"

#include "services/desktop/screenshot_gallery_service.h"
#include "state/catalog_controller.h"
#include "state/screenshot_gallery_controller.h"
#include "state/settings_controller.h"
#include "state/user_session.h"
#include "ui/catalog/game_detail_page.h"
#include "ui/home/home_shell.h"
#include "ui/preview/screen_pictures.h"
#include "ui/screenshots/screenshot_gallery_page.h"
#include "ui/screenshots/screenshot_image_loader.h"
#include "ui/screenshots/screenshot_viewer_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace tessora::ui {

namespace {

// One file to write: `hue` colours its generated picture, and `minutesAgo` sets its modification
// time back from the fixed time in `writeShots`.
struct PreviewShot {
  QString name;
  const char* sideFile;  // null: none
  int hue;
  int minutesAgo;
};

// Side-file contents. `kSkyDev` has the same game id as `kSky` with another version, so one game's
// cards carry two version labels; `kRace` has a title but no game id.
const char kSky[] = R"({"schemaVersion":1,"gameId":"g-sky","gameTitle":"Sky Islands","gameVersionId":"v-24","gameVersionLabel":"2.4"})";
const char kSkyDev[] = R"({"schemaVersion":1,"gameId":"g-sky","gameTitle":"Sky Islands","gameVersionId":"v-25","gameVersionLabel":"2.5-dev"})";
const char kRace[] = R"({"schemaVersion":1,"gameTitle":"Kart Race"})";

// A generated game picture of the demo game's size: a sky, a sun and floating islands.
QImage previewPicture(int hue, int seed) {
  // The sun moves 90 pixels left per seed: at x 1040 for seed 0 and at x 500 for seed 6.
  QImage image(1280, 720, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 720);
  sky.setColorAt(0, QColor::fromHsv(hue, 120, 250));
  sky.setColorAt(1, QColor::fromHsv((hue + 30) % 360, 60, 255));
  painter.fillRect(image.rect(), sky);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 244, 200, 220));
  painter.drawEllipse(QPointF(1040 - seed * 90, 150), 70, 70);
  for (int i = 0; i < 4; ++i) {
    // `%` binds tighter than `+`, so only `seed * 37` wraps: seed 4 gives 148 % 120 = 28, and
    // island 0 sits at x 148.
    const qreal x = 120 + i * 300 + seed * 37 % 120;
    const qreal y = 420 + ((i + seed) % 3) * 60;
    painter.setBrush(QColor::fromHsv((hue + 150) % 360, 140, 120));
    painter.drawEllipse(QPointF(x, y + 40), 120, 50);
    painter.setBrush(QColor::fromHsv(110, 150, 170));
    painter.drawEllipse(QPointF(x, y), 130, 40);
  }
  return image;
}

void writeShots(const QString& folder) {
  const QList<PreviewShot> shots{
      {QStringLiteral("tessora-g-sky-2026-12-14_18.02.11.120.png"), kSky, 200, 30},
      {QStringLiteral("tessora-g-sky-2026-12-14_18.05.40.004.png"), kSky, 215, 25},
      {QStringLiteral("tessora-g-sky-2026-12-14_18.09.02.731.png"), kSkyDev, 190, 20},
      {QStringLiteral("tessora-g-sky-2026-12-14_18.15.27.300.png"), kSkyDev, 230, 10},
      {QStringLiteral("tessora-g-race-2026-12-13_21.40.55.018.png"), kRace, 20, 600},
      {QStringLiteral("tessora-g-race-2026-12-13_21.42.10.500.png"), kRace, 35, 590},
      {QStringLiteral("Screenshot 2026-12-01 10-00-00.png"), nullptr, 280, 5000},
  };
  // Fixed times, so the pictures come out the same on every run.
  const QDateTime now(QDate(2026, 12, 14), QTime(18, 30), Qt::LocalTime);
  // `seed` counts the files, so no two pictures come out alike.
  int seed = 0;
  for (const PreviewShot& shot : shots) {
    const QString path = folder + u'/' + shot.name;
    // A throw here ends `renderScreenshotScreens` with false.
    if (!previewPicture(shot.hue, seed++).save(path, "PNG")) throw std::runtime_error("cannot write a preview screenshot");
    if (shot.sideFile) {
      QFile side(path + QStringLiteral(".meta.json"));
      if (!side.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write a side file");
      side.write(shot.sideFile);
    }
    // The time is set after the picture is written, otherwise the write would replace it; if the
    // open fails, the file keeps its write time.
    QFile picture(path);
    if (picture.open(QIODevice::ReadWrite)) picture.setFileTime(now.addSecs(-60 * shot.minutesAgo), QFileDevice::FileModificationTime);
  }
}

// Lists the folder once, then fails: the gallery shows the "Failed" panel over what it had.
class FailingAfterFirstSource : public ScreenshotGalleryDataSource {
 public:
  explicit FailingAfterFirstSource(QString folder) : inner_(std::move(folder)) {}
  QCoro::Task<QList<GameScreenshot>> loadScreenshots() override {
    // The first call sees 0 and lists the folder; every later call throws.
    if (calls_++ > 0) {
      throw ScreenshotGalleryException(QStringLiteral("Cannot read the screenshots folder"),
                                       ScreenshotGalleryError::folderUnreadable);
    }
    co_return co_await inner_.loadScreenshots();
  }

 private:
  ScreenshotGalleryService inner_;
  int calls_ = 0;
};

// Lets posted events and layouts run and the pictures decode (for at most three seconds).
void settle() {
  // Each round flushes posted events, flushes deferred deletes (such as the loader's finished
  // watchers), then processes events for up to 20 ms.
  QElapsedTimer waited;
  waited.start();
  do {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  } while (ScreenshotImageLoader::shared().pendingLoads() > 0 && waited.elapsed() < 3000);
  // Three more rounds after the queue empties, so the last `finished` signals can repaint before
  // the grab.
  for (int round = 0; round < 3; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// No URL or folder dialog is opened, and the memory plan is fixed instead of being read from the
// machine.
HomeEnvironment previewEnvironment() {
  HomeEnvironment environment;
  environment.openUrl = [](const QUrl&) { return true; };
  environment.chooseFolder = [](QWidget*, const QString&, const QString&) { return QString(); };
  environment.memoryPlan = []() -> QCoro::Task<SystemMemoryPlan> { co_return SystemMemoryPlan::forTotalMemory(16384); };
  environment.followApplicationState = false;
  return environment;
}

}  // namespace

// These names must match the names passed to `pictures.picture` below.
QStringList screenshotPreviewScreens() {
  return {QStringLiteral("screenshots"), QStringLiteral("screenshots_game"), QStringLiteral("screenshots_failed"),
          QStringLiteral("screenshot_viewer"), QStringLiteral("game_screenshots")};
}

bool renderScreenshotScreens(const QString& directory, const QString& language, PlatformBootstrap& platform,
                             SessionOptions options) {
  try {
    // The folder, and the pictures in it, are removed when this scope ends, after every screen has
    // been rendered.
    QTemporaryDir folder;
    if (!folder.isValid()) throw std::runtime_error("no folder for the preview screenshots");
    writeShots(folder.path());
    options.screenshotSource = std::make_shared<ScreenshotGalleryService>(folder.path());
    std::unique_ptr<Account> account = signedInPreviewAccount(platform, options, language);
    ScreenshotGalleryController& gallery = *account->screenshots();
    // The listing has to finish before any screen is built, or the pages would show an empty
    // gallery.
    runToEnd(gallery.refresh());
    if (!gallery.hasScreenshots()) throw std::runtime_error("the preview screenshots were not listed");
    Account& s = *account;
    ScreenPictures pictures(directory, language, settle);

    // The layout flag is ignored; the shell is built the same way for both the wide and the narrow
    // picture.
    const auto shell = [&s](bool) { return static_cast<QWidget*>(new HomeShell(s, {}, previewEnvironment())); };
    const auto asShell = [](QWidget* screen) { return static_cast<HomeShell*>(screen); };
    pictures.picture(QStringLiteral("screenshots"), false, shell,
                     [asShell](QWidget* screen) { asShell(screen)->openSection(HomeSection::screenshots); });
    pictures.picture(QStringLiteral("screenshots_game"), false, shell, [asShell](QWidget* screen) {
      asShell(screen)->openGameScreenshots(QStringLiteral("g-sky"), QStringLiteral("Sky Islands"));
    });

    // Refreshed twice: the first refresh lists the folder and the second throws, so the page shows
    // the failure over the screenshots it already has.
    ScreenshotGalleryController failing(std::make_shared<FailingAfterFirstSource>(folder.path()));
    runToEnd(failing.refresh());
    runToEnd(failing.refresh());
    pictures.picture(QStringLiteral("screenshots_failed"), false, [&failing, &s](bool) {
      return static_cast<QWidget*>(new ScreenshotGalleryPage(failing, s.settings(), [](const QUrl&) { return true; }));
    });

    const auto galleryPage = [&gallery, &s](bool) {
      return static_cast<QWidget*>(new ScreenshotGalleryPage(gallery, s.settings(), [](const QUrl&) { return true; }));
    };
    // The page is shot first; this hook then opens the viewer on the second screenshot (index 1)
    // of the first shown group, and returns without drawing if there is none.
    pictures.picture(QStringLiteral("screenshot_viewer"), false, galleryPage, {},
                     [](QPixmap& shot, QWidget* page, const PreviewLayout& layout) {
                       auto* gallery = static_cast<ScreenshotGalleryPage*>(page);
                       const QStringList keys = gallery->shownGroupKeys();
                       if (keys.isEmpty()) return;
                       gallery->openViewer(keys.first(), 1);
                       ScreenshotViewerDialog* viewer = gallery->viewer();
                       if (!viewer) return;
                       // The viewer renders off screen and is sized to the layout less the inset.
                       viewer->setAttribute(Qt::WA_DontShowOnScreen);
                       viewer->resize(layout.size - QSize(ScreenshotViewerDialog::kScreenInset,
                                                          ScreenshotViewerDialog::kScreenInset));
                       viewer->show();
                       settle();
                       QPainter painter(&shot);
                       // Logical size: a 2880 × 1620 pixmap at ratio 2 gives 1440 × 810.
                       painter.fillRect(QRect(QPoint(), shot.size() / shot.devicePixelRatio()), QColor(0, 0, 0, 110));
                       const QPixmap box = viewer->grab();
                       const QSize boxSize = box.size() / box.devicePixelRatio();
                       // Centred: in a 1440-wide layout, a 1400-wide box goes at x 20.
                       painter.drawPixmap((layout.size.width() - boxSize.width()) / 2,
                                          (layout.size.height() - boxSize.height()) / 2, box);
                       viewer->close();
                     });

    CatalogController& catalog = s.session()->catalog();
    const std::optional<LauncherGame> sky = catalog.gameWithId(QStringLiteral("g-sky"));
    if (!sky) throw std::runtime_error("the preview catalogue has no Sky Islands");
    // The game is captured by value, so each build gets its own copy for the page.
    pictures.picture(QStringLiteral("game_screenshots"), false, [&s, &gallery, game = *sky](bool wide) {
      GamePageActions actions{{}, [](const QUrl&) { return true; }, nullptr};
      actions.screenshots = &gallery;
      auto* page = new GameDetailPage(s.session()->catalog(), s.session()->launch(), s.settings(), game, actions);
      page->setWideLayout(wide);
      return static_cast<QWidget*>(page);
    });

    // The account is disposed and released before the last `settle`, so its pending deletes and
    // loads finish while the application still runs.
    account->dispose();
    account.reset();
    settle();
    return !pictures.failed();
  } catch (const std::exception& e) {
    // Any exception is reported on stderr and turns into false.
    std::fprintf(stderr, "Screenshot screens failed: %s\n", e.what());
    return false;
  }
}

}  // namespace tessora::ui
