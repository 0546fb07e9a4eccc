/*
 * Builds the widgets of the moderation page. These are the clickable queue card, the launch banner
 * whose state the page pushes in, the read-only detail box assembled from game, developer, content
 * and change parts, and the modal world-type question. Free helpers format times, strip known
 * prefixes from error text and map changed field keys to readable labels. Each widget is built
 * from a ModerationReview and AppStrings and reports back only through openRequested,
 * launchRequested or the dialog's chosen type. Layout choices in the detail box depend on a width
 * passed in when it is built, so a different width needs a new box.
 */
#include "ui/moderation/moderation_review_widgets.h"

#include "ui/catalog/catalog_widgets.h"
#include "ui/catalog/network_picture.h"
#include "ui/catalog/play_dialogs.h"
#include "ui/theme/launcher_theme.h"
#include "ui/widgets/launcher_widgets.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace tessora::ui {

namespace {

constexpr int kCardIcon = 58;
constexpr int kDetailIcon = 82;
constexpr int kAvatar = 56;
// Screenshot height in the detail's strip; the width follows at 16:9.
constexpr int kStripHeight = 130;
// Width from which the game and developer parts stand side by side.
constexpr int kSideBySideFrom = 720;
// Width from which each change shows its label, before and after values in three columns.
constexpr int kChangeColumnsFrom = 680;
// Fixed width of the field label in the three-column change layout.
constexpr int kFieldColumn = 150;
// Before and after values are cut to this many lines.
constexpr int kValueLines = 6;

QPushButton* makeButton(const QString& text, const char* roleName, const QString& name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setCursor(Qt::PointingHandCursor);
  LauncherTheme::setRole(button, roleName);
  return button;
}

// The Maximum horizontal policy keeps a badge at its text's width, so a row of badges does not
// stretch.
QLabel* makeBadge(const QString& text, Tone tone, const QString& name, QWidget* parent) {
  auto* badge = new QLabel(text, parent);
  badge->setObjectName(name);
  badge->setTextFormat(Qt::PlainText);
  badge->setFont(LauncherTheme::font(TextSize::caption, QFont::DemiBold));
  LauncherTheme::setRole(badge, role::kBadge);
  LauncherTheme::setTone(badge, tone);
  badge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  return badge;
}

// New games get an info badge and updates a caution one. Both share one object name, so either is
// found under the same name.
QLabel* makeTypeBadge(const AppStrings& strings, const ModerationReview& review, QWidget* parent) {
  return review.isNewGame ? makeBadge(strings.moderationNewGame(), Tone::info, QStringLiteral("moderation_type_badge"), parent)
                          : makeBadge(strings.moderationGameUpdate(), Tone::caution,
                                      QStringLiteral("moderation_type_badge"), parent);
}

QLabel* makeHeading(const QString& text, const QString& name, QWidget* parent) {
  auto* heading = new QLabel(text, parent);
  heading->setObjectName(name);
  heading->setFont(LauncherTheme::font(TextSize::subtitle, QFont::Bold));
  LauncherTheme::setRole(heading, role::kPlainText);
  return heading;
}

// A label limited to `lines` lines of its font.
void limitLines(QLabel* label, int lines) {
  label->setWordWrap(true);
  // The height is the lines times the line spacing plus two pixels: 2 lines at spacing 17 cap at
  // 36. Longer text is clipped by the height, not elided.
  label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + 2);
}

QWidget* makeDivider(QWidget* parent) {
  // A one-pixel card in the divider colour serves as a horizontal rule.
  auto* line = new RoundedCard(QColor(palette::kDivider), QColor(Qt::transparent), 0, parent);
  line->setFixedHeight(1);
  return line;
}

// Empty values show as a dash so a label never reads as blank.
QString orDash(const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; }

}  // namespace

