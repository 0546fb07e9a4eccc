/*
 * Renders every moderation preview picture against a local HTTP server that answers the games
 * service's moderation requests with fixed JSON and generated PNG pictures.
 * renderModerationScreens starts that server, points a signed-in preview account's games base URI
 * at it and loads the queue. It then asks PagePictures for each named screen, building a fresh
 * ModerationPage per picture, and uses openedReview to open and wait for a review where one is
 * needed. The last three pictures each switch the server's queue mode and refresh the queue before
 * rendering, so they must come after the pictures that need the three-review queue.
 */
#include "ui/moderation/moderation_screen_previews.h"

#include "services/platform_bootstrap.h"
#include "state/launch_controller.h"
#include "state/moderation_controller.h"
#include "state/settings_controller.h"
#include "state/user_session.h"
#include "ui/catalog/network_image_loader.h"
#include "ui/home/home_shell.h"
#include "ui/moderation/moderation_page.h"
#include "ui/moderation/moderation_review_widgets.h"
#include "ui/preview/preview_http_server.h"
#include "ui/preview/screen_pictures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace tessora::ui {

namespace {

// What the stand-in's queue answers.
enum class QueueMode { reviews, empty, failing, denied };

// A games service with a moderation desk: three reviews (an update with its changes, a new game, an
// update whose snapshot is lost), their full records, and a generated picture under /pictures/.
class PreviewModerationService {
 public:
  // The handler runs only when a request arrives, so answer reads whatever mode holds at that
  // moment.
  PreviewModerationService() : server_([this](const PreviewHttpServer::Request& request) { return answer(request); }) {}

  QUrl url(const QString& path) const { return server_.url(path); }
  // Public so the renderer can switch it between refreshes; only the pending-queue answer reads
  // it.
  QueueMode mode = QueueMode::reviews;

 private:
  // Every "@" in the JSON becomes the server's /pictures/ URL, so "@10.png" turns into a link this
  // same server serves; the fixed texts contain no other "@".
  QByteArray withPictures(QByteArray json) const {
    return json.replace("@", url(QStringLiteral("/pictures/")).toString().toUtf8());
  }

