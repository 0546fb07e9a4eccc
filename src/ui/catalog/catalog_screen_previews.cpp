/*
 * Renders pictures of the catalogue and game pages against a local HTTP service that lives inside
 * renderCatalogScreens. PreviewGamesService answers the catalogue and creator-games paths with
 * fixed JSON and every /pictures/ path with a generated PNG; its address is written into
 * options.gamesBaseUri before the account is signed in. Each r.picture call names a screen and
 * passes a page factory taking the wide flag, optionally followed by a step run on the page and a
 * dialog factory. The screenshot screens are rendered with the same options, then the session is
 * disposed and the picture loader settled, and the result combines both outcomes.
 */
#include "ui/catalog/catalog_screen_previews.h"

#include "services/platform_bootstrap.h"
#include "state/catalog_controller.h"
#include "state/launch_controller.h"
#include "state/settings_controller.h"
#include "state/user_session.h"
#include "ui/catalog/catalog_home_pages.h"
#include "ui/catalog/catalog_page.h"
#include "ui/catalog/game_detail_page.h"
#include "ui/catalog/games_page.h"
#include "ui/catalog/network_image_loader.h"
#include "ui/catalog/play_dialogs.h"
#include "ui/preview/preview_http_server.h"
#include "ui/preview/screen_pictures.h"
#include "ui/screenshots/screenshot_screen_previews.h"
#include "ui/theme/launcher_theme.h"
#include "ui/widgets/sheet_host.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace tessora::ui {

namespace {

// A games service for the pictures: the catalogue below, no creator games, no details, and a
// generated picture for every address under /pictures/.
class PreviewGamesService {
 public:
  // The server's handler calls answer on this service, so every request is answered from the
  // members below for as long as the service lives.
  PreviewGamesService() : server_([this](const PreviewHttpServer::Request& request) { return answer(request); }) {}

  QUrl url(const QString& path) const { return server_.url(path); }

