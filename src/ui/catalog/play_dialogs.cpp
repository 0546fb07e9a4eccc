/*
 * Builds the game-version picker and the world-type picker, and offers coroutines that show each
 * one as a sheet and resolve with the choice once it closes. `versionPickerSections` splits the
 * versions into the newest production version and the development list, which drives the cards and
 * the outdated-core warning. `untilDialogClosed` turns a dialog's close or destruction into an
 * awaitable. The show functions read the dialog's result only if the dialog still exists, and then
 * delete it later.
 */
#include "ui/catalog/play_dialogs.h"

#include "state/catalog_rules.h"
#include "state/catalog_controller.h"
#include "tessora/build_config.h"
#include "ui/catalog/catalog_pictures.h"
#include "ui/catalog/catalog_widgets.h"
#include "ui/theme/launcher_theme.h"
#include "ui/widgets/launcher_widgets.h"
#include "ui/widgets/sheet_host.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <QCoroFuture>

#include <memory>

namespace tessora::ui {

namespace {

// A card that reacts to a click anywhere on it. A card that is the choice itself (not a row around
// its own radio button) is also a tab stop that Enter or Space presses.
class ClickableCard : public QFrame {
 public:
  // Without `tabStop` the card takes no focus, and `keyPressEvent` checks the focus policy, so
  // only tab-stop cards respond to keys.
  ClickableCard(std::function<void()> onClick, QWidget* parent, bool tabStop = false)
      : QFrame(parent), onClick_(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    // Only unmodified Return, Enter or Space press the card; every other key, and any key with a
    // modifier, goes on to QFrame.
    if (focusPolicy() != Qt::NoFocus && event->modifiers() == Qt::NoModifier &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && onClick_) {
      event->accept();
      onClick_();
      return;
    }
    QFrame::keyPressEvent(event);
  }
  // The press is accepted so it does not travel to the parent, and the card then gets the release.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The click fires only on a left-button release inside the card, so moving off the card before
    // releasing cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) onClick_();
  }

