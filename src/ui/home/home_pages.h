#pragma once

// What the main screen's pages get from the shell, and the pages the application root hands the shell
// (the games page, the catalogue page and a game's page; tests hand in their own). The other sections'
// pages are declared with their sections in home_sections.cpp.

#include "state/notice_centre.h"
#include "ui/home/home_section.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace tessora {
class Account;
class SettingsController;
class UserSession;
}

namespace tessora::ui {

struct HomeEnvironment;
class HomeSectionRegistry;

// What a page may use: the signed-in user's controllers, the account and its settings (language), the
// desktop around the shell and the shell's navigation. A page factory hands each page only the
// controllers it uses.
struct HomePageContext {
  Account& account;
  UserSession& session;
  SettingsController& settings;
  const HomeEnvironment& environment;
  // Opens the page of the game with this id (the shell keeps the back order).
  std::function<void(const QString& gameId)> openGame;
  // Closes the open game page and returns to the page that opened it.
  std::function<void()> closeGamePage;
  // Opens a section (nothing happens when the section is hidden).
  std::function<void(HomeSection section)> openSection;
  // A floating notice over the shell.
  std::function<void(const QString& text, NoticeKind kind)> showNotice;
  // The settings dialog and the narrow layout's "App settings" page.
  std::function<void()> showGameSettings;
  std::function<void()> openAppSettings;
  // Opens the screenshot gallery filtered to a game (by id, else title); nothing happens when the
  // player has no screenshots of it.
  std::function<void(const std::optional<QString>& gameId, const std::optional<QString>& gameTitle)>
      openGameScreenshots;
};

using HomePageFactory = std::function<QWidget*(const HomePageContext&, QWidget* parent)>;

struct HomePages {
  HomePageFactory games;
  HomePageFactory catalog;
  std::function<QWidget*(const HomePageContext&, const QString& gameId, QWidget* parent)> gamePage;
  // The sections the shell shows; unset: the launcher's own (launcherHomeSections).
  std::function<HomeSectionRegistry(const HomePages&)> sections;
};

}  // namespace tessora::ui
