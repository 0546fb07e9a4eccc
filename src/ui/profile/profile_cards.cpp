/*
 * Builds the top of the Profile section from a preview card and two statistics cards, and keeps
 * them in step with the account. The constructor creates every widget once and ends with
 * setWide(true). setWide switches between the wide layout (4:1 cover, 112-pixel avatar,
 * four-figure card with friend avatars) and the narrow one (2.45:1 cover, 96-pixel avatar,
 * three-figure card), then calls refresh. refresh rereads the strings, the user's names and, when
 * a session exists, its profile, and rewrites every text, picture and friend avatar, so it can run
 * again after any change. eventFilter handles the cover's resizes and the avatar's clicks.
 */
#include "ui/profile/profile_cards.h"

#include "state/account.h"
#include "state/profile_controller.h"
#include "state/user_session.h"
#include "ui/catalog/network_image_loader.h"
#include "ui/friends/social_widgets.h"
#include "ui/friends/user_avatar.h"
#include "ui/home/player_names.h"
#include "ui/widgets/launcher_widgets.h"
#include "utils/detached_task.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessora::ui {

namespace {

// Avatar side lengths in pixels for the wide and narrow layouts; setWide applies one with
// setFixedSize.
constexpr int kWideAvatar = 112;
constexpr int kNarrowAvatar = 96;
// At most this many friend avatars are shown on the wide card; the others count only toward the
// friends figure.
constexpr int kFriendAvatars = 8;

// The cover: the profile's header picture, else the launcher's background art, filling the box.
class CoverPicture : public QWidget {
 public:
  // Repaints only when a finished download's address equals the current picture. A cover requested
  // during paint therefore appears once it arrives, and other downloads are ignored.
  explicit CoverPicture(QWidget* parent) : QWidget(parent) {
    connect(&NetworkImageLoader::shared(), &NetworkImageLoader::finished, this, [this](const QString& address) {
      if (picture_ && picture_->toString() == address) update();
    });
  }
  // Storing the address only schedules a repaint; the download itself is requested from
  // paintEvent.
  void setPicture(std::optional<QUrl> picture) {
    picture_ = std::move(picture);
    update();
  }
  // Invalidating the geometry makes the layout ask heightForWidth again: at ratio 4.0 a
  // 640-pixel-wide cover is 160 high, and at 2.45 it is 261.
  void setRatio(qreal ratio) {
    ratio_ = ratio;
    updateGeometry();
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return int(width / ratio_); }
  QSize sizeHint() const override { return {640, int(640 / ratio_)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Everything drawn is clipped to the panel's rounded shape, so the picture's corners follow
    // the card's.
    shape.addRoundedRect(QRectF(rect()), radius::kPanel, radius::kPanel);
    painter.setClipPath(shape);
    QImage image;
    if (picture_) {
      // The request is sized to the widget's physical width. A picture that is still loading or
      // has failed leaves the image null, so painting falls through to the background art and then
      // to a flat fill.
      const auto result = NetworkImageLoader::shared().request(
          picture_->toString(), NetworkImageLoader::decodeWidthFor(width(), devicePixelRatioF()));
      if (result.state == NetworkImageLoader::State::ready) image = result.image;
    }
    if (image.isNull()) image = QImage(LauncherTheme::backgroundArtPath(width()));
    if (image.isNull()) {
      painter.fillRect(rect(), QColor(palette::kTopBar));
      return;
    }
    // Expanding covers the whole box, and the centred rectangle crops the overflow: a 1920x1080
    // image in a 640x160 box scales to 640x360 and is drawn at y = -100.
    const QSizeF scaled = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height()),
                      image);
  }

 private:
  // Empty when the profile has no header picture; the background art is drawn then.
  std::optional<QUrl> picture_;
  // Starts at the wide layout's ratio, matching the constructor's final setWide(true).
  qreal ratio_ = 4.0;
};

// Null when the profile has no such image; otherwise the address bestUrl returns.
std::optional<QUrl> pictureOf(const std::optional<LauncherUserImage>& image) {
  return image ? image->bestUrl() : std::nullopt;
}

}  // namespace

