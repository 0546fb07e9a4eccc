#pragma once

// A signed-in account on the fake platform with a catalogue from tests/fixtures/catalog_pages, for
// the catalogue and game page tests. Pictures go through a loader of the test's own.

#include "support/session_harness.h"
#include "support/task_runner.h"
#include "ui/catalog/network_image_loader.h"
#include "support/fixture_files.h"

#include <QFile>
#include <QtTest/QTest>

#include <stdexcept>

namespace tessora::test {

inline QByteArray catalogPagesFixture(const QString& name) {
  return readFixture(QStringLiteral("catalog_pages/") + name);
}

struct CatalogSession {
  SessionHarness harness;
  ui::NetworkImageLoader loader;

  Account& account() { return *harness.account; }
  CatalogController& catalog() { return harness.catalog(); }
  SettingsController& settings() { return harness.settings(); }

  void serveCatalog(const QString& fixture) {
    harness.server.reply("GET", "/games/games", ServerReply::json(catalogPagesFixture(fixture)));
  }

  void signIn(const QString& fixture = QStringLiteral("catalog.json")) {
    serveCatalog(fixture);
    runTask(account().signIn(QStringLiteral("neo"), QStringLiteral("secret1")));
    if (!account().user()) throw std::runtime_error("sign-in failed");
  }

  LauncherGame game(const QString& id) {
    for (const LauncherGame& g : catalog().games()) {
      if (g.id() == id) return g;
    }
    throw std::runtime_error("no game " + id.toStdString());
  }
};

}  // namespace tessora::test
