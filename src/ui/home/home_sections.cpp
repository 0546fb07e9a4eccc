#include "ui/home/home_sections.h"

#include "ui/profile/profile_page.h"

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