QString formatModerationDateTime(const QDateTime& moment) {
  // Converted to local time, then shown as two-digit day, month, four-digit year, and hours and
  // minutes on a 24-hour clock.
  return moment.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// Each known prefix is stripped once, in list order, with its surrounding spaces. "Bad state:
// Queue closed" becomes "Queue closed"; a text carrying both prefixes in that order loses both.
QString cleanModerationError(const QString& text) {
  QString cleaned = text.trimmed();
  for (const QLatin1String prefix : {QLatin1String("Bad state:"), QLatin1String("StateError:")}) {
    if (cleaned.startsWith(prefix)) cleaned = cleaned.mid(prefix.size()).trimmed();
  }
  return cleaned;
}

// Known field keys map to translated labels, with two keys sharing the description label and two
// the categories label. Any other key is shown as it is.
QString moderationFieldLabel(const AppStrings& strings, const QString& field) {
  if (field == u"name") return strings.gamesTitle();
  if (field == u"smallDescription" || field == u"fullDescription") return strings.gameDescription();
  if (field == u"categoryIds" || field == u"categories") return strings.moderationCategories();
  if (field == u"screens") return strings.screenshots();
  if (field == u"localizedContent") return strings.moderationLocalizations();
  if (field == u"v2Bundle") return strings.moderationDocuments();
  if (field == u"icon") return strings.moderationIcon();
  return field;
}

// Plain text format means the given text is never interpreted as rich text.
QLabel* makeReviewText(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setWordWrap(true);
  LauncherTheme::setRole(label, role::kPlainText);
  return label;
}

// --- Queue card ----------------------------------------------------------------------------------

ReviewQueueCard::ReviewQueueCard(const AppStrings& strings, const ModerationReview& review, NetworkImageLoader* loader,
                                 QWidget* parent)
    : QFrame(parent), review_(review) {
  // The object name carries the review's version id.
  setObjectName(QStringLiteral("moderation_review_card_") + review.versionId);
  LauncherTheme::setRole(this, role::kCard);
  setCursor(Qt::PointingHandCursor);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(spacing::kLarge, spacing::kLarge, spacing::kLarge, spacing::kLarge);
  column->setSpacing(spacing::kCompact);

  auto* top = new QHBoxLayout();
  top->setSpacing(spacing::kRegular);
  // Falls back to the game picture while the icon is missing.
  auto* icon = new NetworkPicture(NetworkPicture::Fallback::game, this, loader);
  icon->setObjectName(QStringLiteral("moderation_card_icon"));
  icon->setFixedSize(kCardIcon, kCardIcon);
  icon->setCornerRadius(radius::kControl);
  icon->setAddress(review.game.iconUrl);
  // The accessible name falls back to the game id when the game has no name.
  icon->setAccessibleName(review.game.name.isEmpty() ? review.gameId : review.game.name);
  top->addWidget(icon, 0, Qt::AlignTop);

  auto* titles = new QVBoxLayout();
  titles->setSpacing(spacing::kNarrow);
  // A nameless game shows the translated game-id label followed by the id.
  const QString name = review.game.name.isEmpty() ? strings.gameId() + u' ' + review.gameId : review.game.name;
  auto* title = makeReviewText(name, this);
  title->setObjectName(QStringLiteral("moderation_card_title"));
  title->setFont(LauncherTheme::font(TextSize::bodyLarge, QFont::Bold));
  limitLines(title, 2);
  titles->addWidget(title);
  // Version line: the version name or a dash, then the labelled version id.
  auto* version = makeReviewText(orDash(review.versionName) + QStringLiteral("  |  ") + strings.gameVersionId() + u' ' +
                                     review.versionId,
                                 this);
  version->setObjectName(QStringLiteral("moderation_card_version"));
  version->setFont(LauncherTheme::font(TextSize::small));
  LauncherTheme::setRole(version, role::kPlainTextMuted);
  titles->addWidget(version);
  top->addLayout(titles, 1);
  top->addWidget(makeTypeBadge(strings, review, this), 0, Qt::AlignTop);
  column->addLayout(top);

  // A missing description shows the translated no-description text.
  auto* description = makeReviewText(
      review.description.isEmpty() ? strings.moderationNoDescription() : review.description, this);
  description->setObjectName(QStringLiteral("moderation_card_description"));
  description->setFont(LauncherTheme::font(TextSize::small));
  limitLines(description, 2);
  column->addWidget(description);

  auto* developerRow = new QHBoxLayout();
  developerRow->setSpacing(spacing::kSmall);
  developerRow->addWidget(makeGlyphLabel(Glyph::person, 16, QColor(palette::kTextMuted), this));
  // Shows the developer's login, or the unknown-developer text when the review has no developer.
  auto* developer = makeReviewText(
      review.game.developer ? review.game.developer->login : strings.moderationUnknownDeveloper(), this);
  developer->setObjectName(QStringLiteral("moderation_card_developer"));
  developer->setFont(LauncherTheme::font(TextSize::small));
  LauncherTheme::setRole(developer, role::kPlainTextMuted);
  developerRow->addWidget(developer, 1);
  column->addLayout(developerRow);

  // The stretch pushes the change count and the button to the bottom when the card is taller than
  // its content, as in the fixed-height two-column grid.
  column->addStretch();
  auto* bottom = new QHBoxLayout();
  auto* changes = new QLabel(strings.moderationChangeCount(review.changes.size()), this);
  changes->setObjectName(QStringLiteral("moderation_card_changes"));
  changes->setFont(LauncherTheme::font(TextSize::small, QFont::DemiBold));
  LauncherTheme::setRole(changes, role::kPlainTextMuted);
  bottom->addWidget(changes, 1);
  open_ = makeButton(strings.moderationOpenReview(), role::kOutlined, QStringLiteral("moderation_open_review_button"), this);
  // The button and a release anywhere on the card both emit openRequested.
  connect(open_, &QPushButton::clicked, this, &ReviewQueueCard::openRequested);
  bottom->addWidget(open_);
  column->addLayout(bottom);
}

void ReviewQueueCard::mouseReleaseEvent(QMouseEvent* event) {
  // Opens only on a left-button release that ends inside the card, so a press dragged off the card
  // does not open it. The base handler still runs.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit openRequested();
  QFrame::mouseReleaseEvent(event);
}

// --- Launch banner -------------------------------------------------------------------------------

ReviewLaunchBanner::ReviewLaunchBanner(const AppStrings& strings, QWidget* parent) : QFrame(parent), strings_(strings) {
  setObjectName(QStringLiteral("moderation_launch_banner"));
  LauncherTheme::setRole(this, role::kCard);
  // A box layout whose direction setNarrow flips later.
  layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
  layout_->setContentsMargins(spacing::kExtraWide, spacing::kLarge, spacing::kExtraWide, spacing::kLarge);
  layout_->setSpacing(spacing::kLarge);

  auto* texts = new QVBoxLayout();
  texts->setSpacing(spacing::kNarrow);
  auto* titleRow = new QHBoxLayout();
  titleRow->setSpacing(spacing::kCompact);
  titleRow->addWidget(makeGlyphLabel(Glyph::shield, 22, LauncherTheme::toneColour(Tone::info), this));
  titleRow->addWidget(makeHeading(strings.moderationReviewMode(), QStringLiteral("moderation_launch_title"), this), 1);
  texts->addLayout(titleRow);
  auto* description = makeReviewText(strings.moderationReviewModeDescription(), this);
  description->setFont(LauncherTheme::font(TextSize::small));
  LauncherTheme::setRole(description, role::kPlainTextMuted);
  texts->addWidget(description);
  // The reason line starts empty and hidden. setState fills it and shows it only when the version
  // cannot be launched.
  reason_ = makeReviewText(QString(), this);
  reason_->setObjectName(QStringLiteral("moderation_launch_reason"));
  reason_->setFont(LauncherTheme::font(TextSize::small, QFont::DemiBold));
  LauncherTheme::setRole(reason_, role::kToneText);
  LauncherTheme::setTone(reason_, Tone::danger);
  reason_->hide();
  texts->addWidget(reason_);
  layout_->addLayout(texts, 1);

  button_ = makeButton(strings.moderationLaunch(), role::kFilled, QStringLiteral("moderation_launch_button"), this);
  button_->setIcon(LauncherTheme::glyphIcon(Glyph::play, 20, QColor(palette::kTextOnDark)));
  // The minimum width leaves room for the busy label's longer text.
  button_->setMinimumWidth(190);
  // A layout inside the button holds the busy spinner at its left edge, over the button's own
  // face.
  auto* buttonLine = new QHBoxLayout(button_);
  buttonLine->setContentsMargins(spacing::kRegular, 0, 0, 0);
  busy_ = new BusyIndicator(QColor(palette::kTextOnDark), 18, button_);
  // Hidden until setState reports busy.
  busy_->hide();
  buttonLine->addWidget(busy_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  buttonLine->addStretch();
  connect(button_, &QPushButton::clicked, this, &ReviewLaunchBanner::launchRequested);
  layout_->addWidget(button_, 0, Qt::AlignVCenter);
}

void ReviewLaunchBanner::setState(const ReviewLaunchState& state) {
  if (!state.canLaunch) {
    // Only a false snapshotAvailable picks the snapshot message; any other value gives the general
    // version message.
    reason_->setText(state.snapshotAvailable == false ? strings_.moderationSnapshotUnavailable()
                                                      : strings_.moderationVersionUnavailable());
  }
  reason_->setVisible(!state.canLaunch);
  // While busy the text says launching and the play icon is removed, so the spinner stands alone
  // at the left.
  button_->setText(state.busy ? strings_.moderationLaunching() : strings_.moderationLaunch());
  button_->setIcon(state.busy ? QIcon() : LauncherTheme::glyphIcon(Glyph::play, 20, QColor(palette::kTextOnDark)));
  busy_->setVisible(state.busy);
  // Enabled is set separately from busy; the page computes both.
  button_->setEnabled(state.enabled);
}

void ReviewLaunchBanner::setNarrow(bool narrow) {
  // Narrow puts the text above a full-width button; wide puts the button beside the text, centred
  // vertically.
  layout_->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  layout_->setAlignment(button_, narrow ? Qt::Alignment() : Qt::AlignVCenter);
  button_->setSizePolicy(narrow ? QSizePolicy::Expanding : QSizePolicy::Minimum, QSizePolicy::Fixed);
}

// --- Detail box ----------------------------------------------------------------------------------

namespace {

QWidget* makeGamePart(const AppStrings& strings, const ModerationReview& review, NetworkImageLoader* loader,
                      QWidget* parent) {
  auto* part = new QWidget(parent);
  part->setObjectName(QStringLiteral("moderation_game_part"));
  auto* column = new QVBoxLayout(part);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing::kCompact);
  column->addWidget(makeHeading(strings.moderationGameDetails(), QStringLiteral("moderation_game_heading"), part));

  auto* top = new QHBoxLayout();
  top->setSpacing(spacing::kLarge);
  auto* icon = new NetworkPicture(NetworkPicture::Fallback::game, part, loader);
  icon->setObjectName(QStringLiteral("moderation_game_icon"));
  icon->setFixedSize(kDetailIcon, kDetailIcon);
  icon->setCornerRadius(radius::kCard);
  // Falls back to the game picture while the icon is missing.
  icon->setAddress(review.game.iconUrl);
  icon->setAccessibleName(review.game.name.isEmpty() ? review.gameId : review.game.name);
  top->addWidget(icon, 0, Qt::AlignTop);
  auto* facts = new QVBoxLayout();
  facts->setSpacing(spacing::kSmall);
  // The name falls back to the bare game id here, unlike the queue card, which puts a label before
  // it.
  auto* name = makeReviewText(review.game.name.isEmpty() ? review.gameId : review.game.name, part);
  name->setObjectName(QStringLiteral("moderation_game_name"));
  name->setFont(LauncherTheme::font(TextSize::title, QFont::Bold));
  facts->addWidget(name);
  auto* badges = new QHBoxLayout();
  badges->setSpacing(spacing::kSmall);
  badges->addWidget(makeTypeBadge(strings, review, part));
  // The id badges show a dash for an empty id.
  badges->addWidget(makeBadge(strings.gameId() + QStringLiteral(": ") + orDash(review.gameId), Tone::neutral,
                              QStringLiteral("moderation_game_id_badge"), part));
  badges->addWidget(makeBadge(strings.gameVersionId() + QStringLiteral(": ") + orDash(review.versionId), Tone::neutral,
                              QStringLiteral("moderation_version_id_badge"), part));
  badges->addStretch();
  facts->addLayout(badges);
  top->addLayout(facts, 1);
  column->addLayout(top);

  auto* description = makeReviewText(
      review.description.isEmpty() ? strings.moderationNoDescription() : review.description, part);
  description->setObjectName(QStringLiteral("moderation_version_description"));
  column->addWidget(description);
  // The submission line appears only when the review carries a time.
  if (review.submittedAt) {
    auto* submitted = makeReviewText(
        strings.moderationSubmitted() + QStringLiteral(": ") + formatModerationDateTime(*review.submittedAt), part);
    submitted->setObjectName(QStringLiteral("moderation_submitted"));
    submitted->setFont(LauncherTheme::font(TextSize::small));
    LauncherTheme::setRole(submitted, role::kPlainTextMuted);
    column->addWidget(submitted);
  }
  // The stretch keeps the part top-aligned when it shares a row with a taller developer part.
  column->addStretch();
  return part;
}

QWidget* makeDeveloperPart(const AppStrings& strings, const std::optional<ModerationDeveloper>& developer,
                           NetworkImageLoader* loader, QWidget* parent) {
  auto* part = new QWidget(parent);
  part->setObjectName(QStringLiteral("moderation_developer_part"));
  auto* column = new QVBoxLayout(part);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing::kCompact);
  column->addWidget(makeHeading(strings.moderationDeveloperDetails(), QStringLiteral("moderation_developer_heading"), part));
  // Without a developer record the part shows only its heading and the unknown-developer text.
  if (!developer) {
    auto* unknown = makeReviewText(strings.moderationUnknownDeveloper(), part);
    unknown->setObjectName(QStringLiteral("moderation_developer_unknown"));
    LauncherTheme::setRole(unknown, role::kPlainTextMuted);
    column->addWidget(unknown);
    column->addStretch();
    return part;
  }
  auto* row = new QHBoxLayout();
  row->setSpacing(spacing::kRegular);
  // The first letter of the login lies under the picture and shows while it is missing.
  auto* avatarBox = new QWidget(part);
  // Picture and letter share this fixed box, both placed at its full size.
  avatarBox->setFixedSize(kAvatar, kAvatar);
  // The letter is the login's first character upper-cased, or a question mark for an empty login.
  auto* letter = new QLabel(developer->login.isEmpty() ? QStringLiteral("?") : developer->login.left(1).toUpper(), avatarBox);
  letter->setObjectName(QStringLiteral("moderation_developer_letter"));
  letter->setTextFormat(Qt::PlainText);
  letter->setAlignment(Qt::AlignCenter);
  letter->setGeometry(0, 0, kAvatar, kAvatar);
  letter->setFont(LauncherTheme::font(TextSize::headline, QFont::Bold));
  LauncherTheme::setRole(letter, role::kLetterAvatar);
  // The picture is added only for an address the loader accepts; otherwise only the letter shows.
  if (developer->avatarUrl && NetworkImageLoader::isLoadableAddress(*developer->avatarUrl)) {
    auto* avatar = new NetworkPicture(NetworkPicture::Fallback::developer, avatarBox, loader);
    avatar->setObjectName(QStringLiteral("moderation_developer_avatar"));
    avatar->setGeometry(0, 0, kAvatar, kAvatar);
    // Round, to match the circular avatar elsewhere in the part's style.
    avatar->setCircular(true);
    avatar->setAddress(developer->avatarUrl);
    avatar->setAccessibleName(developer->login);
  }
  row->addWidget(avatarBox, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(spacing::kTight);
  // realName is used only when present and not empty; otherwise the login stands in for it.
  const QString shownName = developer->realName.value_or(QString()).isEmpty() ? developer->login : *developer->realName;
  auto* name = makeReviewText(shownName, part);
  name->setObjectName(QStringLiteral("moderation_developer_name"));
  name->setFont(LauncherTheme::font(TextSize::bodyLarge, QFont::Bold));
  texts->addWidget(name);
  // The login line is the login with an @ in front.
  auto* login = makeReviewText(u'@' + developer->login, part);
  login->setObjectName(QStringLiteral("moderation_developer_login"));
  LauncherTheme::setRole(login, role::kPlainTextMuted);
  texts->addWidget(login);
  // The line shows the labelled user id of the developer.
  auto* id = makeReviewText(strings.userId() + QStringLiteral(": ") + developer->id, part);
  id->setObjectName(QStringLiteral("moderation_developer_id"));
  id->setFont(LauncherTheme::font(TextSize::small));
  LauncherTheme::setRole(id, role::kPlainTextMuted);
  texts->addWidget(id);
  row->addLayout(texts, 1);
  column->addLayout(row);
  column->addStretch();
  return part;
}

// A chip with a glyph, a caption and a value. The value label's object name is the chip's name
// followed by _value.
QWidget* makeFigure(Glyph glyph, const QString& label, const QString& value, const QString& name, QWidget* parent) {
  auto* figure = new QFrame(parent);
  figure->setObjectName(name);
  LauncherTheme::setRole(figure, role::kChip);
  auto* row = new QHBoxLayout(figure);
  row->setContentsMargins(spacing::kRegular, spacing::kCompact, spacing::kRegular, spacing::kCompact);
  row->setSpacing(spacing::kCompact);
  row->addWidget(makeGlyphLabel(glyph, 18, QColor(palette::kTextMuted), figure));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(0);
  auto* caption = new QLabel(label, figure);
  caption->setFont(LauncherTheme::font(TextSize::caption));
  LauncherTheme::setRole(caption, role::kPlainTextMuted);
  auto* number = new QLabel(value, figure);
  number->setObjectName(name + QStringLiteral("_value"));
  number->setFont(LauncherTheme::font(TextSize::bodyLarge, QFont::Bold));
  LauncherTheme::setRole(number, role::kPlainText);
  texts->addWidget(caption);
  texts->addWidget(number);
  row->addLayout(texts);
  return figure;
}

QWidget* makeContentPart(const AppStrings& strings, const ModerationReview& review, int width,
                         NetworkImageLoader* loader, QWidget* parent) {
  auto* part = new QWidget(parent);
  part->setObjectName(QStringLiteral("moderation_content_part"));
  auto* column = new QVBoxLayout(part);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing::kRegular);
  column->addWidget(makeHeading(strings.moderationContentTitle(), QStringLiteral("moderation_content_heading"), part));

  const ModerationContentSummary& c = review.content;
  // Five figures in a fixed order. The icon figure shows whether an icon is included instead of a
  // number.
  const QList<QWidget*> figures = {
      makeFigure(Glyph::category, strings.moderationCategories(), QString::number(c.categoryCount),
                 QStringLiteral("moderation_figure_categories"), part),
      makeFigure(Glyph::photoLibrary, strings.screenshots(), QString::number(c.screenshotCount),
                 QStringLiteral("moderation_figure_screenshots"), part),
      makeFigure(Glyph::translate, strings.moderationLocalizations(), QString::number(c.localizationCount),
                 QStringLiteral("moderation_figure_localizations"), part),
      makeFigure(Glyph::document, strings.moderationDocuments(), QString::number(c.documentCount),
                 QStringLiteral("moderation_figure_documents"), part),
      makeFigure(Glyph::image, strings.moderationIcon(),
                 c.hasIcon ? strings.moderationIncluded() : strings.moderationNotIncluded(),
                 QStringLiteral("moderation_figure_icon"), part)};
  auto* grid = new QGridLayout();
  grid->setSpacing(spacing::kCompact);
  // Figures per row depend on the width: 5 from 900, 3 from 560, else 2. At 600 the five figures
  // fill rows of 3 and 2.
  const int perRow = width >= 900 ? 5 : width >= 560 ? 3 : 2;
  for (int i = 0; i < figures.size(); ++i) grid->addWidget(figures[i], i / perRow, i % perRow);
  column->addLayout(grid);

  // The strip appears only when the game has screenshots.
  if (!review.game.screenshots.isEmpty()) {
    auto* strip = new QScrollArea(part);
    strip->setObjectName(QStringLiteral("moderation_screenshot_strip"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not resizable, so the pictures keep their natural width and the strip scrolls sideways.
    strip->setWidgetResizable(false);
    auto* pictures = new QWidget(strip);
    auto* row = new QHBoxLayout(pictures);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing::kMedium);
    // 130 * 16 / 9 in integer arithmetic gives 231, so each picture is 231 by 130.
    const QSize shot(kStripHeight * 16 / 9, kStripHeight);
    for (const QString& address : review.game.screenshots) {
      auto* picture = new NetworkPicture(NetworkPicture::Fallback::game, pictures, loader);
      picture->setObjectName(QStringLiteral("moderation_screenshot"));
      picture->setFixedSize(shot);
      picture->setCornerRadius(radius::kControl);
      picture->setAddress(address);
      row->addWidget(picture);
    }
    // Sized to its layout's hint, so the scroll area, which does not resize it, scrolls over the
    // whole row.
    pictures->adjustSize();
    strip->setWidget(pictures);
    // The fixed height adds the horizontal scroll bar's height to the picture height, so the bar
    // fits under the pictures.
    strip->setFixedHeight(kStripHeight + strip->horizontalScrollBar()->sizeHint().height());
    column->addWidget(strip);
  }
  return part;
}

QWidget* makeChangesPart(const AppStrings& strings, const ModerationReview& review, int width, QWidget* parent) {
  auto* part = new QWidget(parent);
  part->setObjectName(QStringLiteral("moderation_changes_part"));
  auto* column = new QVBoxLayout(part);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing::kRegular);
  auto* header = new QHBoxLayout();
  header->setSpacing(spacing::kCompact);
  header->addWidget(makeHeading(strings.moderationDiffTitle(), QStringLiteral("moderation_changes_heading"), part));
  // The badge counts the changes next to the heading, zero included.
  header->addWidget(makeBadge(strings.moderationChangeCount(review.changes.size()), Tone::neutral,
                              QStringLiteral("moderation_changes_badge"), part));
  header->addStretch();
  column->addLayout(header);
  // With no changes a muted note replaces the rows.
  if (review.changes.isEmpty()) {
    auto* none = makeReviewText(strings.moderationNoChanges(), part);
    none->setObjectName(QStringLiteral("moderation_no_changes"));
    LauncherTheme::setRole(none, role::kPlainTextMuted);
    column->addWidget(none);
    return part;
  }
  // Under 680 pixels each change stacks its label, before value and after value in one column.
  const bool stacked = width < kChangeColumnsFrom;
  for (const ModerationDiffEntry& change : review.changes) {
    auto* row = new QFrame(part);
    // The object name carries the field key of the change.
    row->setObjectName(QStringLiteral("moderation_change_") + change.field);
    LauncherTheme::setRole(row, role::kReport);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(spacing::kRegular, spacing::kMedium, spacing::kRegular, spacing::kMedium);
    grid->setHorizontalSpacing(spacing::kLarge);
    grid->setVerticalSpacing(spacing::kSmall);
    auto* label = makeReviewText(moderationFieldLabel(strings, change.field), row);
    label->setObjectName(QStringLiteral("moderation_change_label"));
    label->setFont(LauncherTheme::font(TextSize::body, QFont::DemiBold));
    // Builds one captioned value box: a caption in the given tone over the value, which is
    // selectable and cut to six lines.
    const auto value = [&](const QString& caption, const QString& text, Tone tone, const QString& name) {
      auto* box = new QWidget(row);
      auto* lines = new QVBoxLayout(box);
      lines->setContentsMargins(0, 0, 0, 0);
      lines->setSpacing(spacing::kHairline);
      auto* title = new QLabel(caption, box);
      title->setFont(LauncherTheme::font(TextSize::caption, QFont::DemiBold));
      LauncherTheme::setRole(title, role::kToneText);
      LauncherTheme::setTone(title, tone);
      // An empty value shows the translated missing-value text instead.
      auto* shown = makeReviewText(text.isEmpty() ? strings.moderationMissingValue() : text, box);
      shown->setObjectName(name);
      shown->setFont(LauncherTheme::font(TextSize::small));
      shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
      limitLines(shown, kValueLines);
      lines->addWidget(title);
      lines->addWidget(shown);
      return box;
    };
    // Before values are marked in the danger tone and after values in the success tone.
    QWidget* before = value(strings.moderationBefore(), change.before, Tone::danger, QStringLiteral("moderation_change_before"));
    QWidget* after = value(strings.moderationAfter(), change.after, Tone::success, QStringLiteral("moderation_change_after"));
    if (stacked) {
      grid->addWidget(label, 0, 0);
      grid->addWidget(before, 1, 0);
      grid->addWidget(after, 2, 0);
    } else {
      // Each change row has its own grid, so this fixed label width is what keeps the before and
      // after columns aligned from row to row.
      label->setFixedWidth(kFieldColumn);
      grid->addWidget(label, 0, 0, Qt::AlignTop);
      grid->addWidget(before, 0, 1);
      grid->addWidget(after, 0, 2);
      // Before and after share the remaining width equally.
      grid->setColumnStretch(1, 1);
      grid->setColumnStretch(2, 1);
    }
    column->addWidget(row);
  }
  return part;
}

}  // namespace

