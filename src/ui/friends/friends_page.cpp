/*
 * Builds the Friends section widget and keeps it in step with the friends controller. The
 * constructor lays out a header row, a search field, an error strip, three tab buttons and a
 * stacked body, then connects the controller's change signals to rebuild and the language change
 * to retranslate. rebuild reads the controller's snapshot each time and decides what the badge,
 * tabs and body show. Text of two or more trimmed characters switches the page to search mode:
 * each edit drops the pending search and schedules a new one on the injected clock, and a result
 * is kept only if the field still holds the same query. Entry actions mark the user as busy in the
 * list model for as long as the controller call runs.
 */
#include "ui/friends/friends_page.h"

#include "ui/widgets/button_row.h"

#include "services/clock.h"
#include "state/account.h"
#include "state/friends_controller.h"
#include "state/profile_controller.h"
#include "state/settings_controller.h"
#include "ui/friends/friend_dialogs.h"
#include "ui/friends/friend_list_view.h"
#include "ui/friends/social_widgets.h"
#include "ui/home/home_sections.h"
#include "ui/home/page_header.h"
#include "ui/widgets/launcher_widgets.h"
#include "utils/detached_task.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tessora::ui {

namespace {
// Indices into body_; they match the order in which the constructor adds the list, the empty label
// and the progress page, and rebuild depends on that order.
enum BodyPage { listPage = 0, emptyPage = 1, progressPage = 2 };
}

