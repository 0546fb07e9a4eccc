/*
 * Builds the main screen's navigation widgets: the wide layout's sidebar, and the narrow layout's
 * header and bottom menu. The sidebar and the bottom menu create one button and one
 * NavigationBadge per registry entry when they are constructed, and keep both in hashes keyed by
 * HomeSection. Each `update()` then rewrites their texts, visibility, current mark and badge
 * counts from a NavigationState, and a click emits `sectionRequested` with the section the entry
 * was built for. Both widgets hold the registry by reference, so it must outlive them.
 * `letterAvatar` paints a round placeholder picture.
 */
#include "ui/home/home_navigation.h"

#include "ui/friends/user_avatar.h"

#include "ui/widgets/launcher_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessora::ui {

namespace {

// Style sheets read the dynamic "current" property; every item starts with it set to false and
// `update()` moves the mark.
void setCurrent(QAbstractButton* button, bool current) { LauncherTheme::setStyleProperty(button, "current", current); }

// The title starts without text; `HomeSidebar::update` fills it with the localized, upper-cased
// group name.
QLabel* groupTitle(QWidget* parent, const QString& key) {
  auto* label = new QLabel(parent);
  label->setObjectName(key);
  label->setFont(LauncherTheme::font(TextSize::caption, QFont::Bold));
  LauncherTheme::setRole(label, role::kNavGroupTitle);
  return label;
}

}  // namespace

