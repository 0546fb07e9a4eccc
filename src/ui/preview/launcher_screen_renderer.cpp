/*
 * Renders the launcher's screens to PNG files, one pass per requested language, against a local
 * HTTP server that answers for every service the account talks to. renderLauncherScreens checks
 * for a QApplication and the output folder, turns animations off and remembers HOME, then runs
 * renderLanguage for each language. renderLanguage points HOME at a fresh temporary folder, builds
 * an Account whose service addresses all lead to that server, and moves it through failed,
 * signed-in, signed-out and pending sign-in states. Each group of pictures is taken right after
 * the state it shows is reached, so the order of the steps matters. The same platform and options
 * then go to the catalogue and moderation renderers, after which the clipped-text report is
 * written and HOME, animations and the screen selection are restored.
 */
#include "ui/preview/launcher_screen_renderer.h"

#include "state/messenger_controller.h"
#include "state/user_session.h"
#include "ui/messenger/messenger_page.h"
#include "ui/messenger/messenger_sheets.h"
#include "ui/messenger/person_rows.h"
#include "ui/preview/messenger_preview.h"

#include "services/credential_vault.h"
#include "services/platform_bootstrap.h"
#include "state/account.h"
#include "state/downloads_controller.h"
#include "state/settings_controller.h"
#include "state/user_session.h"
#include "state/wallet_controller.h"
#include "ui/catalog/catalog_screen_previews.h"
#include "ui/character/character_page.h"
#include "ui/moderation/moderation_screen_previews.h"
#include "ui/app/desktop_messenger_notification_app.h"
#include "ui/screens/auth_status_screens.h"
#include "ui/home/floating_notice.h"
#include "ui/home/game_failure_dialog.h"
#include "ui/home/home_shell.h"
#include "ui/profile/app_settings_page.h"
#include "ui/profile/language_picker.h"
#include "ui/preview/preview_http_server.h"
#include "ui/preview/preview_users_data.h"
#include "ui/friends/friend_dialogs.h"
#include "ui/profile/crop_dialog.h"
#include "ui/profile/profile_settings_dialog.h"
#include <QBuffer>
#include "ui/friends/friends_page.h"
#include "state/friends_controller.h"
#include "state/user_session.h"
#include "ui/preview/screen_pictures.h"
#include "ui/settings/game_settings_dialog.h"
#include "ui/screens/sign_in_screens.h"
#include "ui/screens/welcome_screen.h"
#include "ui/theme/launcher_theme.h"
#include "ui/wallet/top_up_screens.h"
#include "ui/widgets/auth_widgets.h"
#include "ui/widgets/sheet_host.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QHash>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace tessora {

namespace {

// Shows a dialog made for a picture as the launcher shows it: a sheet over the screen.
void embedDialog(QWidget* screen, QDialog* dialog) {
  // Passing the dialog's own flags keeps them; the one-argument setParent resets a widget's window
  // flags. The dialog then paints inside the screen's picture rather than as a separate window.
  dialog->setParent(screen, dialog->windowFlags());
  ui::presentSheet(dialog);
}

using ui::runToEnd;

// --- Fixtures ------------------------------------------------------------------------------------

// Platform services that have nothing to prepare: the pictures need no Java and no game. The Java
// preparation reports the records set in `reports` (the downloads the pictures show).
class PreviewPlatform final : public PlatformBootstrap {
 public:
  // Every ensureJavaRuntime call replays these records in order. renderHomeScreens fills the list
  // before saving the settings and empties it afterwards, so only the download pictures show them.
  QList<DownloadTask> reports;

  void bind(std::shared_ptr<LauncherDataStore>) override {}
  // Hands each record to onTask and then finishes with an empty optional; nothing is downloaded.
  QCoro::Task<std::optional<QString>> ensureJavaRuntime(TaskCallback onTask, AppStrings) override {
    for (const DownloadTask& task : reports) onTask(task);
    co_return std::nullopt;
  }
  // The client preparation and the update check finish at once and report no tasks.
  QCoro::Task<std::optional<QString>> ensureGameClient(TaskCallback, AppStrings) override { co_return std::nullopt; }
  QCoro::Task<std::shared_ptr<GameProcess>> launchGameProcess(GameLaunchInputs) override {
    // Any picture path that tries to start a game ends the run; renderLauncherScreens catches the
    // exception and returns 1. The unreachable co_return is what makes this body a coroutine, so
    // the exception travels through the returned task.
    throw std::runtime_error("the screen renderer starts no games");
    co_return std::shared_ptr<GameProcess>();
  }
  QCoro::Task<void> checkLauncherUpdate(TaskCallback, UpdateAnnouncementCallback, AppStrings) override { co_return; }
  void clearRuntimeCache() override {}
  void clearClientCache() override {}
  void cancelRuntimeDownload() override {}
  void cancelClientDownload() override {}
};

// Keeps passwords in memory, keyed by account. The vault is shared through options.vault, so the
// catalogue and moderation renderers, which get the same options, see what was written here.
class PreviewVault final : public CredentialVault {
 public:
  QCoro::Task<std::optional<QString>> readPassword(QString account) override {
    // An unknown account gives an empty optional, not an empty string, so "never saved" stays
    // distinct from a saved empty password.
    if (!items_.contains(account)) co_return std::nullopt;
    co_return items_.value(account);
  }
  QCoro::Task<void> writePassword(QString account, QString password) override {
    items_.insert(account, password);
    co_return;
  }
  QCoro::Task<void> deletePassword(QString account) override {
    items_.remove(account);
    co_return;
  }