  // Three reviews with "total":3: the sandcastle entry gives its changes as an object of field
  // values rather than a list, and the cloud-harbor entry has no developer or description.
  QByteArray queue() const {
    return withPictures(R"({"type":"success","data":{"canModerate":true,"role":"Moderator","total":3,"reviews":[
      {"versionId":"v-mine-22","gameId":"deep-mine","versionName":"2.2.0","submittedAt":1765700000000,
       "description":"Crystal caverns, a second lift and a night shift for the crew.","reviewType":"update",
       "snapshotAvailable":true,"game":{"name":"Deep Mine Expedition","icon":{"originalUrl":"@0.png"}},
       "developer":{"id":"1000","login":"tessora","realName":"Tessora Studio"},
       "changeSummary":{"changes":[{"field":"smallDescription","before":"Dig deep.","after":"Dig deeper."},
                                   {"field":"screens","before":"2","after":"3"},{"field":"v2Bundle","before":"2","after":"4"}]}},
      {"versionId":"v-sand-03","gameId":"sandcastle","versionName":"0.3.0","submittedAt":1765600000000,
       "description":"First public build: tide pools, sand towers and a weekly contest.","reviewType":"new",
       "game":{"name":"Sandcastle","icon":{"originalUrl":"@1.png"}},"developer":{"id":"1002","login":"creator"},
       "changeSummary":{"changes":{"name":"Sandcastle","smallDescription":"Build sand towers.","categoryIds":"[\"7\",\"9\"]"}}},
      {"versionId":"v-harbor-13","gameId":"cloud-harbor","versionName":"1.3.0","submittedAt":1765500000000,
       "reviewType":"update","snapshotAvailable":false,"game":{"name":"Cloud Harbor","icon":{"originalUrl":"@2.png"}},
       "changeSummary":{"changes":[{"field":"name","before":"Cloud Harbor","after":"Cloud Harbor: Storm Season"}]}}]}})");
  }

  // Queries naming v-harbor-13 get that record with snapshotAvailable false; every other query
  // gets the deep-mine record, because answer turns sandcastle queries into an error before
  // reaching here.
  QByteArray review(const QByteArray& query) const {
    if (query.contains("v-harbor-13")) {
      return withPictures(R"({"type":"success","review":{"versionId":"v-harbor-13","gameId":"cloud-harbor","versionName":"1.3.0",
        "submittedAt":1765500000000,"reviewType":"update","snapshotAvailable":false,
        "game":{"name":"Cloud Harbor","icon":{"originalUrl":"@2.png"}},
        "baseSnapshot":{"name":"Cloud Harbor"},"snapshot":{"name":"Cloud Harbor: Storm Season","icon":"@2.png"}}})");
    }
    return withPictures(R"({"type":"success","review":{"versionId":"v-mine-22","gameId":"deep-mine","versionName":"2.2.0",
      "description":"Crystal caverns, a second lift and a night shift for the crew.","submittedAt":1765700000000,
      "reviewType":"update","snapshotAvailable":true,
      "developer":{"id":"1000","login":"tessora","realName":"Tessora Studio","avatar":"@3.png"},
      "game":{"id":"deep-mine","name":"Deep Mine Expedition"},
      "baseSnapshot":{"name":"Deep Mine Expedition","smallDescription":"Dig deep, light the tunnels, bring the crew home.",
                      "localizedContent":{"ru":{}},"categoryIds":["2","8"],"screens":["@10.png","@11.png"],
                      "v2Bundle":{"documents":[1,2]}},
      "snapshot":{"name":"Deep Mine Expedition","smallDescription":"Dig deeper: crystal caverns and a night shift for the crew.",
                  "fullDescription":"A co-operative descent: map the caves, build lifts and keep the lanterns lit.",
                  "localizedContent":{"ru":{},"uk":{}},"categoryIds":["2","8"],"icon":{"originalUrl":"@0.png"},
                  "screens":["@10.png","@11.png","@12.png"],"v2Bundle":{"documents":[1,2,3,4]}}}})");
  }

  // The picture number picks one of eight colours modulo 8, so 10, 11 and 12 give the third,
  // fourth and fifth colours, drawn as a diagonal light-to-dark gradient.
  static QByteArray picture(int number) {
    static const QRgb colours[] = {0x8A5A2B, 0xE8C27A, 0x5AA9E6, 0x6E7BFF, 0x36B37E, 0x9B59D0, 0x2BB3C0, 0xE5484D};
    QImage image(320, 320, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour(colours[number % 8]);
    QLinearGradient gradient(0, 0, 320, 320);
    gradient.setColorAt(0, colour.lighter(140));
    gradient.setColorAt(1, colour.darker(130));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 60));
    // Bar i starts at x = 30 + 70i and y = 260 − 45i with height 40 + 45i, so every bar ends at y
    // = 300: i = 0 spans 260 to 300 and i = 3 spans 125 to 300.
    for (int i = 0; i < 4; ++i) painter.drawRect(30 + i * 70, 260 - i * 45, 50, 40 + i * 45);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }

  // Both game lists are empty, so the session loads no games, and any unmatched path gets a
  // default-constructed Answer.
  PreviewHttpServer::Answer answer(const PreviewHttpServer::Request& request) const {
    if (request.path == "/games/games" || request.path == "/games/creator/games") return {R"({"type":"success","games":[]})"};
    if (request.path == "/games/launcher/moderation/pending") {
      switch (mode) {
        case QueueMode::reviews: return {queue()};
        case QueueMode::empty: return {R"({"type":"success","data":{"canModerate":true,"reviews":[]}})"};
        case QueueMode::failing: return {R"({"type":"error","code":"UNAVAILABLE"})"};
        case QueueMode::denied: return {R"({"type":"error","code":"NOT_MODERATOR"})"};
      }
    }
    if (request.path == "/games/launcher/moderation/review") {
      // Any review query containing "sandcastle" fails with REVIEW_NOT_FOUND, which is what the
      // review-failed picture shows.
      if (request.query.contains("sandcastle")) return {R"({"type":"error","code":"REVIEW_NOT_FOUND"})"};
      return {review(request.query)};
    }
    // mid(10) drops "/pictures/", and the text before the first dot is the number:
    // "/pictures/12.png" gives "12" and then 12; a non-numeric name gives 0.
    if (request.path.startsWith("/pictures/")) return {picture(request.path.mid(10).split('.').value(0).toInt()), "image/png"};
    return {};
  }

  PreviewHttpServer server_;
};

// Valid only for widgets made by the page factory below, which always creates a ModerationPage.
ModerationPage* asPage(QWidget* page) { return static_cast<ModerationPage*>(page); }

// The page with the review of this version opened and loaded.
std::function<void(QWidget*)> openedReview(ModerationController& desk, const QString& versionId,
                                           NetworkImageLoader& loader) {
  // desk and loader are captured by reference, so both must outlive the picture run. After opening
  // the matching review, it pumps pictures until the page leaves reviewLoading or 3000 ms pass, so
  // the picture shows the loaded, blocked or failed result rather than the spinner.
  return [&desk, versionId, &loader](QWidget* page) {
    for (const ModerationReview& review : desk.moderationQueue()) {
      if (review.versionId == versionId) asPage(page)->openReview(review);
    }
    QElapsedTimer waited;
    waited.start();
    while (asPage(page)->view() == ModerationPage::View::reviewLoading && waited.elapsed() < 3000) settlePictures(loader);
  };
}

}  // namespace