QWidget* makeReviewDetailBox(const AppStrings& strings, const ModerationReview& review, int width,
                             NetworkImageLoader* loader, QWidget* parent) {
  auto* box = new QFrame(parent);
  box->setObjectName(QStringLiteral("moderation_review_box"));
  LauncherTheme::setRole(box, role::kCard);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(spacing::kExtraWide, spacing::kExtraWide, spacing::kExtraWide, spacing::kExtraWide);
  column->setSpacing(spacing::kLarge);

  QWidget* game = makeGamePart(strings, review, loader, box);
  QWidget* developer = makeDeveloperPart(strings, review.game.developer, loader, box);
  // From 720 pixels the game and developer parts share a row in a 3 to 2 ratio. Below that they
  // stack with a divider between them.
  if (width >= kSideBySideFrom) {
    auto* row = new QHBoxLayout();
    row->setSpacing(spacing::kExtraWide);
    row->addWidget(game, 3);
    row->addWidget(developer, 2);
    column->addLayout(row);
  } else {
    column->addWidget(game);
    column->addWidget(makeDivider(box));
    column->addWidget(developer);
  }
  // Dividers separate the content and changes parts in both layouts.
  column->addWidget(makeDivider(box));
  column->addWidget(makeContentPart(strings, review, width, loader, box));
  column->addWidget(makeDivider(box));
  column->addWidget(makeChangesPart(strings, review, width, box));
  return box;
}

