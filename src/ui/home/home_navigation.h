#pragma once

// The main screen's navigation: the sidebar of the wide layout, and the header and bottom menu of
// the narrow layout. They show what the shell tells them and report which item was pressed.

#include "ui/home/home_section.h"
#include "ui/home/home_sections.h"
#include "ui/home/player_names.h"
#include "ui/theme/launcher_theme.h"

#include <QHash>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tessora::ui {

class UserAvatar;

class LauncherTopBar;

// What the navigation shows: the current section, which sections are listed and their badges, and
// the optional items.
struct NavigationState {
  std::optional<HomeSection> current;  // none while a game page is open over no section
  QHash<HomeSection, bool> visible;    // a section missing here is hidden
  QHash<HomeSection, int> badges;
  bool gameSettingsAvailable = false;
  bool busy = false;
  PlayerNames names;
  std::optional<QUrl> avatar;  // the profile's picture, when there is one

  bool isVisible(HomeSection section) const { return visible.value(section, false); }
};

// A navigation item's count, on its right (sidebar) or over its icon (bottom menu).
class NavigationBadge;

class HomeSidebar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 276;  // at the designed text size; LauncherTheme::textSpace grows it
  static constexpr int kLogoHeight = 42;

  HomeSidebar(const HomeSectionRegistry& sections, QWidget* parent = nullptr);

  void update(const AppStrings& strings, const NavigationState& state);
  // The marked item's section, if any.
  std::optional<HomeSection> markedSection() const { return marked_; }
  // Places the balance tile above the user tile (the sidebar takes it over).
  void setBalanceTile(QWidget* tile);

 signals:
  void sectionRequested(tessora::ui::HomeSection section);
  void gameSettingsRequested();
  void signOutRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPushButton* addItem(QVBoxLayout* column, const QString& key, Glyph glyph);

  const HomeSectionRegistry& sections_;
  QVBoxLayout* column_;
  QWidget* userTile_;
  QLabel* libraryTitle_;
  QLabel* launcherTitle_;
  QHash<HomeSection, QPushButton*> sectionItems_;
  QHash<HomeSection, NavigationBadge*> badges_;
  QPushButton* gameSettings_;
  UserAvatar* avatar_;
  QLabel* name_;
  QLabel* login_;
  QPushButton* signOut_;
  std::optional<HomeSection> marked_;
};

// The narrow layout's header: a back button while a game page is open, the title, and the balance
// pill on the right.
class NarrowHeader : public QWidget {
  Q_OBJECT

 public:
  explicit NarrowHeader(QWidget* parent = nullptr);

  void update(const QString& title, bool showBack, const QString& backTooltip);
  QString title() const;
  // Places the balance pill at the header's right end (the header takes it over).
  void setBalancePill(QWidget* pill);

 signals:
  void backRequested();

 private:
  LauncherTopBar* bar_;
  QPushButton* back_;
};

// The narrow layout's bottom menu: the sections that have a place in it.
class BottomMenu : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 64;

  BottomMenu(const HomeSectionRegistry& sections, QWidget* parent = nullptr);

  void update(const AppStrings& strings, const NavigationState& state);
  std::optional<HomeSection> markedSection() const { return marked_; }

 signals:
  void sectionRequested(tessora::ui::HomeSection section);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const HomeSectionRegistry& sections_;
  QHash<HomeSection, QToolButton*> items_;
  QHash<HomeSection, NavigationBadge*> badges_;
  std::optional<HomeSection> marked_;
};

// A round picture with the letter of a name, for players without an avatar.
QPixmap letterAvatar(const QString& letter, int diameter, qreal devicePixelRatio = 2.0);

}  // namespace tessora::ui