// The same names renderModerationScreens passes to PagePictures, in the order it renders them.
QStringList moderationPreviewScreens() {
  return {QStringLiteral("moderation_queue"),         QStringLiteral("moderation_review"),
          QStringLiteral("moderation_review_blocked"), QStringLiteral("moderation_review_failed"),
          QStringLiteral("moderation_world_type"),    QStringLiteral("moderation_shell"),
          QStringLiteral("moderation_empty"),         QStringLiteral("moderation_failed"),
          QStringLiteral("moderation_denied")};
}

bool renderModerationScreens(const QString& directory, const QString& language, PlatformBootstrap& platform,
                             SessionOptions options) {
  try {
    PreviewModerationService service;
    // Set before the account is created, so the session it builds sends its games requests to the
    // local server.
    options.gamesBaseUri = service.url(QStringLiteral("/games"));
    std::unique_ptr<Account> account = signedInPreviewAccount(platform, options, language);
    ModerationController& desk = account->session()->moderation();
    LaunchController& launch = account->session()->launch();
    SettingsController& settings = account->settings();
    // The review pictures look reviews up by version id in this queue, so anything other than
    // exactly three loaded reviews aborts the whole run.
    runToEnd(desk.refreshModerationQueue(true));
    if (desk.moderationQueue().size() != 3) throw std::runtime_error("the preview review queue did not load");

    NetworkImageLoader loader;
    PagePictures pictures(directory, language, loader);
    // Each picture gets a new page built from the same controllers; PagePictures chooses the wide
    // or narrow layout.
    const auto page = [&desk, &launch, &settings, &loader](bool wide) {
      ModerationPageActions actions;
      actions.loader = &loader;
      auto* made = new ModerationPage(desk, launch, settings, std::move(actions));
      made->setWideLayout(wide);
      return static_cast<QWidget*>(made);
    };

    pictures.picture(QStringLiteral("moderation_queue"), page);
    pictures.picture(QStringLiteral("moderation_review"), page,
                     openedReview(desk, QStringLiteral("v-mine-22"), loader));
    pictures.picture(QStringLiteral("moderation_review_blocked"), page,
                     openedReview(desk, QStringLiteral("v-harbor-13"), loader));
    pictures.picture(QStringLiteral("moderation_review_failed"), page,
                     openedReview(desk, QStringLiteral("v-sand-03"), loader));
    const AppStrings strings = settings.strings();
    // The dialog is built over the rendered page with three world types, one row each in this
    // order.
    pictures.picture(QStringLiteral("moderation_world_type"), page, {}, [&strings](QWidget* screen) {
      return new ReviewWorldTypeDialog(
          strings, {QStringLiteral("default"), QStringLiteral("flat"), QStringLiteral("amplified")}, screen);
    });
    // Opening links reports failure, folder choice returns an empty path, and the memory plan is
    // fixed and produced without querying the system, so the shell renders the same way on every
    // machine.
    HomeEnvironment environment;
    environment.openUrl = [](const QUrl&) { return false; };
    environment.chooseFolder = [](QWidget*, const QString&, const QString&) { return QString(); };
    environment.memoryPlan = []() -> QCoro::Task<SystemMemoryPlan> { co_return SystemMemoryPlan::forTotalMemory(16384); };
    environment.followApplicationState = false;
    // The shell ignores the wide flag and is switched to its moderation section before the picture
    // is taken.
    pictures.picture(QStringLiteral("moderation_shell"),
                     [&account, environment](bool) { return static_cast<QWidget*>(new HomeShell(*account, {}, environment)); },
                     [](QWidget* shell) { static_cast<HomeShell*>(shell)->openSection(HomeSection::moderation); });

    // The queue's other states.
    for (const auto& [mode, name] : {std::pair{QueueMode::empty, "moderation_empty"},
                                     std::pair{QueueMode::failing, "moderation_failed"},
                                     std::pair{QueueMode::denied, "moderation_denied"}}) {
      // The mode must change before the refresh, because the refresh is what reads the pending
      // endpoint again.
      service.mode = mode;
      runToEnd(desk.refreshModerationQueue(false));
      pictures.picture(QString::fromLatin1(name), page);
    }

    // The account is disposed before the final settle, so image loads still pending finish before
    // the result is read; any failed picture makes the run return false.
    account->dispose();
    account.reset();
    settlePictures(loader);
    return !pictures.failed();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Moderation screens failed: %s\n", e.what());
    return false;
  }
}

}  // namespace tessora::ui
