#include "ui/home/home_sections.h"

#include "state/account.h"
#include "state/screenshot_gallery_controller.h"
#include "ui/home/home_environment.h"
#include "ui/profile/profile_page.h"
#include "ui/screenshots/screenshot_gallery_page.h"

#include <algorithm>

namespace tessora::ui {

HomeSectionRegistry::HomeSectionRegistry(QList<HomeSectionSpec> specs) : specs_(std::move(specs)) {
  std::stable_sort(specs_.begin(), specs_.end(),
                   [](const HomeSectionSpec& a, const HomeSectionSpec& b) { return a.section < b.section; });
}

const HomeSectionSpec* HomeSectionRegistry::find(HomeSection section) const {
  for (const HomeSectionSpec& spec : specs_) {
    if (spec.section == section) return &spec;
  }
  return nullptr;
}

QList<const HomeSectionSpec*> HomeSectionRegistry::group(SidebarGroup group) const {
  QList<const HomeSectionSpec*> result;
  for (const HomeSectionSpec& spec : specs_) {
    if (spec.group == group) result.append(&spec);
  }
  std::stable_sort(result.begin(), result.end(), [](const HomeSectionSpec* a, const HomeSectionSpec* b) {
    return a->sidebarPosition < b->sidebarPosition;
  });
  return result;
}

QList<const HomeSectionSpec*> HomeSectionRegistry::bottomMenu() const {
  QList<const HomeSectionSpec*> result;
  for (const HomeSectionSpec& spec : specs_) {
    if (spec.menuPosition) result.append(&spec);
  }
  std::stable_sort(result.begin(), result.end(), [](const HomeSectionSpec* a, const HomeSectionSpec* b) {
    return *a->menuPosition < *b->menuPosition;
  });
  return result;
}

QString badgeText(int count) {
  if (count <= 0) return {};
  return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

// Sidebar places: Library: Home 0, Catalog 1, Screenshots 2, To review 3; Launcher (after "Game
// settings"): Messages 1, Friends 2, Character 3, Profile 4. Bottom menu: home 0, catalogue 1,
// review 2, profile 3, messages 4.
HomeSectionRegistry launcherHomeSections(const HomePages& pages) {
  QList<HomeSectionSpec> specs;

  HomeSectionSpec home;
  home.section = HomeSection::home;
  home.key = QStringLiteral("home");
  home.title = &AppStrings::navHome;
  home.glyph = Glyph::home;
  home.group = SidebarGroup::library;
  home.menuPosition = 0;
  home.back = std::nullopt;
  home.page = pages.games;
  specs.append(home);

  HomeSectionSpec catalog;
  catalog.section = HomeSection::catalog;
  catalog.key = QStringLiteral("catalog");
  catalog.title = &AppStrings::navCatalog;
  catalog.glyph = Glyph::apps;
  catalog.group = SidebarGroup::library;
  catalog.sidebarPosition = 1;
  catalog.menuPosition = 1;
  catalog.page = pages.catalog;
  specs.append(catalog);

  HomeSectionSpec screenshots;
  screenshots.section = HomeSection::screenshots;
  screenshots.key = QStringLiteral("screenshots");
  screenshots.title = &AppStrings::screenshots;
  screenshots.glyph = Glyph::photoLibrary;
  screenshots.group = SidebarGroup::library;
  screenshots.sidebarPosition = 2;
  screenshots.page = [](const HomePageContext& context, QWidget* parent) -> QWidget* {
    ScreenshotGalleryController* gallery = context.account.screenshots();
    if (!gallery) return nullptr;
    return new ScreenshotGalleryPage(*gallery, context.settings, context.environment.openUrl, nullptr, parent);
  };
  // Listed only while there is something to show; the last screenshot gone, the shell goes Home.
  screenshots.visible = [](const HomePageContext& context) {
    const ScreenshotGalleryController* gallery = context.account.screenshots();
    return gallery && gallery->hasScreenshots();
  };
  screenshots.watch = [](const HomePageContext& context, QObject* receiver, const std::function<void()>& changed) {
    if (ScreenshotGalleryController* gallery = context.account.screenshots()) {
      QObject::connect(gallery, &ScreenshotGalleryController::screenshotsChanged, receiver, changed);
    }
  };
  // Opened from the navigation: every game, listed afresh.
  screenshots.opened = [](const HomePageContext& context, QWidget* page) {
    if (auto* gallery = dynamic_cast<ScreenshotGalleryPage*>(page)) gallery->setInitialGame(std::nullopt, std::nullopt);
    if (ScreenshotGalleryController* gallery = context.account.screenshots()) gallery->refreshInBackground();
  };
  specs.append(screenshots);

  HomeSectionSpec profile;
  profile.section = HomeSection::settings;
  profile.key = QStringLiteral("profile");
  profile.title = &AppStrings::navProfile;
  profile.glyph = Glyph::person;
  profile.group = SidebarGroup::launcher;
  profile.sidebarPosition = 4;
  profile.menuPosition = 3;
  profile.menuMarkedFor = {HomeSection::character};
  profile.page = [](const HomePageContext& context, QWidget* parent) -> QWidget* {
    return new ProfilePage(context.account, {context.showGameSettings, context.openAppSettings}, parent);
  };
  specs.append(profile);

  return HomeSectionRegistry(std::move(specs));
}

}  // namespace tessora::ui