ProfileCards::ProfileCards(Account& account, ProfileCardActions actions, QWidget* parent)
    : QWidget(parent), account_(account), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("profile_cards"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);

  // Preview card.
  auto* preview = new RoundedCard(QColor(palette::kSurface), QColor(Qt::transparent), radius::kPanel, this);
  preview->setObjectName(QStringLiteral("profile_preview_card"));
  auto* previewColumn = new QVBoxLayout(preview);
  previewColumn->setContentsMargins(0, 0, 0, 18);
  previewColumn->setSpacing(8);
  cover_ = new CoverPicture(preview);
  cover_->setObjectName(QStringLiteral("profile_cover"));
  previewColumn->addWidget(cover_);
  // The button is a child of the cover and of no layout, so it floats over the picture;
  // eventFilter positions it.
  changeCover_ = makeButton(QStringLiteral("profile_change_cover"), QString(), role::kFilled, cover_);
  changeCover_->setIcon(LauncherTheme::glyphIcon(Glyph::image, 18, QColor(palette::kText)));
  connect(changeCover_, &QPushButton::clicked, this, [this] {
    if (actions_.changeHeader) actions_.changeHeader();
  });
  // Needed for the Resize events that keep the button in the cover's lower right corner.
  cover_->installEventFilter(this);

  auto* identity = new QHBoxLayout();
  identity->setContentsMargins(22, 0, 22, 0);
  identity->setSpacing(16);
  avatar_ = new UserAvatar(kWideAvatar, preview);
  avatar_->setObjectName(QStringLiteral("profile_avatar"));
  avatar_->setLook(AvatarLook{-1, std::nullopt, true});
  avatar_->setCursor(Qt::PointingHandCursor);
  // Clicks are taken in eventFilter, which starts the avatar change unless the profile is busy.
  avatar_->installEventFilter(this);
  identity->addWidget(avatar_, 0, Qt::AlignTop);
  auto* names = new QVBoxLayout();
  names->setSpacing(2);
  name_ = makePlainLabel(QStringLiteral("profile_display_name"), TextSize::headline, QFont::Bold, role::kText, preview);
  login_ = makePlainLabel(QStringLiteral("profile_login"), TextSize::body, QFont::Normal, role::kTextMuted, preview);
  status_ = makePlainLabel(QStringLiteral("profile_status"), TextSize::body, QFont::Normal, role::kTextSoft, preview);
  status_->setWordWrap(true);
  userId_ = makePlainLabel(QStringLiteral("profile_user_id"), TextSize::caption, QFont::Normal, role::kTextHint, preview);
  userId_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  names->addWidget(name_);
  names->addWidget(login_);
  names->addWidget(status_);
  names->addWidget(userId_);
  identity->addLayout(names, 1);
  auto* buttons = new QVBoxLayout();
  edit_ = makeButton(QStringLiteral("profile_edit"), QString(), role::kFilled, preview);
  connect(edit_, &QPushButton::clicked, this, [this] {
    if (actions_.editProfile) actions_.editProfile();
  });
  show_ = makeButton(QStringLiteral("profile_show"), QString(), role::kOutlined, preview);
  connect(show_, &QPushButton::clicked, this, [this] {
    if (UserSession* session = account_.session()) {
      // Asks the profile controller to reload the user's profile and lets the task run detached;
      // the click does not wait for it. Without a session the click does nothing.
      startDetached(session->profile().refreshUserProfile(), QStringLiteral("Profile refresh"));
    }
  });
  buttons->addWidget(edit_);
  buttons->addWidget(show_);
  buttons->addStretch(1);
  identity->addLayout(buttons);
  previewColumn->addLayout(identity);
  column->addWidget(preview);

  // Statistics, wide.
  wideStats_ = new RoundedCard(QColor(palette::kSurface), QColor(Qt::transparent), radius::kPanel, this);
  wideStats_->setObjectName(QStringLiteral("profile_stats_card"));
  auto* statsColumn = new QVBoxLayout(wideStats_);
  statsColumn->setContentsMargins(22, 16, 22, 16);
  auto* figures = new QHBoxLayout();
  // The arrays are indexed together: position i gives a cell's glyph, and statLabels_[i] and
  // statValues_[i] are its caption and value, which refresh later fills in the same order.
  const Glyph glyphs[] = {Glyph::person, Glyph::people, Glyph::checkCircle, Glyph::gamepad};
  const char* keys[] = {"profile_stat_user_id", "profile_stat_friends", "profile_stat_last_active", "profile_stat_play_time"};
  for (int i = 0; i < 4; ++i) {
    auto* cell = new QHBoxLayout();
    cell->addWidget(makeGlyphLabel(glyphs[i], 22, QColor(palette::kAccentDeep), wideStats_));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    statLabels_[i] = makePlainLabel(QString(), TextSize::caption, QFont::Normal, role::kTextMuted, wideStats_);
    statValues_[i] = makePlainLabel(QString::fromLatin1(keys[i]), TextSize::subtitle, QFont::Bold, role::kText, wideStats_);
    texts->addWidget(statLabels_[i]);
    texts->addWidget(statValues_[i]);
    cell->addLayout(texts);
    figures->addLayout(cell, 1);
  }
  statsColumn->addLayout(figures);
  // The row starts with a single stretch. refresh inserts friend avatars before it, so they sit at
  // the left and the stretch stays the last item.
  friendAvatars_ = new QHBoxLayout();
  friendAvatars_->setSpacing(6);
  friendAvatars_->addStretch(1);
  statsColumn->addLayout(friendAvatars_);
  column->addWidget(wideStats_);

  // Statistics, narrow.
  compactStats_ = new RoundedCard(QColor(palette::kSurface), QColor(Qt::transparent), radius::kPanel, this);
  compactStats_->setObjectName(QStringLiteral("profile_stats_compact"));
  auto* compactRow = new QHBoxLayout(compactStats_);
  compactRow->setContentsMargins(16, 14, 16, 14);
  // The narrow card has three cells, each holding a large value over a caption, both centred.
  for (int i = 0; i < 3; ++i) {
    auto* cell = new QVBoxLayout();
    compactValues_[i] = makePlainLabel(QString(), TextSize::headline, QFont::Bold, role::kText, compactStats_);
    compactLabels_[i] = makePlainLabel(QString(), TextSize::caption, QFont::Normal, role::kTextMuted, compactStats_);
    compactValues_[i]->setAlignment(Qt::AlignCenter);
    compactLabels_[i]->setAlignment(Qt::AlignCenter);
    cell->addWidget(compactValues_[i]);
    cell->addWidget(compactLabels_[i]);
    compactRow->addLayout(cell, 1);
  }
  column->addWidget(compactStats_);
  // Applies the wide layout and fills every text through refresh; without this the labels stay
  // empty until something else calls refresh.
  setWide(true);
}