// A count in a small round label over a navigation item: hidden at 0, "99+" from 100 on.
class NavigationBadge : public OverlayLabel {
 public:
  // The placement callback receives the badge's own size and the item's size and returns the
  // badge's position. The badge stays hidden until a positive count arrives.
  NavigationBadge(Placement placement, QWidget* item) : OverlayLabel(std::move(placement), item) {
    setAlignment(Qt::AlignCenter);
    setFont(LauncherTheme::font(TextSize::caption, QFont::Bold));
    LauncherTheme::setRole(this, role::kBadge);
    LauncherTheme::setTone(this, Tone::danger);
    // Clicks pass through the badge to the navigation button underneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }

  void setCount(int count) {
    // A count of 0 or below gives empty text and hides the badge; 7 shows "7"; 150 shows "99+".
    const QString text = badgeText(count);
    setText(text);
    setVisible(!text.isEmpty());
    // Read with its item: "Messages, 99+".
    if (QWidget* item = parentWidget()) item->setAccessibleDescription(text);
  }
};

QPixmap letterAvatar(const QString& letter, int diameter, qreal devicePixelRatio) {
  // The backing pixmap is sized in device pixels: a diameter of 40 at ratio 2 gives 80×80 pixels,
  // painted in 40×40 logical units.
  QPixmap pixmap(QSize(diameter, diameter) * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(palette::kTopBar));
  painter.drawEllipse(QRectF(0, 0, diameter, diameter));
  painter.setPen(Qt::white);
  // The letter's size is two fifths of the diameter, using integer division: a diameter of 40
  // gives 16.
  painter.setFont(LauncherTheme::font(diameter * 2 / 5, QFont::Bold));
  painter.drawText(QRectF(0, 0, diameter, diameter), Qt::AlignCenter, letter);
  return pixmap;
}

// --- HomeSidebar ---------------------------------------------------------------------------------

HomeSidebar::HomeSidebar(const HomeSectionRegistry& sections, QWidget* parent) : QWidget(parent), sections_(sections) {
  setObjectName(QStringLiteral("home_sidebar"));
  setFixedWidth(LauncherTheme::textSpace(kWidth));  // wider with a larger interface font

  auto* column = new QVBoxLayout(this);
  column_ = column;
  column->setContentsMargins(16, 22, 16, 18);
  column->setSpacing(4);
  // With kLogoHeight at 42, the first argument is 42 * 36 / 11 = 137 after integer division.
  auto* logo = new LogoLabel(kLogoHeight * 36 / 11, false, this);
  logo->setFixedHeight(kLogoHeight);
  logo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  logo->setContentsMargins(14, 0, 0, 0);
  column->addWidget(logo);
  column->addSpacing(22);

  // The sections scroll where the window is too low for them (a large interface font), so the
  // balance, user tile and sign-out below keep their size.
  auto* sectionsArea = new QScrollArea(this);
  sectionsArea->setObjectName(QStringLiteral("home_nav_sections"));
  sectionsArea->setWidgetResizable(true);
  sectionsArea->setFrameShape(QFrame::NoFrame);
  sectionsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sectionsArea->setFocusPolicy(Qt::NoFocus);
  sectionsArea->viewport()->setAutoFillBackground(false);
  auto* sectionList = new QWidget(sectionsArea);
  sectionList->setAutoFillBackground(false);
  auto* items = new QVBoxLayout(sectionList);
  items->setContentsMargins(0, 0, 0, 0);
  // The scrolled items use the outer column's spacing of 4, so they are spaced like the rest of
  // the sidebar.
  items->setSpacing(column->spacing());
  sectionsArea->setWidget(sectionList);
  column->addWidget(sectionsArea, 1);

  libraryTitle_ = groupTitle(this, QStringLiteral("home_nav_library_title"));
  items->addWidget(libraryTitle_);
  items->addSpacing(4);
  // The entries arrive sorted by sidebarPosition. Because QHash::insert replaces, a second entry
  // for the same section would take over both the item slot and the badge slot.
  const auto addSections = [&](SidebarGroup group) {
    for (const HomeSectionEntry* entry : sections_.group(group)) {
      QPushButton* item = addItem(items, QStringLiteral("home_nav_") + entry->key, entry->glyph);
      // At the item's right end, centred on its height.
      auto* badge = new NavigationBadge(
          [](const QSize& own, const QSize& item) {
            // For an item 240 wide and a badge 20 wide, x = 240 - 12 - 20 = 208; y centres the
            // badge vertically.
            return QPoint(item.width() - 12 - own.width(), (item.height() - own.height()) / 2);
          },
          item);
      badge->setObjectName(QStringLiteral("home_nav_badge_") + entry->key);
      sectionItems_.insert(entry->section, item);
      badges_.insert(entry->section, badge);
    }
  };
  addSections(SidebarGroup::library);
  items->addSpacing(18);
  launcherTitle_ = groupTitle(this, QStringLiteral("home_nav_launcher_title"));
  items->addWidget(launcherTitle_);
  items->addSpacing(4);
  // "Game settings" is not a registry entry. It is placed right under the Launcher title, ahead of
  // the launcher-group sections.
  gameSettings_ = addItem(items, QStringLiteral("home_nav_game_settings"), Glyph::settings);
  addSections(SidebarGroup::launcher);
  items->addStretch(1);

  // The signals are connected only after both groups are in the hash. Each lambda captures its own
  // section by value.
  for (auto it = sectionItems_.cbegin(); it != sectionItems_.cend(); ++it) {
    const HomeSection section = it.key();
    connect(it.value(), &QPushButton::clicked, this, [this, section] { emit sectionRequested(section); });
  }
  connect(gameSettings_, &QPushButton::clicked, this, &HomeSidebar::gameSettingsRequested);

  // The user tile and the sign-out button.
  auto* tile = new RoundedCard(QColor(palette::kSurfaceSunken), QColor(Qt::transparent), radius::kCard, this);
  tile->setObjectName(QStringLiteral("home_user_tile"));
  userTile_ = tile;
  auto* tileRow = new QHBoxLayout(tile);
  tileRow->setContentsMargins(12, 10, 12, 10);
  tileRow->setSpacing(10);
  avatar_ = new UserAvatar(40, tile);
  avatar_->setObjectName(QStringLiteral("home_user_avatar"));
  avatar_->setFixedSize(40, 40);
  tileRow->addWidget(avatar_);
  auto* names = new QVBoxLayout();
  names->setSpacing(0);
  name_ = new QLabel(tile);
  // Plain text keeps a display name or login that contains markup from being rendered as rich
  // text.
  name_->setTextFormat(Qt::PlainText);
  name_->setObjectName(QStringLiteral("home_user_name"));
  name_->setFont(LauncherTheme::font(TextSize::body, QFont::Bold));
  LauncherTheme::setRole(name_, role::kText);
  login_ = new QLabel(tile);
  login_->setTextFormat(Qt::PlainText);
  login_->setObjectName(QStringLiteral("home_user_login"));
  login_->setFont(LauncherTheme::font(TextSize::caption));
  LauncherTheme::setRole(login_, role::kTextMuted);
  names->addWidget(name_);
  names->addWidget(login_);
  tileRow->addLayout(names, 1);
  column->addWidget(tile);
  column->addSpacing(10);

  signOut_ = new QPushButton(this);
  signOut_->setObjectName(QStringLiteral("home_sign_out_button"));
  signOut_->setCursor(Qt::PointingHandCursor);
  signOut_->setIcon(LauncherTheme::glyphIcon(Glyph::logout, 18, QColor(palette::kError)));
  LauncherTheme::setRole(signOut_, role::kSignOut);
  connect(signOut_, &QPushButton::clicked, this, &HomeSidebar::signOutRequested);
  column->addWidget(signOut_);
}

QPushButton* HomeSidebar::addItem(QVBoxLayout* column, const QString& key, Glyph glyph) {
  auto* item = new QPushButton(this);
  item->setObjectName(key);
  item->setCursor(Qt::PointingHandCursor);
  item->setIcon(LauncherTheme::glyphIcon(glyph, 20, QColor(palette::kTextMuted)));
  item->setIconSize(QSize(20, 20));
  LauncherTheme::setRole(item, role::kNavItem);
  item->setProperty("current", false);
  // Reached with the keyboard; a click does not leave a focus frame on the chosen item.
  item->setFocusPolicy(Qt::TabFocus);
  column->addWidget(item);
  return item;
}

void HomeSidebar::update(const AppStrings& strings, const NavigationState& state) {
  libraryTitle_->setText(strings.navLibrary().toUpper());
  launcherTitle_->setText(strings.navLauncher().toUpper());
  // The Launcher title stays visible when game settings are available or when at least one
  // launcher-group section is visible.
  bool launcherItems = state.gameSettingsAvailable;
  for (auto it = sectionItems_.cbegin(); it != sectionItems_.cend(); ++it) {
    const HomeSectionEntry* entry = sections_.find(it.key());
    QPushButton* item = it.value();
    // Every key in `sectionItems_` came from this same registry, so `find` returns its entry here.
    item->setText(entry->titleIn(strings));
    item->setVisible(state.isVisible(it.key()));
    // `isVisibleTo(this)` measures visibility relative to the sidebar itself, so the check works
    // even while the sidebar is not yet shown.
    if (entry->group == SidebarGroup::launcher && item->isVisibleTo(this)) launcherItems = true;
    setCurrent(item, state.current == it.key());
    // A section with no count in `state.badges` reads as 0, which hides its badge.
    badges_.value(it.key())->setCount(state.badges.value(it.key()));
  }
  gameSettings_->setText(strings.gameSettings());
  gameSettings_->setVisible(state.gameSettingsAvailable);
  launcherTitle_->setVisible(launcherItems);
  // The marked section is taken from the state as given, even when that section's item is hidden.
  marked_ = state.current;

  name_->setText(state.names.displayName);
  // The login gets an "@" prefix; an empty login shows just "@".
  login_->setText(QStringLiteral("@") + state.names.login);
  avatar_->setUser(state.avatar, state.names.displayName);
  signOut_->setText(strings.logOut());
  // Sign-out is disabled while the state reports busy.
  signOut_->setEnabled(!state.busy);
}

// The tile is inserted at the user tile's index, which pushes the user tile down, and 8 px of
// spacing is placed between them. The sidebar becomes the tile's parent; each call inserts another
// tile.
void HomeSidebar::setBalanceTile(QWidget* tile) {
  const int at = column_->indexOf(userTile_);
  tile->setParent(this);
  column_->insertWidget(at, tile);
  column_->insertSpacing(at + 1, 8);
}

void HomeSidebar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(palette::kSurface));
  // A 1 px divider is painted along the right edge, against the content area.
  painter.fillRect(QRect(width() - 1, 0, 1, height()), QColor(palette::kDivider));
}