 private:
  QHash<QString, QString> items_;
};

// A stand-in for the auth service on 127.0.0.1: any login signs in, except "wrong-player" (a wrong
// password) and "slow-player" (never answered, to show the busy state); the login "taken" cannot
// register. The payments service beside it knows a balance and the sandbox's offer, unless its
// package list is switched off.
// The website's character editor as the pictures show it inside the launcher.
QByteArray characterEditorPage() {
  // Fixed HTML answered for any /site/…/character path. It is only seen in the "character"
  // picture, once the web view has loaded it.
  return QByteArrayLiteral(
      "<!doctype html><html><head><meta charset=\"utf-8\"><style>"
      "body{margin:0;font-family:Roboto,sans-serif;background:#14182a;color:#eef1f8}"
      "main{display:flex;gap:32px;padding:28px;align-items:center}"
      ".figure{width:180px;height:260px;border-radius:24px;background:linear-gradient(#ffb347,#ff7a18)}"
      ".swatch{display:inline-block;width:36px;height:36px;border-radius:50%;margin-right:10px}"
      "button{font:inherit;padding:10px 22px;border:0;border-radius:12px;background:#ff8a00;color:#fff}"
      "</style></head><body><main><div class=\"figure\"></div><div><h2>Neo</h2><p>Pick a colour</p>"
      "<p><span class=\"swatch\" style=\"background:#ff8a00\"></span><span class=\"swatch\" "
      "style=\"background:#1fa39a\"></span><span class=\"swatch\" style=\"background:#7b5cff\"></span></p>"
      "<p><button>Save character</button></p></div></main></body></html>");
}

// One server answers every base address the session uses; answer tells the services apart by path
// prefix.
class PreviewAuthService {
 public:
  // The handler captures this, so each request reads packagesDown_ as it is at that moment;
  // setPackagesDown changes the very next answer.
  PreviewAuthService() : server_([this](const ui::PreviewHttpServer::Request& request) { return answer(request); }) {}

  // Addresses on the server's own host and port; renderLanguage derives every service base URI
  // from these.
  QUrl url(const QString& path) const { return server_.url(path); }
  void setPackagesDown(bool down) { packagesDown_ = down; }

 private:
  // The exact auth paths are tested before the general "/auth/" prefix, which would otherwise
  // answer them all with a bare success.
  ui::PreviewHttpServer::Answer answer(const ui::PreviewHttpServer::Request& request) const {
    // Shared success fragment; login and register wrap it in braces to make a whole JSON object.
    const QByteArray user = R"("type":"success","userId":"42","token":"preview-token")";
    const QByteArray& path = request.path;
    const QByteArray& body = request.body;
    if (path == "/auth/login/launcherPC") {
      // The set third field leaves the request unanswered, so a sign-in with this login stays
      // pending until runToEnd's limit runs out.
      if (body.contains("slow-player")) return {{}, {}, true};  // never answered
      return {body.contains("wrong-player") ? QByteArray(R"({"type":"error_message","message":"Incorrect password"})")
                                            : "{" + user + "}"};
    }
    if (path == "/auth/register/launcherPC") {
      // The quoted match catches only a JSON string equal to taken. A login such as "mistaken"
      // contains `taken"` but not `"taken"`, so it registers.
      return {body.contains(R"("taken")") ? QByteArray(R"({"type":"error","error":"0"})") : "{" + user + "}"};
    }
    if (path == "/auth/email/bind/check") return {R"({"type":"success","email":"neo@example.com","isConfirmedEmail":true})"};
    if (path.startsWith("/auth/")) return {R"({"type":"success"})"};
    if (path.startsWith("/launcher/")) return {R"({"status":"sent"})"};
    if (path.startsWith("/messenger/")) return ui::messengerPreviewAnswer(request);
    if (path == "/payments/balance") return {R"({"type":"success","balance":1250,"currency":"VELTOS"})"};
    if (path == "/payments/topup/packages") {
      // While switched off, the package list answers with an error; the balance path above is
      // unaffected.
      if (packagesDown_) return {R"({"type":"error","error":"maintenance"})"};
      return {R"({"type":"success","items":[)"
              R"({"id":"veltos-50","veltosAmount":50,"realMoneyAmount":99,"realMoneyCurrency":"USD"},)"
              R"({"id":"veltos-120","veltosAmount":120,"realMoneyAmount":199,"realMoneyCurrency":"USD"},)"
              R"({"id":"veltos-300","veltosAmount":300,"realMoneyAmount":449,"realMoneyCurrency":"USD"},)"
              R"({"id":"veltos-650","title":"Popular pack","veltosAmount":650,"realMoneyAmount":899,"realMoneyCurrency":"USD"},)"
              R"({"id":"veltos-1400","veltosAmount":1400,"realMoneyAmount":1799,"realMoneyCurrency":"USD"},)"
              R"({"id":"veltos-3000","title":"Creator chest","veltosAmount":3000,"realMoneyAmount":3499,"realMoneyCurrency":"USD"}]})"};
    }
    if (path.startsWith("/users/")) {
      // mid(6) drops "/users" but keeps the slash, e.g. "/users/42" becomes "/42". With no answer
      // from previewUsersAnswer the path falls through to the checks below.
      if (auto users = ui::previewUsersAnswer(path.mid(6))) return {*users};
    }
    // The explicit content type makes the web view treat the bytes as HTML.
    if (path.startsWith("/site/") && path.endsWith("/character")) return {characterEditorPage(), "text/html; charset=utf-8"};
    // Every other path, including "/cdn/…", gets a default-constructed answer.
    return {};
  }