bool ProfileCards::eventFilter(QObject* watched, QEvent* event) {
  if (watched == cover_ && event->type() == QEvent::Resize) {
    // adjustSize comes first because the button's width depends on whether its text is shown,
    // which happens only on wide layouts. The button is then kept 14 pixels from the cover's right
    // and bottom edges.
    changeCover_->adjustSize();
    changeCover_->move(cover_->width() - changeCover_->width() - 14, cover_->height() - changeCover_->height() - 14);
  }
  if (watched == avatar_ && event->type() == QEvent::MouseButtonRelease) {
    const bool busy = account_.session() && account_.session()->profile().isBusy();
    if (!busy && actions_.changeAvatar) actions_.changeAvatar();
    // The release is consumed even when nothing starts, so a click on a busy profile, or with no
    // changeAvatar action, is simply dropped.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void ProfileCards::setWide(bool wide) {
  wide_ = wide;
  // The cast holds because cover_ is assigned only once, to the CoverPicture built in the
  // constructor.
  static_cast<CoverPicture*>(cover_)->setRatio(wide ? 4.0 : 2.45);
  avatar_->setFixedSize(wide ? kWideAvatar : kNarrowAvatar, wide ? kWideAvatar : kNarrowAvatar);
  show_->setVisible(wide);
  wideStats_->setVisible(wide);
  compactStats_->setVisible(!wide);
  // refresh must follow, because the change-cover text depends on wide_.
  refresh();
}

void ProfileCards::refresh() {
  // Nothing is touched once the account is disposed.
  if (account_.isDisposed()) return;
  const AppStrings strings = account_.strings();
  const PlayerNames names = playerNamesOf(account_.user());
  // Without a session there is no profile. Every field then falls back to the signed-in user's
  // names and the default texts, and the friends list is empty.
  const ProfileController* profiles = account_.session() ? &account_.session()->profile() : nullptr;
  const std::optional<LauncherUserProfile> profile = profiles ? profiles->userProfile() : std::nullopt;
  const bool busy = profiles && profiles->isBusy();

  // A blank or whitespace-only profile name falls back to the user's name; otherwise the profile
  // name is shown untrimmed. The login follows the same rule.
  const QString displayName = profile && !profile->displayName().trimmed().isEmpty() ? profile->displayName() : names.displayName;
  const QString login = profile && !profile->login.trimmed().isEmpty() ? profile->login : names.login;
  static_cast<CoverPicture*>(cover_)->setPicture(profile ? pictureOf(profile->header) : std::nullopt);
  avatar_->setUser(profile ? pictureOf(profile->avatar) : std::nullopt, displayName);
  name_->setText(displayName);
  login_->setText(QStringLiteral("@") + login);
  const QString status = profile ? profile->status.trimmed() : QString();
  // An empty or whitespace-only status shows the ready-to-play text instead.
  status_->setText(status.isEmpty() ? strings.readyToPlay() : status);
  userId_->setText(strings.userId() + QStringLiteral(": ") + names.userId);
  // On narrow layouts the button shows only its icon, and the tooltip still carries the text.
  changeCover_->setText(wide_ ? strings.changeHeader() : QString());
  changeCover_->setToolTip(strings.changeHeader());
  // The cover cannot be changed while the profile is busy.
  changeCover_->setEnabled(!busy);
  edit_->setText(strings.editProfile());
  show_->setText(strings.showProfile());

  const QList<LauncherFriend> friends = profile ? profile->friends : QList<LauncherFriend>();
  const QString labels[] = {strings.userId(), strings.navFriends(), strings.lastActive(), strings.playTime()};
  const QString values[] = {names.userId, QString::number(friends.size()), strings.online(), QStringLiteral("-")};
  for (int i = 0; i < 4; ++i) {
    statLabels_[i]->setText(labels[i]);
    statValues_[i]->setText(values[i]);
  }
  // Deletes every earlier friend avatar and its layout item, keeping only the trailing stretch.
  // Without this, each refresh would add another set.
  while (friendAvatars_->count() > 1) {
    QLayoutItem* item = friendAvatars_->takeAt(0);
    delete item->widget();
    delete item;
  }
  // Shows the first min(8, count) friends in list order: 8 avatars with 11 friends, 3 with 3.
  for (int i = 0; i < std::min<int>(kFriendAvatars, int(friends.size())); ++i) {
    const LauncherFriend& entry = friends[i];
    auto* avatar = new UserAvatar(40, wideStats_);
    avatar->setUser(pictureOf(entry.avatar), entry.login);
    // The second field is true only when a friend's presence reports playing; every other friend
    // gets no value.
    avatar->setLook(AvatarLook{-1, entry.presence && entry.presence->isPlaying() ? std::optional<bool>(true) : std::nullopt});
    avatar->setToolTip(entry.displayName());
    friendAvatars_->insertWidget(i, avatar);
  }
  // The online count is used only by the narrow card.
  const int online = int(std::count_if(friends.begin(), friends.end(), [](const LauncherFriend& f) { return f.isOnline(); }));
  const QString compactValues[] = {QString::number(friends.size()), QString::number(online), names.userId};
  const QString compactLabels[] = {strings.navFriends(), strings.online(), strings.userId()};
  for (int i = 0; i < 3; ++i) {
    compactValues_[i]->setText(compactValues[i]);
    compactLabels_[i]->setText(compactLabels[i]);
  }
}

}  // namespace tessora::ui