FriendsPage::FriendsPage(Account& account, FriendsController& friends, ProfileController& profiles, Clock& clock,
                         FriendsPageActions actions, QWidget* parent)
    : QWidget(parent), account_(account), friends_(friends), profiles_(profiles), clock_(clock), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("friends_page"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(32, 28, 32, 20);
  column->setSpacing(14);

  auto* top = new QHBoxLayout();
  header_ = new PageHeader(this);
  top->addWidget(header_, 1);
  badge_ = makePlainLabel(QStringLiteral("friends_incoming_badge"), TextSize::caption, QFont::Bold, role::kBadge, this);
  LauncherTheme::setTone(badge_, Tone::danger);
  badge_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);  // not stretched where the header is hidden
  top->addWidget(badge_, 0, Qt::AlignVCenter);
  refresh_ = makeButton(QStringLiteral("friends_refresh"), QString(), role::kOutlined, this);
  refresh_->setIcon(LauncherTheme::glyphIcon(Glyph::refresh, 20, QColor(palette::kText)));
  LauncherTheme::setStyleProperty(refresh_, "iconOnly", true);
  // A manual refresh passes false, while the load at the end of the constructor passes true.
  connect(refresh_, &QPushButton::clicked, this,
          [this] { startDetached(friends_.refreshFriends(false), QStringLiteral("Friends refresh")); });
  top->addWidget(refresh_, 0, Qt::AlignVCenter);
  invite_ = makeButton(QStringLiteral("friends_invite"), QString(), role::kFilled, this);
  invite_->setIcon(LauncherTheme::glyphIcon(Glyph::personAdd, 20, QColor(palette::kText)));
  connect(invite_, &QPushButton::clicked, this,
          [this] { startDetached(showInviteDialog(), QStringLiteral("Friend invitation")); });
  top->addWidget(invite_, 0, Qt::AlignVCenter);
  column->addLayout(top);

  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("friends_search"));
  search_->setClearButtonEnabled(true);
  search_->setMinimumHeight(44);
  search_->addAction(LauncherTheme::glyphIcon(Glyph::search, 20, QColor(palette::kTextMuted)), QLineEdit::LeadingPosition);
  // textChanged also fires for the clear button and for programmatic changes, so clearing the
  // field leaves search mode through the same path.
  connect(search_, &QLineEdit::textChanged, this, &FriendsPage::onSearchTextChanged);
  column->addWidget(search_);

  errorStrip_ = new RoundedCard(QColor(palette::kErrorBackground), QColor(palette::kErrorBorder), radius::kCard, this);
  errorStrip_->setObjectName(QStringLiteral("friends_error"));
  auto* errorRow = new QHBoxLayout(errorStrip_);
  errorRow->setContentsMargins(16, 10, 10, 10);
  errorText_ = makePlainLabel(QStringLiteral("friends_error_text"), TextSize::body, QFont::Normal, role::kTextDanger, errorStrip_);
  errorRow->addWidget(errorText_, 1);
  retry_ = makeButton(QStringLiteral("friends_error_retry"), QString(), role::kOutlined, errorStrip_);
  connect(retry_, &QPushButton::clicked, this,
          [this] { startDetached(friends_.refreshFriends(false), QStringLiteral("Friends refresh")); });
  errorRow->addWidget(retry_);
  column->addWidget(errorStrip_);

  // The tabs stand one under another where they do not fit side by side.
  auto* tabRow = new ButtonRow(ButtonRow::Fill::leading, this);
  tabs_ = tabRow;
  const char* tabKeys[] = {"friends_tab_friends", "friends_tab_incoming", "friends_tab_outgoing"};
  // Index i is both the Tab value and the tabButtons_ slot. Capturing it by value makes each
  // button select its own tab.
  for (int i = 0; i < 3; ++i) {
    tabButtons_[i] = makeButton(QString::fromLatin1(tabKeys[i]), QString(), role::kOutlined, tabs_);
    tabButtons_[i]->setCheckable(true);
    connect(tabButtons_[i], &QPushButton::clicked, this, [this, i] { selectTab(Tab(i)); });
    tabRow->addButton(tabButtons_[i]);
  }
  column->addWidget(tabs_);

  body_ = new QStackedWidget(this);
  list_ = new FriendListView(body_);
  list_->setObjectName(QStringLiteral("friends_list"));
  body_->addWidget(list_);
  empty_ = makePlainLabel(QStringLiteral("friends_empty"), TextSize::body, QFont::Normal, role::kTextMuted, body_);
  empty_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  body_->addWidget(empty_);
  // The busy indicator is pinned to the top, and the stretch below it keeps it from being centred
  // in a tall body.
  auto* progress = new QWidget(body_);
  auto* progressColumn = new QVBoxLayout(progress);
  progressColumn->addWidget(new BusyIndicator(QColor(palette::kTopBar), 32, progress), 0, Qt::AlignHCenter | Qt::AlignTop);
  progressColumn->addStretch(1);
  body_->addWidget(progress);
  column->addWidget(body_, 1);

  // open and viewProfile both show the profile. message does nothing when no openDirectDialog hook
  // is set. decline and relationship run detached coroutines, which themselves ignore entries that
  // are already busy.
  connect(&list_->tileDelegate(), &FriendTileDelegate::actionTriggered, this,
          [this](const LauncherFriend& entry, FriendTileAction action) {
            switch (action) {
              case FriendTileAction::open:
              case FriendTileAction::viewProfile: showProfile(entry); break;
              case FriendTileAction::message:
                if (actions_.openDirectDialog) actions_.openDirectDialog(entry.userId);
                break;
              case FriendTileAction::decline: startDetached(decline(entry), QStringLiteral("Friend request decline")); break;
              case FriendTileAction::relationship:
                startDetached(handleAction(entry), QStringLiteral("Friend action"));
                break;
            }
          });
  // Each signal triggers a full rebuild, because rebuild derives everything from the controller's
  // current state.
  connect(&friends_, &FriendsController::friendsChanged, this, &FriendsPage::rebuild);
  connect(&friends_, &FriendsController::loadingChanged, this, &FriendsPage::rebuild);
  connect(&friends_, &FriendsController::friendsErrorChanged, this, &FriendsPage::rebuild);
  connect(&account_.settings(), &SettingsController::languageChanged, this, &FriendsPage::retranslate);

  // retranslate ends with rebuild, so texts and the body are set up before the first refresh has
  // any result.
  retranslate();
  // Starts loading as soon as the page exists.
  startDetached(friends_.refreshFriends(true), QStringLiteral("Friends refresh"));
}

void FriendsPage::setWideLayout(bool wide) {
  wide_ = wide;
  list_->tileDelegate().setWide(wide);
  // Wide layout uses margins 32/28/32/20; narrow uses 16 on every side.
  layout()->setContentsMargins(wide ? 32 : 16, wide ? 28 : 16, wide ? 32 : 16, wide ? 20 : 16);
  header_->setVisible(wide);
  // The subtitle, the invite text and its iconOnly flag depend on wide_, so they must be set
  // again.
  retranslate();
}

// "ab" gives search mode; " a " trims to "a" (size 1), so it does not.
bool FriendsPage::isSearchMode() const { return search_->text().trimmed().size() >= 2; }

void FriendsPage::selectTab(Tab tab) {
  tab_ = tab;
  rebuild();
}

