/*
 * Implements the registry that orders section entries and answers lookups by section, by sidebar
 * group and for the bottom menu, plus the badge text rule and the launcher's own list of sections.
 * Each entry carries a page factory and optional hooks (visible, badge, watch, opened) that take
 * the HomePageContext. The watch hooks connect controller signals to a `changed` callback on a
 * receiver. The messenger's watch hook also creates the message notifier on that receiver.
 */
#include "ui/home/home_sections.h"

#include "services/clock.h"
#include "state/account.h"
#include "state/friends_controller.h"
#include "state/launch_controller.h"
#include "state/messenger_controller.h"
#include "state/moderation_controller.h"
#include "state/notice_centre.h"
#include "state/screenshot_gallery_controller.h"
#include "state/user_session.h"
#include "ui/app/desktop_messenger_notification_app.h"
#include "ui/app/notification_cards.h"
#include "ui/character/character_page.h"
#include "ui/friends/friends_page.h"
#include "ui/home/home_environment.h"
#include "ui/messenger/messenger_notifier.h"
#include "ui/messenger/messenger_page.h"
#include "ui/moderation/moderation_page.h"
#include "ui/profile/profile_page.h"
#include "ui/screenshots/screenshot_gallery_page.h"
#include "utils/detached_task.h"

#include <algorithm>
#include <climits>

namespace tessora::ui {

// Stable sorting by the enum order makes the registry's order independent of the order entries
// were appended in; entries for the same section keep their relative order, and `find` returns the
// first of them.
HomeSectionRegistry::HomeSectionRegistry(QList<HomeSectionEntry> entries) : entries_(std::move(entries)) {
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const HomeSectionEntry& a, const HomeSectionEntry& b) { return a.section < b.section; });
}

// A linear scan that returns the first entry for the section, or nullptr when the section is not
// in the registry.
const HomeSectionEntry* HomeSectionRegistry::find(HomeSection section) const {
  for (const HomeSectionEntry& entry : entries_) {
    if (entry.section == section) return &entry;
  }
  return nullptr;
}

// Stable sorting means entries with the same sidebarPosition keep the registry's section order.
QList<const HomeSectionEntry*> HomeSectionRegistry::group(SidebarGroup group) const {
  QList<const HomeSectionEntry*> result;
  for (const HomeSectionEntry& entry : entries_) {
    if (entry.group == group) result.append(&entry);
  }
  std::stable_sort(result.begin(), result.end(), [](const HomeSectionEntry* a, const HomeSectionEntry* b) {
    return a->sidebarPosition < b->sidebarPosition;
  });
  return result;
}

// Only entries with a menuPosition take part; the result is ordered by that position.
QList<const HomeSectionEntry*> HomeSectionRegistry::bottomMenu() const {
  QList<const HomeSectionEntry*> result;
  for (const HomeSectionEntry& entry : entries_) {
    if (entry.menuPosition) result.append(&entry);
  }
  std::stable_sort(result.begin(), result.end(), [](const HomeSectionEntry* a, const HomeSectionEntry* b) {
    return *a->menuPosition < *b->menuPosition;
  });
  return result;
}