  // Declared before server_, so the flag is initialised before the server can call answer.
  bool packagesDown_ = false;
  ui::PreviewHttpServer server_;
};

// The main screen opens nothing outside and sees a machine with 16 GiB of memory.
ui::HomeEnvironment previewEnvironment() {
  // A new environment per call, so each shell gets its own callbacks. openUrl reports failure and
  // chooseFolder returns an empty path, so nothing leaves the process.
  ui::HomeEnvironment environment;
  environment.openUrl = [](const QUrl&) { return false; };
  environment.chooseFolder = [](QWidget*, const QString&, const QString&) { return QString(); };
  environment.memoryPlan = []() -> QCoro::Task<SystemMemoryPlan> { co_return SystemMemoryPlan::forTotalMemory(16384); };
  environment.followApplicationState = false;
  environment.desktopMessengerCards = false;
  return environment;
}

DownloadTask previewDownload(const QString& id, const QString& title, const QString& version, DownloadStatus status,
                             double progress, const QString& speed, const QString& remaining) {
  // Only the listed fields are set; the rest keep DownloadTask's defaults. progress is a fraction,
  // e.g. 0.42 beside "18s" remaining.
  DownloadTask task;
  task.id = id;
  task.title = title;
  task.version = version;
  task.status = status;
  task.progress = progress;
  task.speedLabel = speed;
  task.remainingLabel = remaining;
  return task;
}

// The editor's page has loaded (or failed), within a few seconds.
void waitForCharacterEditor(ui::CharacterPage& page) {
  // Polls in 50 ms slices for at most 20 s while the page is still loading.
  QDeadlineTimer deadline(20000);
  while (page.view() == ui::CharacterPage::View::loading && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  // The fallback card is already painted, so the extra wait is skipped.
  if (page.view() == ui::CharacterPage::View::fallback) return;
  // The page paints its first frame after it reports the load.
  QDeadlineTimer paint(600);
  while (!paint.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Lets posted events, layouts and deferred deletes run.
void settle() {
  // Four rounds, because a deferred delete or a layout pass can post more events. Deferred deletes
  // are not dispatched by the plain sendPostedEvents call, so they are flushed with their own
  // call.
  for (int round = 0; round < 4; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

// The pictures of this file: the screens do not depend on the layout they are made for.
class Renderer {
 public:
  // settle is handed to ScreenPictures as its step for letting a screen finish before it is
  // captured.
  Renderer(QString directory, QString language) : pictures_(std::move(directory), std::move(language), settle) {}

  void picture(const QString& screen, bool dark, const std::function<QWidget*()>& make,
               const std::function<void(QWidget*)>& prepare = {}) {
    // The bool ScreenPictures passes to the factory is ignored, so one widget factory serves every
    // layout. make is captured by reference and must not be used after this call returns.
    pictures_.picture(screen, dark, [&make](bool) { return make(); }, prepare);
  }
  void save(const QPixmap& picture, const QString& screen, const QString& layout) {
    pictures_.save(picture, screen, layout);
  }
  // True once ScreenPictures has failed to write any picture.
  bool failed() const { return pictures_.failed(); }

 private:
  ui::ScreenPictures pictures_;
};

void typeInto(QWidget* screen, const QString& field, const QString& text) {
  // A field with that object name that is missing or not a QLineEdit is skipped silently; the
  // picture is then taken without the text.
  if (auto* input = screen->findChild<QLineEdit*>(field)) input->setText(text);
}

// Saves the settings as they are, which starts the downloads' preparation again.
QCoro::Task<void> saveSettings(SettingsController& settings) {
  // Dereferences settings(), so callers must check that settings are loaded, as the downloads step
  // does.
  co_await settings.updateSettings(*settings.settings());
}

// Wraps the load in a task of its own so runToEnd can wait on it.
QCoro::Task<void> loadOffer(WalletController& wallet) { co_await wallet.loadTopUpPackages(); }

// The top-up screen as the shell opens it: the dialog in the wide layout (held inside the picture),
// the page over the shell in the narrow one.
void showTopUpInside(ui::HomeShell* shell, Account& s) {
  WalletController& wallet = s.session()->wallet();
  // The URL hook reports success without opening anything.
  const ui::TopUpHooks hooks{[](const QUrl&) { return true; }};
  // The wide layout gets a dialog sized to the shell; the narrow one pushes a page onto the
  // shell's routes.
  if (shell->isWideLayout()) {
    embedDialog(shell, new ui::TopUpDialog(wallet, s.settings(), hooks, shell->size()));
  } else {
    shell->routes()->push(new ui::TopUpPage(wallet, s.settings(), hooks));
  }
}

// The main screen's own screens, signed in: the profile, the app settings page, the dialogs, the
// top-up screens, and the floating panels while files download.
void renderHomeScreens(Renderer& r, Account& s, PreviewPlatform& platform, PreviewAuthService& services) {
  // Every picture builds a new shell, so earlier pictures leave no open section or sheet behind.
  const auto shell = [&s] { return new ui::HomeShell(s, {}, previewEnvironment()); };
  // Only valid for widgets made by the shell factory above; all prepare callbacks that use it
  // belong to shell pictures.
  const auto asShell = [](QWidget* screen) { return static_cast<ui::HomeShell*>(screen); };

  // The top-up screens: first while the payments service cannot list its packages, then with them.
  WalletController& wallet = s.session()->wallet();
  // The balance is loaded before both top-up pictures so they show it.
  runToEnd(wallet.refreshWalletBalance());
  // The wallet first holds a failed package list, for the "unavailable" picture.
  services.setPackagesDown(true);
  runToEnd(loadOffer(wallet));
  r.picture(QStringLiteral("top_up_unavailable"), false, shell,
            [&s, asShell](QWidget* screen) { showTopUpInside(asShell(screen), s); });
  services.setPackagesDown(false);
  // A request the screens above started may still be failing: ask until the offer is there.
  for (int attempt = 0; attempt < 3 && wallet.topUpPackages().isEmpty(); ++attempt) runToEnd(loadOffer(wallet));
  r.picture(QStringLiteral("top_up"), false, shell,
            [&s, asShell](QWidget* screen) { showTopUpInside(asShell(screen), s); });

  r.picture(QStringLiteral("profile"), false, shell,
            [asShell](QWidget* screen) { asShell(screen)->openSection(ui::HomeSection::settings); });
  // Built on its own, with no shell and a null parent.
  r.picture(QStringLiteral("app_settings"), false,
            [&s] { return new ui::AppSettingsPage(s.settings(), [](const QUrl&) { return true; }, nullptr, [] {}); });
  // The profile settings window, the crop window of each picture and the character step.
  r.picture(QStringLiteral("profile_settings"), false, shell, [&s, asShell](QWidget* screen) {
    asShell(screen)->openSection(ui::HomeSection::settings);
    embedDialog(screen, new ui::ProfileSettingsDialog(s, *s.session(), {}));
  });
  for (const ProfileImageTarget target : {ProfileImageTarget::avatar, ProfileImageTarget::header}) {
    // The two targets give two pictures, "crop_avatar" and "crop_cover".
    const QString name = target == ProfileImageTarget::avatar ? QStringLiteral("crop_avatar") : QStringLiteral("crop_cover");
    r.picture(name, false, shell, [&s, asShell, target](QWidget* screen) {
      asShell(screen)->openSection(ui::HomeSection::settings);
      QImage art(QString(ui::LauncherTheme::backgroundArtPath(1400)));
      // If the theme's background art cannot be read, a 1200 × 800 image filled with the top-bar
      // colour keeps the crop dialog from opening empty.
      if (art.isNull()) {
        art = QImage(1200, 800, QImage::Format_RGB32);
        art.fill(QColor(ui::palette::kTopBar));
      }
      QByteArray bytes;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      // Encoded as JPEG at quality 85, so PickedPicture carries real file bytes and a size equal
      // to their count.
      art.save(&buffer, "JPEG", 85);
      ui::PickedPicture picked{QStringLiteral("island.jpg"), bytes.size(), bytes};
      embedDialog(screen, new ui::CropDialog(s, s.session()->profile(), ui::cropTargetConfig(target), picked, {}));
    });
  }
  // The character editor in its web view (where this build has one), and the card shown without one.
  r.picture(QStringLiteral("character"), false, shell, [asShell](QWidget* screen) {
    asShell(screen)->openSection(ui::HomeSection::character);
    // Waits only when the section really contains a CharacterPage.
    if (auto* page = screen->findChild<ui::CharacterPage*>()) waitForCharacterEditor(*page);
  });
  r.picture(QStringLiteral("character_unavailable"), false, [&s] {
    ui::CharacterPageActions actions;
    // The web engine factory returns null, so the page is built without a web view.
    actions.webEngine = [] { return static_cast<ui::CharacterWebEngine*>(nullptr); };
    return new ui::CharacterPage(s, *s.session(), std::move(actions));
  });
  r.picture(QStringLiteral("game_settings"), false, shell, [&s](QWidget* screen) {
    // Uses the same 16384 memory plan as previewEnvironment, so the dialog and the shell agree.
    ui::presentSheet(
        new ui::GameSettingsDialog(s.settings(), SystemMemoryPlan::forTotalMemory(16384), previewEnvironment(), screen));
  });
  r.picture(QStringLiteral("language_picker"), false, shell, [&s, asShell](QWidget* screen) {
    asShell(screen)->openSection(ui::HomeSection::settings);
    ui::presentSheet(new ui::LanguagePickerSheet(s.settings(), screen));
  });
  r.picture(QStringLiteral("game_failure"), false, shell, [&s](QWidget* screen) {
    const AppStrings strings = s.strings();
    const QString log = QStringLiteral("/Users/neo/Tessora/clients/tessora/game/logs/launcher-latest.log");
    // The report uses the out-of-memory wording, a "1" and the fixed log path, all from the
    // account's string table for the current language.
    const QString report = strings.gameFailureDetails(strings.gameFailureOutOfMemoryAction(), QStringLiteral("1"), log,
                                                      strings.gameFailureOutOfMemoryReason());
    ui::presentSheet(new ui::GameFailureDialog(strings, report, log, [](const QUrl&) { return true; }, screen));
  });

  // The messenger: the dialog list, then the group's chat with its history.
  r.picture(QStringLiteral("messenger"), false, shell,
            [asShell](QWidget* screen) { asShell(screen)->openSection(ui::HomeSection::messenger); });
  // The messenger pictures are skipped when no session exists.
  if (UserSession* session = s.session()) {
    // Opening the group dialog first makes every shell built afterwards show its chat.
    runToEnd(session->messenger().openDialogById(ui::kPreviewGroupDialogId));
    r.picture(QStringLiteral("messenger_chat"), false, shell,
              [asShell](QWidget* screen) { asShell(screen)->openSection(ui::HomeSection::messenger); });
    // The group window of the conference (the preview player is one of its administrators), and
    // the new-dialog window in both of its modes.
    r.picture(QStringLiteral("messenger_group"), false, shell, [asShell](QWidget* screen) {
      asShell(screen)->openSection(ui::HomeSection::messenger);
      if (auto* page = screen->findChild<ui::MessengerPage*>()) page->showGroupWindow();
    });
    // The edit window of the player's last message in the chat.
    r.picture(QStringLiteral("messenger_edit"), false, shell, [asShell, session](QWidget* screen) {
      asShell(screen)->openSection(ui::HomeSection::messenger);
      auto* page = screen->findChild<ui::MessengerPage*>();
      const QList<MessengerMessage>& messages = session->messenger().messages();
      // Searches from the newest message back for the player's own undeleted text message; if
      // there is none, no edit window opens.
      const auto own = std::find_if(messages.crbegin(), messages.crend(), [&](const MessengerMessage& m) {
        return m.fromUserId == session->user().userId() && !m.deleted && m.kind == MessengerMessageKind::text;
      });
      if (page && own != messages.crend()) page->showEditWindow(*own);
    });
    // With the dialog closed, the new-dialog pictures open over the dialog list, and the
    // notification below is for a dialog that is not open.
    session->messenger().closeDialog();
    r.picture(QStringLiteral("messenger_new_dialog"), false, shell, [asShell](QWidget* screen) {
      asShell(screen)->openSection(ui::HomeSection::messenger);
      if (auto* page = screen->findChild<ui::MessengerPage*>()) page->showNewDialog();
    });
    r.picture(QStringLiteral("messenger_new_conference"), false, shell, [asShell](QWidget* screen) {
      asShell(screen)->openSection(ui::HomeSection::messenger);
      auto* page = screen->findChild<ui::MessengerPage*>();
      // The sheet is filled only when the page exists and returns one.
      ui::NewDialogSheet* sheet = page ? page->showNewDialog() : nullptr;
      if (!sheet) return;
      sheet->setMode(ui::NewDialogSheet::Mode::conference);
      if (auto* title = sheet->findChild<QLineEdit*>(QStringLiteral("messenger_conference_title_field"))) {
        title->setText(QStringLiteral("Raid night"));
      }
      if (auto* friends = sheet->findChild<ui::PersonRowList*>(QStringLiteral("messenger_friend_picker"))) {
        friends->press(0);
        friends->press(2);
      }
    });
    // A message in a dialog that is not open: the bar over the window.
    r.picture(QStringLiteral("messenger_notification"), false, shell, [session](QWidget*) {
      // Fed straight into the frame handler, since no WebSocket is connected.
      session->messenger()._handleFrame(QStringLiteral(
          R"({"type":"message/notify","message":{"id":"n1","dialogId":11,"text":"Are you coming? The race starts in five minutes.","fromLogin":"cora"},"dialog":{"id":11,"member":{"userId":"7","login":"cora","realName":"Cora Creator"},"unread":3}})"));
    });
  }
  // Friends: the lists, the requests, a search, the invitation, a friend's profile, an invitation link's question.
  const auto openFriends = [asShell](QWidget* screen) { asShell(screen)->openSection(ui::HomeSection::friends); };
  r.picture(QStringLiteral("friends"), false, shell, openFriends);
  r.picture(QStringLiteral("friends_requests"), false, shell, [asShell](QWidget* screen) {
    asShell(screen)->openSection(ui::HomeSection::friends);
    if (auto* page = screen->findChild<ui::FriendsPage*>()) page->selectTab(ui::FriendsPage::Tab::incoming);
  });
  r.picture(QStringLiteral("friends_search"), false, shell, [asShell](QWidget* screen) {
    asShell(screen)->openSection(ui::HomeSection::friends);
    if (auto* page = screen->findChild<ui::FriendsPage*>()) {
      page->searchField()->setText(QStringLiteral("ri"));
      // runToEnd waits for the search to finish before the picture is taken.
      runToEnd(page->runPendingSearch());
    }
  });
  r.picture(QStringLiteral("friend_invite"), false, shell, [&s, openFriends](QWidget* screen) {
    openFriends(screen);
    LauncherFriendInvite invite{QUrl(QStringLiteral("https://tessora.example/friends/add?invite=preview-invite"))};
    embedDialog(screen, new ui::FriendInviteDialog(invite, s.strings()));
  });
  r.picture(QStringLiteral("friend_profile"), false, shell, [&s, openFriends](QWidget* screen) {
    openFriends(screen);
    // QList::value returns a default LauncherFriend when the list has fewer than two entries.
    const LauncherFriend entry = s.session()->friends().friendsSnapshot().friends.value(1);
    auto* dialog = new ui::FriendProfileDialog(entry, s.session()->profile(), s.strings(), [](const QString&) {});
    LauncherUserProfile profile;
    profile.userId = entry.userId;
    profile.login = entry.login;
    profile.realName = entry.realName;
    profile.status = QStringLiteral("Building a lighthouse on every island.");
    // The profile is handed over directly instead of being requested.
    dialog->showProfile(profile);
    embedDialog(screen, dialog);
  });
  r.picture(QStringLiteral("friend_invite_question"), false, shell, [&s](QWidget* screen) {
    LauncherFriend inviter;
    inviter.userId = QStringLiteral("1019");
    inviter.login = QStringLiteral("sky_weaver");
    inviter.realName = QStringLiteral("Skye Weaver");
    embedDialog(screen, new ui::FriendInviteQuestion(inviter, s.strings()));
  });

  // Java downloading, the game client waiting, a failed launcher update; a success notice on top.
  platform.reports = {
      previewDownload(QStringLiteral("launcher-update"), QStringLiteral("Tessora Launcher"), QStringLiteral("1.4.2"),
                      DownloadStatus::failed, 0.1, QStringLiteral("0 MB/s"), QString()),
      previewDownload(QStringLiteral("client-tessora"), QStringLiteral("Tessora client"), QStringLiteral("1.20.4"),
                      DownloadStatus::queued, 0, QStringLiteral("0 MB/s"), s.strings().queued()),
      previewDownload(QStringLiteral("runtime-java17"), QStringLiteral("Java 17"), QStringLiteral("17.0.9"),
                      DownloadStatus::downloading, 0.42, QStringLiteral("6.4 MB/s"), QStringLiteral("18s"))};
  // Saving runs the downloads' preparation again, which replays the three records above. The step
  // is skipped when no settings are loaded.
  if (s.settings().settings()) runToEnd(saveSettings(s.settings()));
  r.picture(QStringLiteral("home_downloads"), false, shell, [&s, asShell](QWidget* screen) {
    asShell(screen)->showNotice(s.strings().gameLaunched(), ui::NoticeKind::success);
  });
  r.picture(QStringLiteral("profile_downloads"), false, shell,
            [asShell](QWidget* screen) { asShell(screen)->openSection(ui::HomeSection::settings); });
  // Cleared so preparations run later, including those of the other renderers, report nothing.
  platform.reports.clear();
}

bool renderLanguage(const QString& directory, const QString& language, PreviewAuthService& auth) {
  // A new HOME per language keeps settings and credentials from one language out of the next;
  // QTemporaryDir deletes the folder when this function returns.
  QTemporaryDir home;
  if (!home.isValid()) return false;
  qputenv("HOME", home.path().toUtf8());

  PreviewPlatform platform;
  SessionOptions options;
  // Every base address is on the one local server, under the prefixes answer routes.
  options.authBaseUri = auth.url(QStringLiteral("/auth/"));
  options.launcherBaseUri = auth.url(QStringLiteral("/launcher"));
  options.paymentsBaseUri = auth.url(QStringLiteral("/payments"));
  options.usersBaseUri = auth.url(QStringLiteral("/users"));
  options.usersImageBaseUri = auth.url(QStringLiteral("/cdn/"));
  options.vault = std::make_shared<PreviewVault>();
  options.messengerBaseUri = auth.url(QStringLiteral("/messenger"));
  options.messengerWebSocketUri = QUrl();  // the pictures need no real-time connection
  options.websiteBaseUri = auth.url(QStringLiteral("/site"));
  auto session = std::make_unique<Account>(true, platform, options);
  // The environment is set up and the language applied before any screen is built, so every
  // picture uses this language.
  runToEnd(session->initializeLocalEnvironment());
  runToEnd(session->settings().updateLanguage(language));
  runToEnd(session->restoreSavedCredentials(false));
  Account& s = *session;
  Renderer r(directory, language);

  const auto welcome = [&s] { return new ui::WelcomeScreen(s, [] {}, [] {}); };
  const auto login = [&s] { return new ui::LoginScreen(s, [] {}); };
  const auto registration = [&s] { return new ui::RegisterScreen(s, [] {}, [] {}); };

  r.picture(QStringLiteral("welcome_choice"), true, welcome);
  r.picture(QStringLiteral("welcome_first_time"), true, welcome, [](QWidget* screen) {
    static_cast<ui::WelcomeScreen*>(screen)->showView(ui::WelcomeScreen::View::firstTime);
  });
  r.picture(QStringLiteral("login"), true, login);
  r.picture(QStringLiteral("login_checks"), true, login, [](QWidget* screen) {
    // Only a short password is typed; submitting shows the form's own checks.
    typeInto(screen, QStringLiteral("login_password_field"), QStringLiteral("abc"));
    static_cast<ui::LoginScreen*>(screen)->submit();
  });
  r.picture(QStringLiteral("register"), true, registration);
  // The values are typed and submitted so the form's checks show their messages in the picture.
  r.picture(QStringLiteral("register_checks"), true, registration, [](QWidget* screen) {
    typeInto(screen, QStringLiteral("register_username_field"), QStringLiteral("neo the one"));
    typeInto(screen, QStringLiteral("register_email_field"), QStringLiteral("neo@mail"));
    typeInto(screen, QStringLiteral("register_password_field"), QStringLiteral(" secret"));
    static_cast<ui::RegisterScreen*>(screen)->submit();
  });
  r.picture(QStringLiteral("checking"), true, [&s] { return new ui::AuthBootstrapScreen(s); });
  r.picture(QStringLiteral("connection"), true, [&s] { return new ui::AuthConnectionErrorScreen(s); });

  // A refused registration and a wrong password: the service's answer in the banner.
  runToEnd(s.registerAccount(QStringLiteral("neo@example.com"), QStringLiteral("secret1"), QStringLiteral("taken")));
  // The account still holds the refusal from the registerAccount call above, and the screen built
  // afterwards shows it; the typed fields only fill the form.
  r.picture(QStringLiteral("register_refused"), true, registration, [](QWidget* screen) {
    typeInto(screen, QStringLiteral("register_username_field"), QStringLiteral("taken"));
    typeInto(screen, QStringLiteral("register_email_field"), QStringLiteral("neo@example.com"));
  });
  runToEnd(s.signIn(QStringLiteral("wrong-player"), QStringLiteral("secret1")));
  // Same pattern: the wrong-password answer from the signIn call above is what the banner shows.
  r.picture(QStringLiteral("login_refused"), true, login, [](QWidget* screen) {
    typeInto(screen, QStringLiteral("login_email_field"), QStringLiteral("wrong-player"));
  });

  // Signed in: the main screen's frame; signed out again: the welcome screen for a returning player.
  runToEnd(s.signIn(QStringLiteral("neo"), QStringLiteral("secret1")));
  // The balance is loaded so the main screen shows it.
  runToEnd(s.session()->wallet().refreshWalletBalance());
  r.picture(QStringLiteral("home"), false, [&s] { return new ui::HomeShell(s, {}, previewEnvironment()); });
  renderHomeScreens(r, s, platform, auth);
  // Signing out after the main-screen pictures gives the welcome screen its returning-player view.
  runToEnd(s.signOut());
  r.picture(QStringLiteral("welcome_returning"), true, welcome);

  // A sign-in that is still running.
  runToEnd(s.signIn(QStringLiteral("slow-player"), QStringLiteral("secret1")), 50);
  // The sign-in was left running by runToEnd's 50 limit, since the server never answers it, so the
  // login screen shows the busy state.
  r.picture(QStringLiteral("login_busy"), true, login, [](QWidget* screen) {
    typeInto(screen, QStringLiteral("login_email_field"), QStringLiteral("slow-player"));
    typeInto(screen, QStringLiteral("login_password_field"), QStringLiteral("secret1"));
  });

  // The notification card has one size and no string table.
  DesktopMessengerNotificationApp card(QStringLiteral("Neo"),
                                       QStringLiteral("Are you coming? We are starting the sky-island race in five "
                                                      "minutes, the whole team is already on the server."),
                                       7, [](const QStringList&) { return true; });
  // The card is laid out and shown without a window appearing on screen.
  card.setAttribute(Qt::WA_DontShowOnScreen);
  // Stopped so the card cannot close itself while it is being captured.
  card.autoCloseTimer()->stop();
  card.show();
  settle();
  QPixmap cardPicture(card.size());
  // Filled first, so parts the card leaves unpainted come out in the page colour.
  cardPicture.fill(QColor(ui::palette::kPageBackground));
  card.render(&cardPicture, QPoint(), QRegion(), QWidget::DrawChildren);
  // The layout name "card" stands in place of wide or narrow.
  r.save(cardPicture, QStringLiteral("notification"), QStringLiteral("card"));

  // The account is disposed and its pending deletes settled before the other renderers build their
  // own accounts on the same platform and options.
  session->dispose();
  session.reset();
  settle();
  const bool catalogue = ui::renderCatalogScreens(directory, language, platform, options);
  // Both renderers run before the results are combined, so a catalogue failure does not skip the
  // moderation pictures.
  const bool moderation = ui::renderModerationScreens(directory, language, platform, options);
  return catalogue && moderation && !r.failed();
}

}  // namespace

int renderLauncherScreens(const QString& directory, const QStringList& languages, const QStringList& screens) {
  // Widgets cannot be created without a QApplication, so the run stops with 1 before anything is
  // written.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    std::fprintf(stderr, "The screen renderer needs a QApplication\n");
    return 1;
  }
  if (!QDir().mkpath(directory)) {
    std::fprintf(stderr, "Could not create %s\n", qPrintable(directory));
    return 1;
  }
  // The animation setting and HOME are saved here and put back after rendering, whether it
  // succeeds or throws.
  const bool animations = ui::LauncherTheme::animationsEnabled();
  ui::LauncherTheme::setAnimationsEnabled(false);
  const std::optional<QByteArray> previousHome =
      qEnvironmentVariableIsSet("HOME") ? std::optional<QByteArray>(qgetenv("HOME")) : std::nullopt;
  bool ok = true;
  try {
    PreviewAuthService auth;
    ui::clippingReport().clear();
    ui::screenSelection() = screens;
    // Writing `&& ok` last makes every language render even after an earlier one failed.
    for (const QString& language : languages) ok = renderLanguage(directory, language, auth) && ok;
    // Texts that do not fit their space, for the layouts to be fixed (not the wordings shortened).
    QFile report(QDir(directory).filePath(QStringLiteral("clipped-texts.txt")));
    // If the report cannot be opened, it is not written; the count is still printed and ok is
    // unchanged.
    if (report.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      for (const QString& line : std::as_const(ui::clippingReport())) report.write(line.toUtf8() + '\n');
    }
    std::fprintf(stderr, "%lld cut-off texts (clipped-texts.txt)\n", static_cast<long long>(ui::clippingReport().size()));
  } catch (const std::exception& e) {
    // Catches exceptions thrown while rendering, such as the one from launchGameProcess; the
    // restore steps below still run.
    std::fprintf(stderr, "Screen rendering failed: %s\n", e.what());
    ok = false;
  }
  // HOME goes back to its earlier value, or is removed again if it was not set before.
  if (previousHome) {
    qputenv("HOME", *previousHome);
  } else {
    qunsetenv("HOME");
  }
  // The screen selection is global, so it is cleared to keep it from affecting later code in the
  // same process.
  ui::screenSelection().clear();
  ui::LauncherTheme::setAnimationsEnabled(animations);
  return ok ? 0 : 1;
}

}  // namespace tessora
