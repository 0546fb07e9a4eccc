#pragma once

// The small built-in catalogue the games client answers with when the service cannot be reached:
// three demo games ("survival", "sky", "creative") in three categories.

#include "models/catalog_records.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace tessora {

class LauncherDemoCatalog {
 public:
  struct Hosts {
    QUrl categoryAssetsBaseUri;  // category icons (the same rule as the service's categories)
    QUrl websiteBaseUri;         // the control map
    QUrl imagesBaseUri;          // the screenshots
  };

  explicit LauncherDemoCatalog(Hosts hosts);

  // The three games in order, the new games in reverse order, the first game as the only
  // favourite, the three categories.
  LauncherGameCatalog catalog() const;

  // The demo game with this id (compared exactly), with its control map address.
  std::optional<LauncherGameDetail> detail(const QString& gameId) const;

  static bool isDemoGameId(const QString& gameId);

 private:
  QList<LauncherGameCategory> categories() const;
  QList<LauncherGame> games() const;

  Hosts hosts_;
};

}  // namespace tessora