 private:
  QByteArray catalogue() const {
    // The picture base is the server's own address, so generated pictures are fetched from the
    // same server as the catalogue.
    const QString base = url(QStringLiteral("/pictures/")).toString();
    QByteArray json = R"({"type":"success","games":[
      {"id":"g-sky","name":"Sky Islands","description":"Float between islands and race the wind.",
       "smallDescription":"Hop between floating islands, build bridges and race friends to the top.",
       "translatedSmallDescription":{"UK":"Стрибайте між летючими островами, будуйте мости й змагайтеся з друзями."},
       "fullDescription":"A world of floating islands: build bridges, find hidden chests and race your friends to the highest island.",
       "translatedFullDescription":{"UK":"Світ летючих островів: будуйте мости, шукайте скрині та змагайтеся з друзями."},
       "onlinePlayers":128,"favorites":342,"visits":15820,"firstPublishDate":1717243200000,
       "icon":{"originalUrl":"@0.png"},"screens":[{"originalUrl":"@10.png"},{"originalUrl":"@11.png"},{"originalUrl":"@12.png"}],
       "creator":"7","creatorInfo":{"id":"7","login":"skyforge","realName":"Mira Stone"},
       "mainGameVersion":{"version":"2.4","id":"v-24","description":"New wind currents and two more islands.","coreVersion":"1.4.0","date":1733000000000},
       "servers":{"1":{"ip":"10.0.0.5","port":25565,"onlinePlayers":61,"slots":100},"2":{"ip":"10.0.0.6","port":25565,"onlinePlayers":67,"slots":100}},
       "categories":[{"id":1,"url":"adventure","name":"Adventure","translatedName":{"UK":"Пригоди"}}]},
      {"id":"g-race","name":"Kart Race","description":"Drift through the canyon.","onlinePlayers":54,"favorites":97,
       "icon":{"originalUrl":"@1.png"},"categories":[{"id":2,"url":"racing","name":"Racing","translatedName":{"UK":"Перегони"}}]},
      {"id":"g-build","name":"Castle Builders","description":"Build a castle together.","onlinePlayers":23,"favorites":150,
       "icon":{"originalUrl":"@2.png"},"categories":[{"id":3,"url":"building","name":"Building","translatedName":{"UK":"Будівництво"}}]},
      {"id":"g-maze","name":"Mirror Maze","description":"Find the way out.","onlinePlayers":9,"favorites":31,
       "icon":{"originalUrl":"@3.png"},"categories":[{"id":4,"url":"puzzle","name":"Puzzle","translatedName":{"UK":"Головоломки"}}]},
      {"id":"g-farm","name":"Sunny Farm","description":"Grow, trade, relax.","onlinePlayers":77,"favorites":210,
       "categories":[{"id":3,"url":"building","name":"Building","translatedName":{"UK":"Будівництво"}}]},
      {"id":"g-arena","name":"Arena of Blocks","description":"Team battles.","onlinePlayers":201,"favorites":512,
       "icon":{"originalUrl":"@5.png"},"categories":[{"id":5,"url":"arena","name":"Arena","translatedName":{"UK":"Арена"}}]},
      {"id":"g-lab","name":"Secret Lab","description":"Work in progress.","isPrivate":true,"creator":"42",
       "icon":{"originalUrl":"@6.png"}},
      {"id":"g-snow","name":"Snow Run","description":"Slide down the mountain.","onlinePlayers":14,"favorites":44,
       "icon":{"originalUrl":"@7.png"},"categories":[{"id":2,"url":"racing","name":"Racing","translatedName":{"UK":"Перегони"}}]}
    ],
    "favorites":[{"id":"g-sky","name":"Sky Islands","favorites":342,"icon":{"originalUrl":"@0.png"}}],
    "categories":[{"id":1,"url":"adventure","name":"Adventure","translatedName":{"UK":"Пригоди"}},
                  {"id":2,"url":"racing","name":"Racing","translatedName":{"UK":"Перегони"}},
                  {"id":3,"url":"building","name":"Building","translatedName":{"UK":"Будівництво"}},
                  {"id":4,"url":"puzzle","name":"Puzzle","translatedName":{"UK":"Головоломки"}},
                  {"id":5,"url":"arena","name":"Arena","translatedName":{"UK":"Арена"}}]})";
    // Each "@" in the JSON above starts a picture address and is replaced with the base, so
    // "@10.png" becomes "<base>10.png".
    return json.replace("@", base.toUtf8());
  }

  // Builds a 320×320 picture: a diagonal gradient from a lighter to a darker shade of the colour
  // chosen by number modulo 8, with five translucent white circles, returned as PNG bytes.
  static QByteArray picture(int number) {
    static const QRgb colours[] = {0x4F8CFF, 0xFF7A45, 0x36B37E, 0x9B59D0, 0xF4B400, 0xE5484D, 0x2BB3C0, 0x6E7BFF};
    QImage image(320, 320, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour(colours[number % 8]);
    QLinearGradient gradient(0, 0, 320, 320);
    gradient.setColorAt(0, colour.lighter(135));
    gradient.setColorAt(1, colour.darker(125));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 70));
    // Circles step 60 px to the right and alternate between y 220 and y 150, their radius growing
    // from 40 by 6 each time.
    for (int i = 0; i < 5; ++i) painter.drawEllipse(QPointF(40 + i * 60, 220 - (i % 2) * 70), 40 + i * 6, 40 + i * 6);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes into bytes, so the PNG that save encodes lands in the array returned
    // below.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }

  PreviewHttpServer::Answer answer(const PreviewHttpServer::Request& request) const {
    // Requests carrying gameId= skip the catalogue branch and fall through to the empty answer at
    // the end.
    const bool detail = request.query.contains("gameId=");
    if (request.path == "/games/games" && !detail) return {catalogue()};
    if (request.path == "/games/creator/games") return {R"({"type":"success","games":[]})"};
    // mid(10) drops the ten characters of "/pictures/": "/pictures/11.png" gives "11" and number
    // 11, which picks colour index 3; a name that is not a number gives 0.
    if (request.path.startsWith("/pictures/")) return {picture(request.path.mid(10).split('.').value(0).toInt()), "image/png"};
    // Any other path gets a default-constructed answer.
    return {};
  }

  PreviewHttpServer server_;
};

// Builds a version record from its fields; the date is noon UTC on the given day of a fixed month,
// so `day` alone orders the versions.
LauncherGameVersion previewVersion(const QString& id, const QString& name, qint64 status, bool production,
                                   const QString& core, int day, const QString& description = {}) {
  LauncherGameVersion::Fields f;
  f.id = id;
  f.version = name;
  f.status = status;
  f.isProduction = production;
  f.coreVersion = core;
  f.description = description;
  f.date = QDateTime(QDate(2026, 11, day), QTime(12, 0), Qt::UTC);
  return LauncherGameVersion(f);
}

}  // namespace

// The same names, in the same order, as the r.picture calls in renderCatalogScreens.
QStringList catalogPreviewScreens() {
  return {QStringLiteral("games"),          QStringLiteral("catalog"),
          QStringLiteral("catalog_search"), QStringLiteral("catalog_category"),
          QStringLiteral("catalog_nothing_found"), QStringLiteral("game"),
          QStringLiteral("game_versions"),  QStringLiteral("game_world_type")};
}