void FriendsPage::retranslate() {
  // Returns early when the account is disposed, so strings are never read from it afterwards.
  if (account_.isDisposed()) return;
  const AppStrings strings = account_.strings();
  header_->setTitle(strings.navFriends());
  header_->setSubtitle(wide_ ? strings.friendsSubtitle() : QString());
  refresh_->setToolTip(strings.refresh());
  invite_->setText(wide_ ? strings.friendInvite() : QString());
  LauncherTheme::setStyleProperty(invite_, "iconOnly", !wide_);
  invite_->setToolTip(strings.friendInvite());
  search_->setPlaceholderText(strings.friendSearchHint());
  retry_->setText(strings.refresh());
  list_->tileDelegate().setStrings(strings);
  rebuild();
}

void FriendsPage::rebuild() {
  if (account_.isDisposed()) return;
  const AppStrings strings = account_.strings();
  const LauncherFriendsSnapshot& snapshot = friends_.friendsSnapshot();
  badge_->setText(badgeText(friends_.incomingFriendRequests()));
  // The badge is hidden at zero instead of showing "0".
  badge_->setVisible(friends_.incomingFriendRequests() > 0);
  refresh_->setEnabled(!friends_.isLoadingFriends());
  errorStrip_->setVisible(friends_.friendsError().has_value());
  errorText_->setText(friends_.friendsError().value_or(QString()));

  const bool searchMode = isSearchMode();
  tabs_->setVisible(!searchMode);
  if (searchMode) {
    list_->friendModel().setEntries(results_);
    empty_->setText(strings.noFriendsFound());
    // searching_ wins over results: while a search is waiting or running, the busy indicator hides
    // any earlier results.
    body_->setCurrentIndex(searching_ ? progressPage : results_.isEmpty() ? emptyPage : listPage);
    return;
  }
  // This order must match Tab and tabButtons_, because tab_ indexes straight into it.
  const QList<LauncherFriend>* lists[] = {&snapshot.friends, &snapshot.incoming, &snapshot.outgoing};
  const QString names[] = {strings.navFriends(), strings.incomingRequests(), strings.outgoingRequests()};
  for (int i = 0; i < 3; ++i) {
    const QString count = QString::number(lists[i]->size());
    // With 3 friends, wide reads "Friends 3" and narrow reads "Friends · 3".
    tabButtons_[i]->setText(names[i] + (wide_ ? QStringLiteral(" ") : QStringLiteral(" · ")) + count);
    tabButtons_[i]->setChecked(int(tab_) == i);
    LauncherTheme::setRole(tabButtons_[i], int(tab_) == i ? role::kFilled : role::kOutlined);
  }
  const QList<LauncherFriend>& shown = *lists[int(tab_)];
  list_->friendModel().setEntries(shown);
  const QString emptyTexts[] = {strings.noFriends(), strings.noIncomingRequests(), strings.noOutgoingRequests()};
  empty_->setText(emptyTexts[int(tab_)]);
  const bool allEmpty = snapshot.friends.isEmpty() && snapshot.incoming.isEmpty() && snapshot.outgoing.isEmpty();
  // The indicator shows only while loading with nothing to display yet; a reload over existing
  // data keeps the list visible.
  if (friends_.isLoadingFriends() && allEmpty) {
    body_->setCurrentIndex(progressPage);
  } else {
    body_->setCurrentIndex(shown.isEmpty() ? emptyPage : listPage);
  }
}

// --- Search --------------------------------------------------------------------------------------

void FriendsPage::onSearchTextChanged(const QString&) {
  // searchTimer_ is a QPointer, so deleting it when nothing is pending is a no-op. Deleting it
  // also nulls the pointer.
  delete searchTimer_;  // a change cancels the pending search
  if (isSearchMode()) {
    searching_ = true;
    scheduleSearch();
  } else {
    // Below two characters, results are dropped so they cannot reappear when search mode comes
    // back.
    searching_ = false;
    results_.clear();
  }
  rebuild();
}

void FriendsPage::scheduleSearch() {
  // Also called from handleAction, so it drops any pending search itself.
  delete searchTimer_;
  // A fresh child object serves as the token for the clock's call; deleting it cancels that call.
  searchTimer_ = new QObject(this);
  clock_.callAfter(kSearchDelay, searchTimer_, [this] {
    // deleteLater, because the callback is running on behalf of this object. The pointer is
    // cleared first so runPendingSearch sees nothing pending.
    searchTimer_->deleteLater();
    searchTimer_ = nullptr;
    startDetached(runSearch(search_->text().trimmed()), QStringLiteral("Player search"));
  });
}

