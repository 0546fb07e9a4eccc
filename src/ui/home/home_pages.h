#pragma once

// The pages the home shell hosts but does not build itself: the games page, the catalogue page and a
// game's page. The application root fills this in; the shell calls the factories when it first shows a
// section (or opens a game) and owns what they return.

#include <QString>
#include <functional>

class QWidget;

namespace tessora {
class SettingsController;
class UserSession;
}

namespace tessora::ui {

// What a page may use: the signed-in user's controllers and the settings (language).
struct HomePageContext {
  UserSession& session;
  SettingsController& settings;
  // Opens the page of the game with this id (the shell keeps the back order).
  std::function<void(const QString& gameId)> openGame;
  // Closes the open game page and returns to the page that opened it.
  std::function<void()> closeGamePage;
};

struct HomePages {
  std::function<QWidget*(const HomePageContext&, QWidget* parent)> games;
  std::function<QWidget*(const HomePageContext&, QWidget* parent)> catalog;
  std::function<QWidget*(const HomePageContext&, const QString& gameId, QWidget* parent)> gamePage;
};

}  // namespace tessora::ui