// options is taken by value, so pointing gamesBaseUri at the local server leaves the caller's copy
// unchanged.
bool renderCatalogScreens(const QString& directory, const QString& language, PlatformBootstrap& platform,
                          SessionOptions options) {
  try {
    // Declared first in the try block, the service is destroyed last, after the loader and the
    // picture writer.
    PreviewGamesService games;
    // From here the session's games requests go to the local server.
    options.gamesBaseUri = games.url(QStringLiteral("/games"));
    std::unique_ptr<Account> session = signedInPreviewAccount(platform, options, language);
    CatalogController& catalog = session->session()->catalog();
    LaunchController& launch = session->session()->launch();
    SettingsController& settings = session->settings();
    NetworkImageLoader loader;
    // The picture writer shares the loader with every page it renders.
    PagePictures r(directory, language, loader);

    // Builds a fresh catalogue page for each call, laid out wide or narrow; its first action
    // member is empty and the shared loader draws its pictures.
    const auto catalogPage = [&catalog, &settings, &loader](bool wide) {
      auto* page = new CatalogPage(catalog, settings, CatalogPageActions{{}, &loader});
      page->setWideLayout(wide);
      return static_cast<QWidget*>(page);
    };
    // Returns a step that types `text` into the page's search field once the page exists.
    const auto search = [](const QString& text) {
      return [text](QWidget* page) { static_cast<CatalogPage*>(page)->searchField()->setText(text); };
    };
    r.picture(QStringLiteral("games"), [&catalog, &settings, &loader](bool wide) {
      auto* page = new GamesPage(catalog, settings, CatalogPageActions{{}, &loader});
      page->setWideLayout(wide);
      return static_cast<QWidget*>(page);
    });
    r.picture(QStringLiteral("catalog"), catalogPage);
    // "race" matches several games in the catalogue above.
    r.picture(QStringLiteral("catalog_search"), catalogPage, search(QStringLiteral("race")));
    // Chooses the tile at position 3 of the category grid.
    r.picture(QStringLiteral("catalog_category"), catalogPage,
              [](QWidget* page) { static_cast<CatalogPage*>(page)->activateTile(3); });
    // "volcano" matches no game name or description in the catalogue, which gives the
    // nothing-found page.
    r.picture(QStringLiteral("catalog_nothing_found"), catalogPage, search(QStringLiteral("volcano")));

    const std::optional<LauncherGame> sky = catalog.gameWithId(QStringLiteral("g-sky"));
    // Without "g-sky" the game pages cannot be built; the exception is caught below and the
    // function returns false.
    if (!sky) throw std::runtime_error("the preview catalogue did not load");
    // The init-capture copies the game, so every page built by this factory gets the same record.
    const auto gamePage = [&catalog, &launch, &settings, &loader, game = *sky](bool wide) {
      // The link opener reports success without opening anything.
      auto* page = new GameDetailPage(catalog, launch, settings, game, GamePageActions{{}, [](const QUrl&) { return true; }, &loader});
      page->setWideLayout(wide);
      return static_cast<QWidget*>(page);
    };
    r.picture(QStringLiteral("game"), gamePage);
    // Copied once so both dialog factories can capture the strings by value.
    const AppStrings strings = settings.strings();
    // Four versions listed out of date order, including development builds and one whose core
    // differs from the "1.4.0" passed alongside.
    const GameVersionPickerData versions({{
        previewVersion(QStringLiteral("v-24"), QStringLiteral("2.4"), 10, true, QStringLiteral("1.4.0"), 20,
                       QStringLiteral("New wind currents and two more islands.")),
        previewVersion(QStringLiteral("v-25"), QStringLiteral("2.5-dev"), 1, false, QStringLiteral("1.3.2"), 28,
                       QStringLiteral("Night sky and lanterns.")),
        previewVersion(QStringLiteral("v-26"), QStringLiteral("2.6-dev"), 0, false, QStringLiteral("1.3.2"), 30),
        previewVersion(QStringLiteral("v-23"), QStringLiteral("2.3-hotfix"), 3, false, QStringLiteral("1.2.0"), 2),
    }, QStringLiteral("1.4.0")});
    // The dialog factory receives the rendered page and makes it the dialog's parent.
    r.picture(QStringLiteral("game_versions"), gamePage, {}, [strings, versions](QWidget* page) {
      return new GameVersionDialog(strings, versions, {}, page);
    });
    r.picture(QStringLiteral("game_world_type"), gamePage, {}, [strings](QWidget* page) {
      return new WorldTypeDialog(strings, {QStringLiteral("default"), QStringLiteral("flat")}, page);
    });

    // The gallery's pictures use the same stand-in catalogue (a game's page with its screenshots).
    const bool screenshots = renderScreenshotScreens(directory, language, platform, options);

    // The session is disposed and released before the loader is settled, so the picture writer and
    // loader are the last objects left.
    session->dispose();
    session.reset();
    settlePictures(loader);
    // Succeeds only when every catalogue picture was written and the screenshot screens succeeded
    // too.
    return !r.failed() && screenshots;
  } catch (const std::exception& e) {
    // Any std::exception, including the missing catalogue above, is reported on stderr and turns
    // into false.
    std::fprintf(stderr, "Catalogue screens failed: %s\n", e.what());
    return false;
  }
}

}  // namespace tessora::ui