// --- World type ----------------------------------------------------------------------------------

ReviewWorldTypeDialog::ReviewWorldTypeDialog(const AppStrings& strings, const QStringList& worldTypes, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("moderation_world_type_dialog"));
  setWindowTitle(strings.selectWorldType());
  // The dialog is capped at kMaxWidth and opened at it.
  setMaximumWidth(kMaxWidth);
  LauncherTheme::setRole(this, role::kPageDialog);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(spacing::kExtraWide, spacing::kWide, spacing::kExtraWide, spacing::kWide);
  column->setSpacing(spacing::kMedium);
  auto* title = new QLabel(strings.selectWorldType(), this);
  title->setFont(LauncherTheme::font(TextSize::headline, QFont::Bold));
  title->setWordWrap(true);
  column->addWidget(title);
  // One button row per world type, in the order given.
  for (const QString& type : worldTypes) {
    auto* row = new QPushButton(this);
    // The object name carries the world type.
    row->setObjectName(QStringLiteral("moderation_world_type_") + type);
    row->setCursor(Qt::PointingHandCursor);
    LauncherTheme::setRole(row, role::kListRow);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(spacing::kRegular, spacing::kMedium, spacing::kRegular, spacing::kMedium);
    line->setSpacing(spacing::kRegular);
    line->addWidget(makeGlyphLabel(Glyph::globe, 22, LauncherTheme::toneColour(Tone::info), row));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(spacing::kHairline);
    auto* name = makeReviewText(strings.worldTypeName(type), row);
    name->setFont(LauncherTheme::font(TextSize::bodyLarge, QFont::Bold));
    // The labels let mouse events through, so a press on the text reaches the row's button.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* description = makeReviewText(strings.worldTypeDescription(type), row);
    description->setFont(LauncherTheme::font(TextSize::small));
    LauncherTheme::setRole(description, role::kPlainTextMuted);
    description->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(name);
    texts->addWidget(description);
    line->addLayout(texts, 1);
    // A QPushButton's size hint comes from its own text and icon, and this one has none, so its
    // minimum height is taken from the inner layout.
    row->setMinimumHeight(line->sizeHint().height());
    // A row records its type and accepts; chosenType is read once the dialog has closed.
    connect(row, &QPushButton::clicked, this, [this, type] {
      chosen_ = type;
      accept();
    });
    rows_.append(row);
    column->addWidget(row);
  }
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  auto* cancel = makeButton(strings.cancel(), role::kOutlined, QStringLiteral("moderation_world_type_cancel"), this);
  // Cancel rejects, which leaves chosen_ unset.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  column->addLayout(buttons);
  // Opens at the maximum width and at the height its content asks for.
  resize(kMaxWidth, sizeHint().height());
}

QCoro::Task<std::optional<QString>> askReviewWorldType(QWidget* parent, AppStrings strings, QStringList worldTypes) {
  // Held in a QPointer because the dialog may be destroyed, with its parent, while the wait is
  // pending.
  QPointer<ReviewWorldTypeDialog> dialog = new ReviewWorldTypeDialog(strings, worldTypes, parent);
  // open() shows it window-modal and returns at once, so the waiting happens in the co_await
  // below.
  dialog->open();
  co_await untilDialogClosed(dialog);
  // A dialog destroyed during the wait counts as no choice.
  if (!dialog) co_return std::nullopt;
  // Only an accepted dialog yields a type; rejection or closing gives none.
  std::optional<QString> chosen = dialog->result() == QDialog::Accepted ? dialog->chosenType() : std::nullopt;
  // The result is read first, then the dialog is deleted later.
  dialog->deleteLater();
  co_return chosen;
}

}  // namespace tessora::ui