 private:
  std::function<void()> onClick_;
};

QLabel* badge(const QString& text, Tone tone, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(LauncherTheme::font(TextSize::overline, QFont::Bold));
  LauncherTheme::setRole(label, role::kBadge);
  LauncherTheme::setTone(label, tone);
  // A fixed size policy keeps the badge at its text's size instead of stretching across the row.
  label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return label;
}

Tone versionStatusTone(std::optional<qint64> status) {
  // An absent status is looked up as -1; every status not listed takes the neutral tone.
  switch (status.value_or(-1)) {
    case LauncherGameVersion::kInReview: return Tone::warning;
    case LauncherGameVersion::kAccepted:
    case LauncherGameVersion::kMain: return Tone::success;
    case LauncherGameVersion::kRejected: return Tone::danger;
    default: return Tone::neutral;
  }
}

QLabel* sectionTitle(const QString& text, const QString& key, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(key);
  label->setFont(LauncherTheme::font(TextSize::subtitle, QFont::Bold));
  return label;
}

QPushButton* roleButton(const QString& text, const char* roleName, const QString& key, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(key);
  LauncherTheme::setRole(button, roleName);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

// --- Version picker -----------------------------------------------------------------------------

VersionPickerSections versionPickerSections(const GameVersionPickerData& data) {
  VersionPickerSections sections;
  // The versions are sorted newest first, so the first production or main version found is the
  // newest one, and `development` stays newest first.
  const QList<LauncherGameVersion> sorted = gameVersionsNewestFirst(data.versions());
  for (const LauncherGameVersion& version : sorted) {
    if (!sections.production && (version.isProduction() || version.status() == LauncherGameVersion::kMain)) {
      sections.production = version;
    }
    // This is not in an else branch, so a version can be both the production entry and a
    // development card.
    if (version.isDevelopment()) sections.development.append(version);
  }
  sections.latestCore = data.latestCoreVersion().value_or(QString());
  // The core check and the current core shown use the newest development version; with no
  // development versions, `coreOutdated` stays at its default and the warning is not built.
  if (!sections.development.isEmpty()) {
    const LauncherGameVersion& newest = sections.development.first();
    sections.coreOutdated = isGameCoreOutdated(newest, data.latestCoreVersion());
    // "—" stands in when the newest development version has no core version; `latestCore` above is
    // empty when the latest core is unknown.
    sections.currentCore = newest.coreVersion().value_or(QStringLiteral("—"));
  }
  return sections;
}

QString formatCatalogDate(const QDateTime& moment) {
  // Shown in local time as day.month.year.
  return moment.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

// Choosing a card accepts the dialog through `choose`, Cancel rejects it, and the warning's button
// calls `openVersions` without closing the dialog.
GameVersionDialog::GameVersionDialog(const AppStrings& strings, const GameVersionPickerData& data,
                                     std::function<void()> openVersions, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("game_version_dialog"));
  setWindowTitle(strings.selectGameVersion());
  setMaximumSize(560, 640);
  LauncherTheme::setRole(this, role::kPageDialog);
  const VersionPickerSections sections = versionPickerSections(data);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 18, 20, 18);
  column->setSpacing(12);

  auto* header = new QHBoxLayout();
  auto* titles = new QVBoxLayout();
  auto* title = new QLabel(strings.selectGameVersion(), this);
  title->setObjectName(QStringLiteral("version_dialog_title"));
  title->setFont(LauncherTheme::font(TextSize::headline, QFont::Bold));
  titles->addWidget(title);
  titles->addWidget(makeMutedLabel(strings.selectGameVersionSubtitle(), TextSize::small, this));
  header->addLayout(titles, 1);
  header->addWidget(makeSheetCloseButton(this, strings.close(), QStringLiteral("version_dialog_close")), 0, Qt::AlignTop);
  column->addLayout(header);

  auto* scroll = new QScrollArea(this);
  // Resizable content makes the card list follow the dialog's width, which is why the horizontal
  // scroll bar can stay off.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget(scroll);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 6, 0);
  rows->setSpacing(8);

  rows->addWidget(sectionTitle(strings.productionVersionsTitle(), QStringLiteral("production_versions_title"), list));
  rows->addWidget(makeMutedLabel(strings.productionVersionsSubtitle(), TextSize::caption, list));
  if (sections.production) {
    rows->addWidget(makeCard(strings, *sections.production, true));
  } else {
    auto* note = makeMutedLabel(strings.noProductionVersion(), TextSize::small, list);
    note->setObjectName(QStringLiteral("no_production_version"));
    rows->addWidget(note);
  }
  rows->addSpacing(8);
  rows->addWidget(sectionTitle(strings.developmentVersionsTitle(), QStringLiteral("development_versions_title"), list));
  rows->addWidget(makeMutedLabel(strings.developmentVersionsSubtitle(), TextSize::caption, list));
  if (sections.coreOutdated) {
    auto* warning = new QFrame(list);
    warning->setObjectName(QStringLiteral("outdated_core_warning"));
    LauncherTheme::setRole(warning, role::kWarningBox);
    auto* box = new QHBoxLayout(warning);
    box->setContentsMargins(12, 12, 12, 12);
    box->addWidget(makeGlyphLabel(Glyph::warning, 24, QColor(palette::kWarning), warning), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    auto* warningTitle = new QLabel(strings.outdatedGameCoreTitle(), warning);
    warningTitle->setFont(LauncherTheme::font(TextSize::body, QFont::Bold));
    texts->addWidget(warningTitle);
    auto* message = new QLabel(strings.outdatedGameCoreMessage(sections.currentCore, sections.latestCore), warning);
    message->setObjectName(QStringLiteral("outdated_core_message"));
    message->setWordWrap(true);
    message->setFont(LauncherTheme::font(TextSize::small));
    texts->addWidget(message);
    auto* open = roleButton(strings.openDeveloperVersions(), role::kOutlined, QStringLiteral("outdated_core_open_versions"),
                            warning);
    // The `std::function` is copied into the slot and checked for emptiness before each call.
    connect(open, &QPushButton::clicked, this, [openVersions] {
      if (openVersions) openVersions();  // the dialog stays open
    });
    texts->addWidget(open, 0, Qt::AlignLeft);
    box->addLayout(texts, 1);
    rows->addWidget(warning);
  }
  if (sections.development.isEmpty()) {
    auto* note = makeMutedLabel(strings.noDevelopmentVersions(), TextSize::small, list);
    note->setObjectName(QStringLiteral("no_development_versions"));
    rows->addWidget(note);
  }
  for (const LauncherGameVersion& version : sections.development) rows->addWidget(makeCard(strings, version, false));
  // The stretch keeps the cards at the top when they do not fill the scroll area.
  rows->addStretch(1);
  scroll->setWidget(list);
  column->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  auto* cancel = roleButton(strings.cancel(), role::kOutlined, QStringLiteral("version_dialog_cancel"), this);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  column->addLayout(buttons);
  resize(560, 640);
}

QWidget* GameVersionDialog::makeCard(const AppStrings& strings, const LauncherGameVersion& version, bool production) {
  // The card is a tab stop and captures the version by value, so pressing it chooses that version
  // even after the list it came from is gone.
  auto* card = new ClickableCard([this, version] { choose(version); }, this, true);
  const QString key = QStringLiteral("version_card");
  card->setObjectName(key);
  card->setAccessibleName(version.version());
  card->setProperty("versionName", version.version());
  LauncherTheme::setRole(card, role::kChoiceCard);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(4);

  auto* top = new QHBoxLayout();
  auto* name = new QLabel(card);
  name->setTextFormat(Qt::PlainText);
  name->setFont(LauncherTheme::font(TextSize::bodyLarge, QFont::Bold));
  // The name is elided to 380 pixels in this label's font, so a long version name keeps to one
  // line beside its badge.
  name->setText(name->fontMetrics().elidedText(version.version(), Qt::ElideRight, 380));
  top->addWidget(name, 1);
  top->addWidget(badge(production ? QStringLiteral("PRODUCTION") : QStringLiteral("DEV"),
                       production ? Tone::success : Tone::development, card));
  column->addLayout(top);
  if (!version.description().trimmed().isEmpty()) {
    auto* description = makeMutedLabel(version.description().trimmed(), TextSize::small, card);
    // The height is capped at two lines of text plus 2 pixels; longer descriptions are cut off.
    description->setMaximumHeight(description->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(description);
  }
  // The status badge is shown only on development cards; the production card has just its
  // PRODUCTION badge.
  if (!production) {
    auto* status = badge(strings.gameVersionStatus(int(version.status().value_or(-1))),
                         versionStatusTone(version.status()), card);
    status->setObjectName(QStringLiteral("version_status_badge"));
    column->addWidget(status, 0, Qt::AlignLeft);
  }
  QStringList details;
  if (version.id()) details << strings.gameVersionId() + QStringLiteral(": ") + *version.id();
  if (version.coreVersion()) details << strings.gameCoreVersion() + QStringLiteral(": ") + *version.coreVersion();
  // The production date is preferred; the version date is used only when there is no production
  // date.
  if (const auto when = version.productionAt() ? version.productionAt() : version.date()) {
    details << formatCatalogDate(*when);
  }
  if (!details.isEmpty()) column->addWidget(makeMutedLabel(details.join(QStringLiteral("   ·   ")), TextSize::caption, card));
  cards_.append(card);
  return card;
}

void GameVersionDialog::choose(const LauncherGameVersion& version) {
  // The version is stored before `accept()`, so `chosenVersion()` already holds it when the dialog
  // reports Accepted.
  chosen_ = version;
  accept();
}

UrlOpener systemUrlOpener() {
  // The bool from `openUrl` is passed through, so the caller can show the failure message when no
  // handler opens the page.
  return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QCoro::Task<void> untilDialogClosed(QDialog* dialog) {
  auto promise = std::make_shared<QPromise<void>>();
  auto done = std::make_shared<bool>(false);
  QFuture<void> closed = promise->future();
  // The promise is started before the connections are made, so a close arriving at any later point
  // finishes a running future.
  promise->start();
  const auto finish = [promise, done] {
    // `finished` and then `destroyed` can both fire for one dialog; the flag makes the promise
    // finish only once.
    if (*done) return;
    *done = true;
    promise->finish();
  };
  QObject::connect(dialog, &QDialog::finished, dialog, finish);
  // This connection has no context object, so it still fires while the dialog is being destroyed,
  // and the wait ends even when the dialog is deleted without finishing.
  QObject::connect(dialog, &QObject::destroyed, finish);
  co_await closed;
}

QCoro::Task<std::optional<LauncherGameVersion>> showGameVersionDialog(QWidget* parent, CatalogController& catalog,
                                                                      AppStrings strings, LauncherGame game,
                                                                      PlayDialogHooks hooks) {
  // The host and the controller are watched through `QPointer`, because either can be destroyed
  // while the version data loads.
  QPointer<QWidget> host(parent);
  QPointer<CatalogController> owner(&catalog);
  // Referencing `hooks` is possible because it is a parameter of this coroutine and lives in its
  // frame; messages are dropped once the host is gone.
  const auto say = [&hooks, &host](const QString& text) {
    if (host && hooks.showMessage) hooks.showMessage(text);
  };
  std::optional<GameVersionPickerData> data;
  try {
    data = co_await catalog.loadGameVersionPicker(game);
  } catch (const std::exception& e) {
    say(QString::fromUtf8(e.what()));
    co_return std::nullopt;
  } catch (...) {
    say(QStringLiteral("Unknown error"));
    co_return std::nullopt;
  }
  // A missing result, or a host or controller destroyed during the load, ends the picker silently,
  // with no message.
  if (!data || !host || !owner) co_return std::nullopt;
  if (data->versions().isEmpty()) {
    say(strings.noGameVersions());
    co_return std::nullopt;
  }
  const UrlOpener open = hooks.openUrl ? hooks.openUrl : systemUrlOpener();
  const QUrl versionsPage = catalog.creatorGameVersionsUri(game);
  // The support address from the build configuration is appended to the failure text.
  const QString failure = strings.technicalProblems() + QString::fromUtf8(build::kSupportUrl);
  auto showMessage = hooks.showMessage;
  QPointer<GameVersionDialog> dialog = new GameVersionDialog(
      strings, *data,
      [open, versionsPage, failure, showMessage] {
        if (!open(versionsPage) && showMessage) showMessage(failure);
      },
      host);
  // The dialog must not delete itself on close, so its result can still be read after the wait; it
  // is deleted later below.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  presentSheet(dialog);
  co_await untilDialogClosed(dialog);
  // A dialog destroyed during the wait counts as no choice.
  if (!dialog) co_return std::nullopt;
  // Only an accepted dialog, which means a chosen card, yields a version; closing or Cancel gives
  // nullopt.
  std::optional<LauncherGameVersion> chosen = dialog->result() == QDialog::Accepted ? dialog->chosenVersion() : std::nullopt;
  dialog->deleteLater();
  co_return chosen;
}

// --- World type ----------------------------------------------------------------------------------

QStringList offeredWorldTypes(const QStringList& allowedWorldTypes) {
  QStringList offered;
  for (const QString& type : allowedWorldTypes) {
    // Only "default" and "flat" are kept, in the given order and without duplicates: ["flat",
    // "amplified", "flat"] gives ["flat"].
    if ((type == QLatin1String("default") || type == QLatin1String("flat")) && !offered.contains(type)) offered << type;
  }
  // The list is never empty, which `offered_.first()` in the dialog relies on.
  if (offered.isEmpty()) offered = {QStringLiteral("default"), QStringLiteral("flat")};
  return offered;
}

WorldTypeDialog::WorldTypeDialog(const AppStrings& strings, const QStringList& allowedWorldTypes, QWidget* parent)
    : QDialog(parent), offered_(offeredWorldTypes(allowedWorldTypes)) {
  setObjectName(QStringLiteral("world_type_dialog"));
  setWindowTitle(strings.selectWorldType());
  setMaximumWidth(520);
  LauncherTheme::setRole(this, role::kPageDialog);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 18, 20, 18);
  column->setSpacing(12);
  auto* header = new QHBoxLayout();
  auto* title = new QLabel(strings.selectWorldType(), this);
  title->setObjectName(QStringLiteral("world_type_title"));
  title->setFont(LauncherTheme::font(TextSize::headline, QFont::Bold));
  title->setWordWrap(true);
  header->addWidget(title, 1);
  header->addWidget(makeSheetCloseButton(this, strings.close(), QStringLiteral("world_type_close")), 0, Qt::AlignTop);
  column->addLayout(header);
  column->addWidget(makeMutedLabel(strings.selectWorldTypeSubtitle(), TextSize::small, this));

  // `radios_` is built in the same order as `offered_`, so index i of one matches index i of the
  // other; `selectedType` and `selectType` depend on that.
  for (const QString& type : offered_) {
    const QString key = QStringLiteral("world_type_") + type;
    auto* row = new ClickableCard([this, type] { selectType(type); }, this);
    row->setObjectName(key + QStringLiteral("_row"));
    LauncherTheme::setRole(row, role::kChoiceCard);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 10, 12, 10);
    auto* radio = new QRadioButton(row);
    radio->setObjectName(key);
    radio->setAutoExclusive(false);  // the dialog keeps exactly one checked
    line->addWidget(radio, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    auto* name = new QLabel(strings.worldTypeName(type), row);
    name->setFont(LauncherTheme::font(TextSize::bodyLarge, QFont::Bold));
    texts->addWidget(name);
    texts->addWidget(makeMutedLabel(strings.worldTypeDescription(type), TextSize::small, row));
    line->addLayout(texts, 1);
    // Clicking a checked non-exclusive radio unchecks it; `selectType` checks it again, so one
    // type always stays checked.
    connect(radio, &QRadioButton::clicked, this, [this, type] { selectType(type); });
    radios_.append(radio);
    column->addWidget(row);
  }

  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  auto* cancel = roleButton(strings.cancel(), role::kOutlined, QStringLiteral("world_type_cancel"), this);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* create = roleButton(strings.generateWorld(), role::kFilled, QStringLiteral("world_type_create"), this);
  connect(create, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(cancel);
  buttons->addWidget(create);
  column->addLayout(buttons);
  // The first offered type starts checked; the height comes from the finished layout's size hint.
  selectType(offered_.first());
  resize(520, sizeHint().height());
}

QString WorldTypeDialog::selectedType() const {
  for (int i = 0; i < radios_.size(); ++i) {
    if (radios_[i]->isChecked()) return offered_[i];
  }
  // With nothing checked, the first offered type is returned.
  return offered_.first();
}

void WorldTypeDialog::selectType(const QString& type) {
  for (int i = 0; i < radios_.size(); ++i) radios_[i]->setChecked(offered_[i] == type);
}

QCoro::Task<std::optional<QString>> showWorldTypeDialog(QWidget* parent, AppStrings strings,
                                                        QStringList allowedWorldTypes) {
  QPointer<WorldTypeDialog> dialog = new WorldTypeDialog(strings, allowedWorldTypes, parent);
  presentSheet(dialog);
  co_await untilDialogClosed(dialog);
  if (!dialog) co_return std::nullopt;
  std::optional<QString> chosen =
      dialog->result() == QDialog::Accepted ? std::optional<QString>(dialog->selectedType()) : std::nullopt;
  dialog->deleteLater();
  co_return chosen;
}

}  // namespace tessora::ui