// 0 or less gives empty text, 42 gives "42", and 100 or more gives "99+".
QString badgeText(int count) {
  if (count <= 0) return {};
  return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

// Sidebar places: Library: Home 0, Catalog 1, Screenshots 2, To review 3; Launcher (after "Game
// settings"): Messages 1, Friends 2, Character 3, Profile 4. Bottom menu: home 0, catalogue 1,
// review 2, profile 3, messages 4.
HomeSectionRegistry launcherHomeSections(const HomePages& pages) {
  QList<HomeSectionEntry> entries;

  HomeSectionEntry home;
  home.section = HomeSection::home;
  home.key = QStringLiteral("home");
  home.title = &AppStrings::navHome;
  home.glyph = Glyph::home;
  home.group = SidebarGroup::library;
  home.menuPosition = 0;
  // Home has no back target.
  home.back = std::nullopt;
  home.page = pages.games;
  entries.append(home);

  HomeSectionEntry catalog;
  catalog.section = HomeSection::catalog;
  catalog.key = QStringLiteral("catalog");
  catalog.title = &AppStrings::navCatalog;
  catalog.glyph = Glyph::apps;
  catalog.group = SidebarGroup::library;
  catalog.sidebarPosition = 1;
  catalog.menuPosition = 1;
  catalog.page = pages.catalog;
  entries.append(catalog);

  HomeSectionEntry moderation;
  moderation.section = HomeSection::moderation;
  moderation.key = QStringLiteral("moderation");
  moderation.title = &AppStrings::navModeration;
  moderation.glyph = Glyph::shield;
  moderation.group = SidebarGroup::library;
  moderation.sidebarPosition = 3;
  moderation.menuPosition = 2;
  // The moderation page gets only the moderation and launch controllers, the settings and the
  // notice hook.
  moderation.page = [](const HomePageContext& context, QWidget* parent) -> QWidget* {
    ModerationPageActions actions;
    actions.showNotice = context.showNotice;
    return new ModerationPage(context.session.moderation(), context.session.launch(), context.settings,
                              std::move(actions), parent);
  };
  // The section is listed only while the session reports moderation rights.
  moderation.visible = [](const HomePageContext& context) { return context.session.moderation().canModerate(); };
  moderation.badge = [](const HomePageContext& context) {
    // The qint64 count is capped at INT_MAX before the cast to int: 3000000000 becomes 2147483647,
    // which the badge shows as "99+".
    return int(std::min<qint64>(context.session.moderation().moderationPendingCount(), INT_MAX));
  };
  // Both access changes and queue changes recompute visibility and the badge.
  moderation.watch = [](const HomePageContext& context, QObject* receiver, const std::function<void()>& changed) {
    ModerationController& desk = context.session.moderation();
    QObject::connect(&desk, &ModerationController::accessChanged, receiver, changed);
    QObject::connect(&desk, &ModerationController::queueChanged, receiver, changed);
  };
  entries.append(moderation);

  HomeSectionEntry screenshots;
  screenshots.section = HomeSection::screenshots;
  screenshots.key = QStringLiteral("screenshots");
  screenshots.title = &AppStrings::screenshots;
  screenshots.glyph = Glyph::photoLibrary;
  screenshots.group = SidebarGroup::library;
  screenshots.sidebarPosition = 2;
  screenshots.page = [](const HomePageContext& context, QWidget* parent) -> QWidget* {
    ScreenshotGalleryController* gallery = context.account.screenshots();
    // Without a gallery controller on the account, the factory returns no page.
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
    // The page arrives as a QWidget, so it is cast back. Opening from the navigation resets the
    // page to all games.
    if (auto* gallery = dynamic_cast<ScreenshotGalleryPage*>(page)) gallery->setInitialGame(std::nullopt, std::nullopt);
    // The list is refreshed each time the section is opened.
    if (ScreenshotGalleryController* gallery = context.account.screenshots()) gallery->refreshInBackground();
  };
  entries.append(screenshots);

  HomeSectionEntry profile;
  // The settings section is shown under the key "profile".
  profile.section = HomeSection::settings;
  profile.key = QStringLiteral("profile");
  profile.title = &AppStrings::navProfile;
  profile.glyph = Glyph::person;
  profile.group = SidebarGroup::launcher;
  profile.sidebarPosition = 4;
  profile.menuPosition = 3;
  // Character has no menu place, so Profile's menu item is marked while Character is open.
  profile.menuMarkedFor = {HomeSection::character};
  profile.page = [](const HomePageContext& context, QWidget* parent) -> QWidget* {
    ProfilePageActions actions{context.showGameSettings, context.openAppSettings};
    // Both profile links go through `openSection`, so hidden sections stay closed.
    actions.openCharacter = [open = context.openSection] { open(HomeSection::character); };
    actions.openFriends = [open = context.openSection] { open(HomeSection::friends); };
    return new ProfilePage(context.account, std::move(actions), parent);
  };
  entries.append(profile);

  HomeSectionEntry messages;
  messages.section = HomeSection::messenger;
  messages.key = QStringLiteral("messenger");
  messages.title = &AppStrings::navMessenger;
  messages.glyph = Glyph::message;
  messages.group = SidebarGroup::launcher;
  messages.sidebarPosition = 1;
  messages.menuPosition = 4;
  messages.page = [](const HomePageContext& context, QWidget* parent) -> QWidget* {
    MessengerPage::Options options;
    Account* account = &context.account;
    options.strings = [account] { return account->strings(); };
    options.ownUserId = context.session.user().userId();
    // Only the primary window offers a separate messenger window; elsewhere the option stays
    // unset.
    if (account->isPrimaryWindow()) {
      const auto start = context.environment.startLauncherProcess;
      const auto notify = context.showNotice;
      options.openSeparateWindow = [start, notify] {
        // When the starter hook is missing or reports failure, an error notice is shown, if a
        // notice hook exists.
        if (!start || !start(DesktopMessengerNotificationApp::messengerWindowArguments(0))) {
          if (notify) notify(QStringLiteral("The messenger window could not be started."), NoticeKind::error);
        }
      };
    }
    // An invitation in a chat is joined at once: the player asked for it here.
    options.joinGame = [launch = &context.session.launch()](MessengerGameInvite invite) {
      // The invite's id and its expiry are passed to the launch controller together.
      return launch->acceptGameInvite(invite.inviteId, invite.expiresAt);
    };
    options.canInviteToGame = [session = &context.session] { return session->canInviteCurrentGame(); };
    options.inviteToGame = [session = &context.session] {
      // The invite task is started without being awaited, with a label naming the action.
      startDetached(session->sendCurrentGameInvite(), QStringLiteral("inviting into the game"));
    };
    options.friends = [friends = &context.session.friends()] { return friends->friendsSnapshot().friends; };
    auto* page = new MessengerPage(context.session.messenger(), std::move(options), parent);
    // The invite button is re-evaluated whenever the running game changes; the connection uses the
    // page as its context, so it ends with the page.
    QObject::connect(&context.session.launch(), &LaunchController::runningGameChanged, page,
                     &MessengerPage::updateInviteButton);
    return page;
  };
  messages.badge = [](const HomePageContext& context) {
    // The unread count is capped at 1000; anything from 100 on is shown as "99+" in any case.
    return int(std::min<qint64>(context.session.unreadMessages(), 1000));
  };
  messages.watch = [](const HomePageContext& context, QObject* receiver, const std::function<void()>& changed) {
    QObject::connect(&context.session.messenger(), &MessengerController::unreadChanged, receiver, changed);
    // An opened or closed chat changes the narrow layout (the chat fills the screen).
    QObject::connect(&context.session.messenger(), &MessengerController::activeDialogChanged, receiver, changed);
    // The shell also hosts the messenger's notifications for as long as it lives: the bar over it
    // and, in the main window, the desktop cards.
    auto* host = qobject_cast<QWidget*>(receiver);
    // When the receiver is not a widget, only the two signals are connected and no notifier is
    // created.
    if (!host) return;
    Account* account = &context.account;
    MessengerController* messenger = &context.session.messenger();
    const auto openSection = context.openSection;
    MessengerNotifier::Options options;
    options.strings = [account] { return account->strings(); };
    options.openDialog = [openSection, messenger](qint64 dialogId) {
      if (openSection) openSection(HomeSection::messenger);
      // The Messages section is opened first, then the messenger is asked to open the dialog.
      startDetached(messenger->openDialogById(dialogId), QStringLiteral("opening a dialog"));
    };
    if (account->isPrimaryWindow() && context.environment.desktopMessengerCards) {
      // Desktop cards are made only in the primary window, and only when the environment allows
      // them; they are parented to the host.
      options.cards = new NotificationCards(QString(), host);
    }
    // The notifier is parented to the host, so it lives as long as the host does.
    new MessengerNotifier(*messenger, std::move(options), host);
  };
  entries.append(messages);
  HomeSectionEntry friends;
  friends.section = HomeSection::friends;
  friends.key = QStringLiteral("friends");
  friends.title = &AppStrings::navFriends;
  friends.glyph = Glyph::people;
  friends.group = SidebarGroup::launcher;
  friends.sidebarPosition = 2;
  friends.page = [](const HomePageContext& context, QWidget* parent) -> QWidget* {
    FriendsPageActions actions;
    // "Message": the Messages section with the direct dialog, found or made by the service.
    actions.openDirectDialog = [open = context.openSection, messenger = &context.session.messenger()](const QString& userId) {
      // This follows the same order as the notifier: show Messages, then start opening the direct
      // dialog.
      if (open) open(HomeSection::messenger);
      startDetached(messenger->openDirectDialog(userId), QStringLiteral("opening a direct dialog"));
    };
    actions.showSuccess = [show = context.showNotice](const QString& text) { show(text, NoticeKind::success); };
    return new FriendsPage(context.account, context.session.friends(), context.session.profile(), Clock::system(),
                           std::move(actions), parent);
  };
  // The badge counts incoming friend requests, and it is refreshed on `friendsChanged`.
  friends.badge = [](const HomePageContext& context) { return context.session.friends().incomingFriendRequests(); };
  friends.watch = [](const HomePageContext& context, QObject* receiver, const std::function<void()>& changed) {
    QObject::connect(&context.session.friends(), &FriendsController::friendsChanged, receiver, changed);
  };
  entries.append(friends);

  HomeSectionEntry character;
  character.section = HomeSection::character;
  character.key = QStringLiteral("character");
  character.title = &AppStrings::navCharacter;
  character.glyph = Glyph::smile;
  character.group = SidebarGroup::launcher;
  character.sidebarPosition = 3;
  // In the narrow layout, Character goes back to the profile, and it fills the screen without the
  // header and the bottom menu.
  character.back = HomeSection::settings;
  character.narrowFullScreen = true;
  character.page = [](const HomePageContext& context, QWidget* parent) -> QWidget* {
    CharacterPageActions actions;
    actions.openUrl = context.environment.openUrl;
    actions.done = [session = &context.session, open = context.openSection] {
      // Onboarding is cleared before switching back to the profile.
      session->clearCharacterOnboarding();
      open(HomeSection::settings);
    };
    return new CharacterPage(context.account, context.session, std::move(actions), parent);
  };
  entries.append(character);

  // The registry constructor re-sorts these entries into section order, so the order they were
  // appended in here does not matter.
  return HomeSectionRegistry(std::move(entries));
}

}  // namespace tessora::ui
