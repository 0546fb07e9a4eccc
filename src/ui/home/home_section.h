#pragma once

// The sections of the main screen, in their declared order. `settings` is the player's profile page.
// Sections whose pages belong to later features join this list with their pages.

#include "l10n/app_strings.h"

#include <QString>

namespace tessora::ui {

enum class HomeSection { home, catalog, settings };

// The navigation title of a section ("Home", "Catalog", "Profile").
inline QString sectionTitle(const AppStrings& strings, HomeSection section) {
  switch (section) {
    case HomeSection::home:
      return strings.navHome();
    case HomeSection::catalog:
      return strings.navCatalog();
    case HomeSection::settings:
      return strings.navProfile();
  }
  return {};
}

}  // namespace tessora::ui