QCoro::Task<void> FriendsPage::runPendingSearch() {
  // Does nothing when no search is waiting, for example when the timer has already fired.
  if (!searchTimer_) co_return;
  // Deleting the token cancels the clock's call, so the search is not run a second time.
  delete searchTimer_;
  co_await runSearch(search_->text().trimmed());
}

QCoro::Task<void> FriendsPage::runSearch(QString query) {
  // The page may be destroyed during the await; self becomes null if that happens.
  QPointer<FriendsPage> self(this);
  QList<LauncherFriend> found = co_await friends_.searchPlayers(query);
  // Results for a text that has changed meanwhile are not shown.
  if (!self || search_->text().trimmed() != query) co_return;
  results_ = std::move(found);
  searching_ = false;
  rebuild();
}

// --- Actions -------------------------------------------------------------------------------------

void FriendsPage::setBusy(const QString& userId, bool busy) {
  if (busy) {
    busy_.insert(userId);
  } else {
    busy_.remove(userId);
  }
  list_->friendModel().setBusyIds(busy_);
}

QCoro::Task<void> FriendsPage::handleAction(LauncherFriend entry) {
  using R = LauncherFriendRelationship;
  // Ignores a second action on an entry that is still in progress, and entries for the user
  // themself.
  if (busy_.contains(entry.userId) || entry.relationship == R::self) co_return;
  if (entry.relationship == R::friends) {
    // A confirmRemoval hook replaces the built-in question.
    const bool confirmed = actions_.confirmRemoval ? actions_.confirmRemoval(entry)
                                                   : askToRemoveFriend(this, entry, account_.strings());
    // Checks busy again, because another action on the same user may have started while the
    // question was open.
    if (!confirmed || busy_.contains(entry.userId)) co_return;
  }
  QPointer<FriendsPage> self(this);
  // The controller is guarded as well, since either object may be gone after the await.
  QPointer<FriendsController> friends(&friends_);
  setBusy(entry.userId, true);
  // Each relationship maps to one controller call: none sends a request, friends removes, incoming
  // accepts, outgoing cancels.
  switch (entry.relationship) {
    case R::none: co_await friends_.sendFriendRequest(entry.userId); break;
    case R::friends: co_await friends_.removeFriend(entry.userId); break;
    case R::incoming: co_await friends_.acceptFriendRequest(entry); break;
    case R::outgoing: co_await friends_.cancelFriendRequest(entry); break;
    case R::self: break;
  }
  if (!self || !friends) co_return;
  // The results hold relationships from before the action, so the search is scheduled again to
  // refresh them.
  if (isSearchMode()) {
    searching_ = true;
    scheduleSearch();
  }
  setBusy(entry.userId, false);
  rebuild();
}

QCoro::Task<void> FriendsPage::decline(LauncherFriend entry) {
  // Unlike handleAction, nothing asks first, and no search is rescheduled or rebuild called here.
  if (busy_.contains(entry.userId)) co_return;
  QPointer<FriendsPage> self(this);
  QPointer<FriendsController> friends(&friends_);
  setBusy(entry.userId, true);
  co_await friends_.declineFriendRequest(entry);
  if (!self || !friends) co_return;
  setBusy(entry.userId, false);
}

void FriendsPage::showDialog(QDialog* dialog) {
  // When a showDialog hook is set, it takes over displaying the dialog.
  if (actions_.showDialog) {
    actions_.showDialog(dialog);
    return;
  }
  // Without the hook, the dialog deletes itself when closed; open() returns at once.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void FriendsPage::showProfile(const LauncherFriend& entry) {
  auto* dialog = new FriendProfileDialog(entry, profiles_, account_.strings(), actions_.openDirectDialog, this);
  showDialog(dialog);
}

QCoro::Task<void> FriendsPage::showInviteDialog() {
  QPointer<FriendsPage> self(this);
  std::optional<LauncherFriendInvite> invite;
  try {
    // invite is set only when the call returns; a thrown error ends the coroutine before invite is
    // read.
    invite = co_await friends_.createFriendInvite();
  } catch (...) {
    co_return;  // the page shows the friends error
  }
  // The page may have been destroyed while the invite was being created.
  if (!self) co_return;
  auto* dialog = new FriendInviteDialog(*invite, account_.strings(), this);
  // Using this as the context drops the connection if the page is destroyed. The message is shown
  // only when a showSuccess hook is set.
  connect(dialog, &FriendInviteDialog::linkCopied, this, [this] {
    if (actions_.showSuccess) actions_.showSuccess(account_.strings().linkCopied());
  });
  showDialog(dialog);
}

}  // namespace tessora::ui
