#pragma once

// The one declaration of the main screen's sections. Each entry says what the section is called, its
// icon, where it appears (a sidebar group, a place in the bottom menu), which page it shows, when it is
// shown, what its badge counts and where the narrow layout's back action leads from it. The sidebar,
// the narrow header, the bottom menu and the shell's back handling all read from here, so adding a
// section touches this one place.

#include "l10n/app_strings.h"
#include "ui/home/home_pages.h"
#include "ui/home/home_section.h"
#include "ui/theme/launcher_theme.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace tessora::ui {

// The sidebar's groups: "Library" (what there is to play) and "Launcher" (the player's own things).
enum class SidebarGroup { none, library, launcher };

struct HomeSectionSpec {
  HomeSection section = HomeSection::home;
  // Names the navigation items: "home_nav_<key>" in the sidebar, "home_menu_<key>" in the bottom menu.
  QString key;
  // The navigation title, also the narrow header's title.
  QString (AppStrings::*title)() const = nullptr;
  Glyph glyph = Glyph::home;
  SidebarGroup group = SidebarGroup::none;
  // Place within the sidebar group (ascending).
  int sidebarPosition = 0;
  // Place in the bottom menu (ascending); none: not in the menu.
  std::optional<int> menuPosition;
  // Other sections for which this section's menu item is marked (Profile stays marked on Character).
  QList<HomeSection> menuMarkedFor;
  // Where the narrow layout's back action goes from this section; none: nowhere (Home).
  std::optional<HomeSection> back = HomeSection::home;
  // In the narrow layout the page fills the screen alone, without header and menu.
  bool narrowFullScreen = false;

  HomePageFactory page;
  // Whether the section can be opened and is listed; unset: always.
  std::function<bool(const HomePageContext&)> visible;
  // The count on the section's navigation items; unset or 0: no badge.
  std::function<int(const HomePageContext&)> badge;
  // Connects `changed` to whatever changes the visibility or the badge, for as long as `receiver`
  // lives.
  std::function<void(const HomePageContext&, QObject* receiver, const std::function<void()>& changed)> watch;
  // Called each time the section is opened, with its page (a gallery clears its filter and refreshes).
  std::function<void(const HomePageContext&, QWidget* page)> opened;

  QString titleIn(const AppStrings& strings) const { return title ? (strings.*title)() : QString(); }
  bool isVisible(const HomePageContext& context) const { return !visible || visible(context); }
  int badgeCount(const HomePageContext& context) const { return badge ? badge(context) : 0; }
};

class HomeSectionRegistry {
 public:
  HomeSectionRegistry() = default;
  explicit HomeSectionRegistry(QList<HomeSectionSpec> specs);

  // Every section, in the declared order.
  const QList<HomeSectionSpec>& all() const { return specs_; }
  // The section's entry; null for a section this launcher does not declare.
  const HomeSectionSpec* find(HomeSection section) const;
  // A sidebar group's sections, by their place in it.
  QList<const HomeSectionSpec*> group(SidebarGroup group) const;
  // The bottom menu's sections, by their place in it.
  QList<const HomeSectionSpec*> bottomMenu() const;

 private:
  QList<HomeSectionSpec> specs_;
};

// The launcher's sections; the games, catalogue and game pages come from `pages`.
HomeSectionRegistry launcherHomeSections(const HomePages& pages);

// A badge's text: nothing at 0, the count up to 99, "99+" from 100 on.
QString badgeText(int count);

}  // namespace tessora::ui