// --- NarrowHeader --------------------------------------------------------------------------------

NarrowHeader::NarrowHeader(QWidget* parent) : QWidget(parent), bar_(new LauncherTopBar(QString(), this)) {
  setObjectName(QStringLiteral("home_header"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(bar_);
  back_ = new QPushButton(bar_);
  back_->setObjectName(QStringLiteral("home_header_back"));
  back_->setCursor(Qt::PointingHandCursor);
  back_->setIcon(LauncherTheme::glyphIcon(Glyph::arrowBack, 24, Qt::white));
  back_->setIconSize(QSize(24, 24));
  back_->setFixedSize(40, 40);
  LauncherTheme::setRole(back_, role::kTopBarIcon);
  // The back button sits on the bar's leading side; `update()` decides whether it is shown.
  bar_->addLeading(back_);
  connect(back_, &QPushButton::clicked, this, &NarrowHeader::backRequested);
}

void NarrowHeader::update(const QString& title, bool showBack, const QString& backTooltip) {
  bar_->setTitle(title);
  back_->setVisible(showBack);
  back_->setToolTip(backTooltip);
}

QString NarrowHeader::title() const { return bar_->title(); }

// The pill is added on the top bar's trailing side.
void NarrowHeader::setBalancePill(QWidget* pill) { bar_->addTrailing(pill); }

// --- BottomMenu ----------------------------------------------------------------------------------

BottomMenu::BottomMenu(const HomeSectionRegistry& sections, QWidget* parent) : QWidget(parent), sections_(sections) {
  setObjectName(QStringLiteral("home_bottom_menu"));
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 6, 8, 8);
  row->setSpacing(0);
  // The items are created in menuPosition order, and each gets an equal stretch, so they share the
  // width evenly.
  for (const HomeSectionEntry* entry : sections_.bottomMenu()) {
    auto* item = new QToolButton(this);
    item->setObjectName(QStringLiteral("home_menu_") + entry->key);
    item->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    item->setCursor(Qt::PointingHandCursor);
    LauncherTheme::setRole(item, role::kMenuItem);
    item->setProperty("current", false);
    item->setIconSize(QSize(26, 26));
    item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const HomeSection section = entry->section;
    connect(item, &QToolButton::clicked, this, [this, section] { emit sectionRequested(section); });
    // Over the icon's upper right corner.
    auto* badge = new NavigationBadge([](const QSize&, const QSize& item) { return QPoint(item.width() / 2 + 6, 2); }, item);
    badge->setObjectName(QStringLiteral("home_menu_badge_") + entry->key);
    items_.insert(section, item);
    badges_.insert(section, badge);
    row->addWidget(item, 1);
  }
}

void BottomMenu::update(const AppStrings& strings, const NavigationState& state) {
  // The mark is cleared first, so it stays empty when no entry matches the current section.
  marked_ = std::nullopt;
  for (const HomeSectionEntry* entry : sections_.bottomMenu()) {
    QToolButton* item = items_[entry->section];
    // An entry is also marked for the sections in its `menuMarkedFor`. In launcherHomeSections,
    // Profile lists Character there, so Profile is marked while Character, which has no menu
    // place, is open.
    const bool current = state.current && (*state.current == entry->section || entry->menuMarkedFor.contains(*state.current));
    if (current) marked_ = entry->section;
    item->setText(entry->titleIn(strings));
    // The icon is rebuilt on each update so its colour follows the current mark.
    item->setIcon(LauncherTheme::glyphIcon(entry->glyph, 26, QColor(current ? palette::kAccentPressed : palette::kFieldHint)));
    item->setVisible(state.isVisible(entry->section));
    setCurrent(item, current);
    badges_.value(entry->section)->setCount(state.badges.value(entry->section));
  }
}

void BottomMenu::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(palette::kSurface));
  // A 1 px divider is painted along the top edge, against the content above the menu.
  painter.fillRect(QRect(0, 0, width(), 1), QColor(palette::kDivider));
}

}  // namespace tessora::ui
