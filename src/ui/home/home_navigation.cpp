#include "ui/home/home_navigation.h"

#include "ui/widgets/launcher_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessora::ui {

namespace {

void setCurrent(QAbstractButton* button, bool current) { LauncherTheme::setStyleProperty(button, "current", current); }

QLabel* groupTitle(QWidget* parent, const QString& key) {
  auto* label = new QLabel(parent);
  label->setObjectName(key);
  label->setFont(LauncherTheme::font(TextSize::caption, QFont::Bold));
  LauncherTheme::setRole(label, role::kNavGroupTitle);
  return label;
}

}  // namespace

QPixmap letterAvatar(const QString& letter, int diameter, qreal devicePixelRatio) {
  QPixmap pixmap(QSize(diameter, diameter) * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(palette::kTopBar));
  painter.drawEllipse(QRectF(0, 0, diameter, diameter));
  painter.setPen(Qt::white);
  painter.setFont(LauncherTheme::font(diameter * 2 / 5, QFont::Bold));
  painter.drawText(QRectF(0, 0, diameter, diameter), Qt::AlignCenter, letter);
  return pixmap;
}

// --- HomeSidebar ---------------------------------------------------------------------------------

HomeSidebar::HomeSidebar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("home_sidebar"));
  setFixedWidth(kWidth);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 22, 16, 18);
  column->setSpacing(4);
  auto* logo = new LogoLabel(kLogoHeight * 36 / 11, false, this);
  logo->setFixedHeight(kLogoHeight);
  logo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  logo->setContentsMargins(14, 0, 0, 0);
  column->addWidget(logo);
  column->addSpacing(22);

  libraryTitle_ = groupTitle(this, QStringLiteral("home_nav_library_title"));
  column->addWidget(libraryTitle_);
  column->addSpacing(4);
  sectionItems_.insert(HomeSection::home, addItem(column, QStringLiteral("home_nav_home"), Glyph::home));
  sectionItems_.insert(HomeSection::catalog, addItem(column, QStringLiteral("home_nav_catalog"), Glyph::apps));
  column->addSpacing(18);
  launcherTitle_ = groupTitle(this, QStringLiteral("home_nav_launcher_title"));
  column->addWidget(launcherTitle_);
  column->addSpacing(4);
  gameSettings_ = addItem(column, QStringLiteral("home_nav_game_settings"), Glyph::settings);
  sectionItems_.insert(HomeSection::settings, addItem(column, QStringLiteral("home_nav_profile"), Glyph::person));
  column->addStretch(1);

  for (auto it = sectionItems_.cbegin(); it != sectionItems_.cend(); ++it) {
    const HomeSection section = it.key();
    connect(it.value(), &QPushButton::clicked, this, [this, section] { emit sectionRequested(section); });
  }
  connect(gameSettings_, &QPushButton::clicked, this, &HomeSidebar::gameSettingsRequested);

  // The user tile and the sign-out button.
  auto* tile = new RoundedCard(QColor(palette::kSurfaceSunken), QColor(Qt::transparent), radius::kCard, this);
  tile->setObjectName(QStringLiteral("home_user_tile"));
  auto* tileRow = new QHBoxLayout(tile);
  tileRow->setContentsMargins(12, 10, 12, 10);
  tileRow->setSpacing(10);
  avatar_ = new QLabel(tile);
  avatar_->setObjectName(QStringLiteral("home_user_avatar"));
  avatar_->setFixedSize(40, 40);
  tileRow->addWidget(avatar_);
  auto* names = new QVBoxLayout();
  names->setSpacing(0);
  name_ = new QLabel(tile);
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
  sectionItems_[HomeSection::home]->setText(strings.navHome());
  sectionItems_[HomeSection::catalog]->setText(strings.navCatalog());
  sectionItems_[HomeSection::settings]->setText(strings.navProfile());
  sectionItems_[HomeSection::settings]->setVisible(state.profileAvailable);
  gameSettings_->setText(strings.gameSettings());
  gameSettings_->setVisible(state.gameSettingsAvailable);
  launcherTitle_->setVisible(state.gameSettingsAvailable || state.profileAvailable);
  marked_ = state.current;
  for (auto it = sectionItems_.cbegin(); it != sectionItems_.cend(); ++it) setCurrent(it.value(), state.current == it.key());

  name_->setText(state.names.displayName);
  login_->setText(QStringLiteral("@") + state.names.login);
  avatar_->setPixmap(letterAvatar(state.names.initial(), 40));
  signOut_->setText(strings.logOut());
  signOut_->setEnabled(!state.busy);
}

void HomeSidebar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(palette::kSurface));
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
  bar_->addLeading(back_);
  connect(back_, &QPushButton::clicked, this, &NarrowHeader::backRequested);
}

void NarrowHeader::update(const QString& title, bool showBack, const QString& backTooltip) {
  bar_->setTitle(title);
  back_->setVisible(showBack);
  back_->setToolTip(backTooltip);
}

QString NarrowHeader::title() const { return bar_->title(); }

// --- BottomMenu ----------------------------------------------------------------------------------

BottomMenu::BottomMenu(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("home_bottom_menu"));
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 6, 8, 8);
  row->setSpacing(0);
  const struct {
    HomeSection section;
    const char* key;
  } entries[] = {{HomeSection::home, "home_menu_home"},
                 {HomeSection::catalog, "home_menu_catalog"},
                 {HomeSection::settings, "home_menu_profile"}};
  for (const auto& entry : entries) {
    auto* item = new QToolButton(this);
    item->setObjectName(QString::fromLatin1(entry.key));
    item->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    item->setCursor(Qt::PointingHandCursor);
    LauncherTheme::setRole(item, role::kMenuItem);
    item->setProperty("current", false);
    item->setIconSize(QSize(26, 26));
    item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const HomeSection section = entry.section;
    connect(item, &QToolButton::clicked, this, [this, section] { emit sectionRequested(section); });
    items_.insert(section, item);
    row->addWidget(item, 1);
  }
}

void BottomMenu::update(const AppStrings& strings, const NavigationState& state) {
  const struct {
    HomeSection section;
    Glyph glyph;
  } glyphs[] = {{HomeSection::home, Glyph::home}, {HomeSection::catalog, Glyph::apps}, {HomeSection::settings, Glyph::person}};
  marked_ = state.current;
  for (const auto& entry : glyphs) {
    QToolButton* item = items_[entry.section];
    const bool current = state.current == entry.section;
    item->setText(sectionTitle(strings, entry.section));
    item->setIcon(LauncherTheme::glyphIcon(entry.glyph, 26, QColor(current ? palette::kAccentPressed : palette::kFieldHint)));
    setCurrent(item, current);
  }
  items_[HomeSection::settings]->setVisible(state.profileAvailable);
}

void BottomMenu::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(palette::kSurface));
  painter.fillRect(QRect(0, 0, width(), 1), QColor(palette::kDivider));
}

}  // namespace tessora::ui
