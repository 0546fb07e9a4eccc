/*
 * Builds the three modal sheets the messenger opens over its window: starting a direct dialog or a
 * conference, viewing or managing the open conference, and editing one of the user's own messages.
 * Each sheet is a QDialog made by its show function, which sets delete-on-close and hands it to
 * presentSheet. Every action becomes a MessengerController operation started with startDetached.
 * The new-dialog and edit sheets close as soon as they start one, without waiting for it to
 * finish. The group sheet is bound to the dialog id that was active when it opened. It redraws
 * whenever the controller reports a change and closes once that dialog is no longer the open
 * group.
 */
#include "ui/messenger/messenger_sheets.h"

#include "state/messenger_controller.h"
#include "ui/friends/social_widgets.h"
#include "ui/friends/user_avatar.h"
#include "ui/messenger/group_avatar.h"
#include "ui/messenger/messenger_texts.h"
#include "ui/messenger/person_rows.h"
#include "ui/widgets/sheet_host.h"
#include "utils/detached_task.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessora::ui {

namespace {

// Titles are capped through setMaxLength on the new-conference field and on the group name field.
// The description is capped by cutting the text back in its textChanged handler.
constexpr int kMaxTitle = 120;
constexpr int kMaxDescription = 500;

// A friend's picture is the image's best URL; a friend with no image gives none.
std::optional<QUrl> pictureOf(const std::optional<LauncherUserImage>& image) {
  return image ? image->bestUrl() : std::nullopt;
}

// A member's or group's address yields a picture only when it is present and QUrl accepts it as
// valid.
std::optional<QUrl> pictureOf(const std::optional<QString>& address) {
  if (!address) return std::nullopt;
  const QUrl url(*address);
  return url.isValid() ? std::optional(url) : std::nullopt;
}

// The sheet's title at its side margin with the round close control.
QHBoxLayout* sheetHeader(QDialog* sheet, QLabel* title, const AppStrings& strings, const QString& closeKey) {
  title->setFont(LauncherTheme::font(TextSize::title, QFont::Bold));
  // Plain text, so a conference name containing markup-like characters shows exactly as typed.
  title->setTextFormat(Qt::PlainText);
  LauncherTheme::setRole(title, role::kSheetTitle);
  auto* header = new QHBoxLayout();
  // Only the right side gets a margin, keeping the close control off the sheet's edge while the
  // title's stretch factor of 1 takes the remaining width.
  header->setContentsMargins(0, 0, spacing::kRegular, 0);
  header->addWidget(title, 1);
  header->addWidget(makeSheetCloseButton(sheet, strings.close(), closeKey));
  return header;
}

// A clearable search field with a leading search glyph; the key becomes the widget's object name.
QLineEdit* searchField(const QString& key, const QString& hint, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(key);
  field->setProperty("tessoraField", true);
  field->setClearButtonEnabled(true);
  field->setPlaceholderText(hint);
  field->addAction(LauncherTheme::glyphIcon(Glyph::search, 18, QColor(palette::kFieldHint)), QLineEdit::LeadingPosition);
  return field;
}

// The login is both the shown name and the source of the avatar letter. A subtitle is set only
// while the friend's presence reports playing, and then it is highlighted; otherwise the row has
// none.
PersonRow friendRow(const LauncherFriend& entry, const AppStrings& strings) {
  PersonRow row;
  row.id = entry.userId;
  row.name = entry.login;
  row.letterSource = entry.login;
  row.picture = pictureOf(entry.avatar);
  if (entry.presence && entry.presence->isPlaying()) {
    row.subtitle = friendPresenceLabel(entry, strings);
    row.subtitleHighlighted = true;
  }
  return row;
}

}  // namespace

// --- New dialog ------------------------------------------------------------------------------------

NewDialogSheet::NewDialogSheet(MessengerController& messenger, QList<LauncherFriend> friends, AppStrings strings,
                               QWidget* parent)
    : QDialog(parent), messenger_(messenger), friends_(std::move(friends)), strings_(std::move(strings)) {
  setObjectName(QStringLiteral("messenger_new_dialog"));
  setModal(true);
  setWindowTitle(strings_.newDialog());
  LauncherTheme::setRole(this, role::kSheetDialog);

  // The outer layout has no side margins; the body and the button row each carry kSheetSide
  // margins.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, spacing::kLarge, 0, spacing::kLarge);
  outer->setSpacing(spacing::kMedium);
  auto* title = new QLabel(strings_.newDialog(), this);
  title->setObjectName(QStringLiteral("messenger_new_dialog_title"));
  outer->addLayout(sheetHeader(this, title, strings_, QStringLiteral("messenger_new_dialog_close")));

  auto* body = new QVBoxLayout();
  body->setContentsMargins(spacing::kSheetSide, 0, spacing::kSheetSide, 0);
  body->setSpacing(spacing::kMedium);
  outer->addLayout(body, 1);

  auto* modes = new QHBoxLayout();
  modes->setSpacing(spacing::kCompact);
  directButton_ = makeButton(QStringLiteral("messenger_new_dialog_direct"), strings_.directDialog(), role::kFilled, this);
  conferenceButton_ =
      makeButton(QStringLiteral("messenger_new_dialog_conference"), strings_.conference(), role::kOutlined, this);
  // The button group makes the two mode buttons exclusive. Their clicks also call setMode, which
  // swaps their filled and outlined roles.
  auto* group = new QButtonGroup(this);
  for (QPushButton* button : {directButton_, conferenceButton_}) {
    button->setCheckable(true);
    // Auto-default is off so that Enter typed into the title or search field does not press a mode
    // button.
    button->setAutoDefault(false);
    group->addButton(button);
    modes->addWidget(button, 1);
  }
  directButton_->setChecked(true);
  connect(directButton_, &QPushButton::clicked, this, [this] { setMode(Mode::direct); });
  connect(conferenceButton_, &QPushButton::clicked, this, [this] { setMode(Mode::conference); });
  body->addLayout(modes);

  auto* hint = makePlainLabel(QStringLiteral("messenger_new_dialog_hint"), TextSize::small, QFont::Normal, role::kTextMuted, this);
  hint->setText(strings_.friendsOnlyHint());
  hint->setWordWrap(true);
  body->addWidget(hint);

  // The conference title field and the selected count, shown only in conference mode.
  conferenceBox_ = new QWidget(this);
  auto* conference = new QVBoxLayout(conferenceBox_);
  conference->setContentsMargins(0, 0, 0, 0);
  conference->setSpacing(spacing::kSmall);
  auto* titleLabel = makePlainLabel(QStringLiteral("messenger_conference_title_label"), TextSize::caption, QFont::DemiBold,
                                    role::kSectionLabel, conferenceBox_);
  titleLabel->setText(strings_.conferenceName());
  title_ = new QLineEdit(conferenceBox_);
  title_->setObjectName(QStringLiteral("messenger_conference_title_field"));
  title_->setProperty("tessoraField", true);
  title_->setMaxLength(kMaxTitle);
  // The placeholder shows the same default title that create() uses when the field is left blank.
  title_->setPlaceholderText(strings_.defaultConferenceTitle());
  selectedCount_ = makePlainLabel(QStringLiteral("messenger_selected_count"), TextSize::small, QFont::DemiBold, role::kTextSoft,
                                  conferenceBox_);
  conference->addWidget(titleLabel);
  conference->addWidget(title_);
  conference->addWidget(selectedCount_);
  body->addWidget(conferenceBox_);

  search_ = searchField(QStringLiteral("messenger_friend_search"), strings_.findFriend(), this);
  // textChanged's text argument is dropped; showFriends reads the field itself on every keystroke.
  connect(search_, &QLineEdit::textChanged, this, &NewDialogSheet::showFriends);
  body->addWidget(search_);

  list_ = new PersonRowList(this);
  list_->setObjectName(QStringLiteral("messenger_friend_picker"));
  list_->setAccessibleName(strings_.friends());
  // pressed carries a row index and an optional action index. pressFriend uses only the row.
  connect(list_, &PersonRowList::pressed, this, &NewDialogSheet::pressFriend);
  body->addWidget(list_, 1);
  empty_ = makePlainLabel(QStringLiteral("messenger_friend_picker_empty"), TextSize::body, QFont::Normal, role::kTextMuted, this);
  empty_->setAlignment(Qt::AlignCenter);
  // The empty label takes the list's place when no friend is shown; showFriends makes exactly one
  // of the two visible.
  body->addWidget(empty_, 1);

  // The chosen friends as chips that take them out again.
  chips_ = new QScrollArea(this);
  chips_->setObjectName(QStringLiteral("messenger_selected_chips"));
  chips_->setFrameShape(QFrame::NoFrame);
  chips_->setWidgetResizable(true);
  chips_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // One row of chips at a fixed height of 44 with the vertical scroll bar off, so extra chips
  // overflow sideways.
  chips_->setFixedHeight(44);
  auto* chipHolder = new QWidget(chips_);
  chipRow_ = new QHBoxLayout(chipHolder);
  chipRow_->setContentsMargins(0, 0, 0, 0);
  chipRow_->setSpacing(spacing::kSmall);
  // This stretch is the one item showSelection keeps when it rebuilds the chips, and chips are
  // inserted before it so they pack to the left.
  chipRow_->addStretch(1);
  chips_->setWidget(chipHolder);
  body->addWidget(chips_);

  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(spacing::kSheetSide, 0, spacing::kSheetSide, 0);
  buttons->addStretch(1);
  auto* cancel = makeButton(QStringLiteral("messenger_new_dialog_cancel"), strings_.cancel(), role::kOutlined, this);
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  createButton_ = makeButton(QStringLiteral("messenger_new_dialog_create"), strings_.create(), role::kFilled, this);
  createButton_->setAutoDefault(false);
  connect(createButton_, &QPushButton::clicked, this, &NewDialogSheet::create);
  buttons->addWidget(cancel);
  buttons->addWidget(createButton_);
  outer->addLayout(buttons);

  // Called last because setMode touches the create button, chips area and search field, which must
  // already exist.
  setMode(Mode::direct);
  resize(560, 520);
}

// Direct mode shows only the friend list, with an open button on each row. Conference mode adds
// the title field, the count, the chips and the create button.
void NewDialogSheet::setMode(Mode mode) {
  const bool changed = mode != mode_;
  mode_ = mode;
  const bool conference = mode == Mode::conference;
  directButton_->setChecked(!conference);
  conferenceButton_->setChecked(conference);
  LauncherTheme::setRole(directButton_, conference ? role::kOutlined : role::kFilled);
  LauncherTheme::setRole(conferenceButton_, conference ? role::kFilled : role::kOutlined);
  conferenceBox_->setVisible(conference);
  createButton_->setVisible(conference);
  chips_->setVisible(conference);
  // A new mode starts a new search.
  if (changed) search_->clear();
  // Rows are rebuilt even when the mode is unchanged, because direct rows carry an open button and
  // conference rows a check mark.
  showFriends();
  showSelection();
}

// Walks friends_ rather than the set, so ids come out in friend-list order: with friends A, B, C
// and B picked before A, the result is A, B.
QStringList NewDialogSheet::selectedIds() const {
  QStringList ids;
  for (const LauncherFriend& entry : friends_) {
    if (selected_.contains(entry.userId)) ids.append(entry.userId);
  }
  return ids;
}

void NewDialogSheet::showFriends() {
  // shown_ keeps the filtered list so that a row index from pressed maps back to the right friend.
  shown_ = filterFriends(friends_, search_->text());
  const bool conference = mode_ == Mode::conference;
  QList<PersonRow> rows;
  for (const LauncherFriend& entry : shown_) {
    PersonRow row = friendRow(entry, strings_);
    if (conference) {
      row.checked = selected_.contains(entry.userId);
      // Highlighting mirrors the check mark so that chosen friends stand out.
      row.highlighted = *row.checked;
    } else {
      // The button is what the row shows, but in direct mode pressFriend opens the dialog for any
      // press on the row, whether on the button or not.
      row.buttons.append({kOpenAction, strings_.openDialog(), strings_.openDialog(), false, true});
    }
    rows.append(row);
  }
  list_->rowModel().setRows(std::move(rows));
  list_->setVisible(!shown_.isEmpty());
  empty_->setVisible(shown_.isEmpty());
  // Two empty texts: one for having no friends at all, and one for a search that matches none.
  empty_->setText(friends_.isEmpty() ? strings_.noFriends() : strings_.noFriendsFound());
}

void NewDialogSheet::showSelection() {
  // The create button is enabled only while at least one friend is chosen.
  selectedCount_->setText(strings_.selectedFriends(int(selected_.size())));
  createButton_->setEnabled(!selected_.isEmpty());
  QWidget* holder = chips_->widget();
  // Removes every item but the last one, the stretch. Chips are freed with deleteLater because
  // this can run inside a chip's own clicked signal through toggle.
  while (chipRow_->count() > 1) {
    QLayoutItem* item = chipRow_->takeAt(0);
    if (QWidget* chip = item->widget()) chip->deleteLater();
    delete item;
  }
  int at = 0;
  for (const LauncherFriend& entry : friends_) {
    if (!selected_.contains(entry.userId)) continue;
    auto* chip = makeButton(QStringLiteral("messenger_selected_chip"), entry.login, role::kOutlined, holder);
    chip->setIcon(LauncherTheme::glyphIcon(Glyph::close, 14, QColor(palette::kTextMuted)));
    // Right-to-left direction puts the close glyph after the login.
    chip->setLayoutDirection(Qt::RightToLeft);
    chip->setAutoDefault(false);
    chip->setToolTip(entry.login);
    const QString id = entry.userId;
    // The id is captured by value, so the lambda does not depend on the loop's entry reference.
    connect(chip, &QPushButton::clicked, this, [this, id] { toggle(id); });
    // at counts up, so the chips keep friend-list order ahead of the stretch.
    chipRow_->insertWidget(at++, chip);
  }
}

// row indexes shown_ from the last showFriends, and out-of-range presses are ignored. The action
// index is unused, because both modes act on the whole row.
void NewDialogSheet::pressFriend(int row, std::optional<int>) {
  if (row < 0 || row >= shown_.size()) return;
  const QString userId = shown_[row].userId;
  if (mode_ == Mode::conference) {
    toggle(userId);
    return;
  }
  // The task runs detached from the sheet, which accepts and closes immediately.
  startDetached(messenger_.openDirectDialog(userId), QStringLiteral("opening a direct dialog"));
  accept();
}

void NewDialogSheet::toggle(const QString& userId) {
  // QSet::remove reports whether the id was present, so one call flips membership: a removed id
  // stays out, and an absent one is inserted.
  if (!selected_.remove(userId)) selected_.insert(userId);
  showFriends();
  showSelection();
}

void NewDialogSheet::create() {
  const QStringList ids = selectedIds();
  // Does nothing outside conference mode or with no friend chosen.
  if (mode_ != Mode::conference || ids.isEmpty()) return;
  const QString typed = title_->text().trimmed();
  // The title is trimmed first, so a field holding only spaces falls back to the default title.
  const QString name = typed.isEmpty() ? strings_.defaultConferenceTitle() : typed;
  // The window closes at once; the conference opens when the service has made it.
  startDetached(messenger_.createGroupDialog(ids, name), QStringLiteral("creating a conference"));
  accept();
}

NewDialogSheet* showNewDialogSheet(QWidget* parent, MessengerController& messenger, QList<LauncherFriend> friends,
                                   AppStrings strings) {
  auto* sheet = new NewDialogSheet(messenger, std::move(friends), std::move(strings), parent);
  // Delete-on-close frees the sheet when it closes, so the returned pointer is valid only until
  // then.
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  presentSheet(sheet);
  return sheet;
}

// --- Group -----------------------------------------------------------------------------------------

GroupSheet::GroupSheet(MessengerController& messenger, QList<LauncherFriend> friends, AppStrings strings, Options options,
                       QWidget* parent)
    : QDialog(parent),
      messenger_(messenger),
      friends_(std::move(friends)),
      strings_(std::move(strings)),
      options_(std::move(options)),
      dialogId_(messenger.activeDialogId()) {
  setObjectName(QStringLiteral("messenger_group_sheet"));
  setModal(true);
  LauncherTheme::setRole(this, role::kSheetDialog);
  const std::optional<MessengerDialog> dialog = group();
  // managing_ sets the initial visibility and read-only state of the controls; showGroup
  // recomputes it on every controller change.
  managing_ = dialog && dialog->canManage;

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, spacing::kLarge, 0, spacing::kLarge);
  outer->setSpacing(spacing::kMedium);
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("messenger_group_title"));
  outer->addLayout(sheetHeader(this, title_, strings_, QStringLiteral("messenger_group_close_button")));

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  auto* body = new QVBoxLayout(content);
  body->setContentsMargins(spacing::kSheetSide, 0, spacing::kSheetSide, 0);
  body->setSpacing(spacing::kMedium);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);

  // Picture, name and description.
  auto* top = new QHBoxLayout();
  top->setSpacing(spacing::kLarge);
  auto* pictureColumn = new QVBoxLayout();
  avatar_ = new UserAvatar(72, content);
  avatar_->setObjectName(QStringLiteral("messenger_group_avatar"));
  pictureColumn->addWidget(avatar_, 0, Qt::AlignHCenter);
  avatarButton_ = new QToolButton(content);
  avatarButton_->setObjectName(QStringLiteral("messenger_group_avatar_button"));
  avatarButton_->setIcon(LauncherTheme::glyphIcon(Glyph::image, 20, QColor(palette::kTextSoft)));
  avatarButton_->setIconSize(QSize(20, 20));
  avatarButton_->setAutoRaise(true);
  avatarButton_->setCursor(Qt::PointingHandCursor);
  avatarButton_->setToolTip(strings_.conferenceInfo());
  avatarButton_->setAccessibleName(strings_.conferenceInfo());
  LauncherTheme::setRole(avatarButton_, role::kCloseIcon);
  // Only managers see the picture button.
  avatarButton_->setVisible(managing_);
  connect(avatarButton_, &QToolButton::clicked, this, &GroupSheet::pickAvatar);
  pictureColumn->addWidget(avatarButton_, 0, Qt::AlignHCenter);
  pictureColumn->addStretch(1);
  top->addLayout(pictureColumn);

  auto* fields = new QVBoxLayout();
  fields->setSpacing(spacing::kSmall);
  auto* nameLabel = makePlainLabel(QStringLiteral("messenger_group_name_label"), TextSize::caption, QFont::DemiBold,
                                   role::kSectionLabel, content);
  nameLabel->setText(strings_.conferenceName());
  name_ = new QLineEdit(content);
  name_->setObjectName(QStringLiteral("messenger_group_name_field"));
  name_->setProperty("tessoraField", true);
  name_->setMaxLength(kMaxTitle);
  name_->setReadOnly(!managing_);
  auto* descriptionLabel = makePlainLabel(QStringLiteral("messenger_group_description_label"), TextSize::caption,
                                          QFont::DemiBold, role::kSectionLabel, content);
  descriptionLabel->setText(strings_.conferenceDescription());
  description_ = new QPlainTextEdit(content);
  description_->setObjectName(QStringLiteral("messenger_group_description_field"));
  description_->setProperty("tessoraField", true);
  description_->setReadOnly(!managing_);
  // Tab moves focus instead of inserting a tab character.
  description_->setTabChangesFocus(true);
  description_->setFont(LauncherTheme::font(TextSize::body));
  // The field is between two and three text lines tall plus 22 pixels. For example, a line spacing
  // of 18 gives a height from 58 to 76.
  const int line = QFontMetrics(description_->font()).lineSpacing();
  description_->setMinimumHeight(line * 2 + 22);
  description_->setMaximumHeight(line * 3 + 22);
  // Typing or pasting past kMaxDescription cuts the text back to its first 500 characters and
  // moves the cursor to the end. setPlainText emits textChanged again, but that second pass finds
  // the text within the limit and stops.
  connect(description_, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = description_->toPlainText();
    if (text.size() > kMaxDescription) {
      description_->setPlainText(text.left(kMaxDescription));
      description_->moveCursor(QTextCursor::End);
    }
  });
  fields->addWidget(nameLabel);
  fields->addWidget(name_);
  fields->addWidget(descriptionLabel);
  fields->addWidget(description_);
  top->addLayout(fields, 1);
  body->addLayout(top);
  // The name and description are filled once, at opening. showGroup never refills them, so later
  // controller updates do not overwrite the user's edits.
  if (dialog) {
    name_->setText(dialog->title);
    description_->setPlainText(dialog->description);
  }
  avatarError_ = makePlainLabel(QStringLiteral("messenger_group_avatar_error"), TextSize::small, QFont::Normal,
                                role::kFieldError, content);
  avatarError_->setWordWrap(true);
  // Hidden until an avatar upload reports a refusal, and hidden again when a new upload starts.
  avatarError_->hide();
  body->addWidget(avatarError_);

  // Members.
  memberCount_ = makePlainLabel(QStringLiteral("messenger_group_member_count"), TextSize::subtitle, QFont::Bold, role::kText,
                                content);
  body->addWidget(memberCount_);
  membersList_ = new PersonRowList(content);
  membersList_->setObjectName(QStringLiteral("messenger_group_members"));
  membersList_->setAccessibleName(strings_.members());
  // The members list has no scroll bar of its own and gets a fixed height in showGroup, so the
  // outer scroll area does all the scrolling.
  membersList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(membersList_, &PersonRowList::pressed, this, &GroupSheet::pressMember);
  body->addWidget(membersList_);

  // Friends to add.
  addBox_ = new QWidget(content);
  auto* add = new QVBoxLayout(addBox_);
  add->setContentsMargins(0, spacing::kCompact, 0, 0);
  add->setSpacing(spacing::kSmall);
  auto* addTitle = makePlainLabel(QStringLiteral("messenger_group_add_title"), TextSize::subtitle, QFont::Bold, role::kText,
                                  addBox_);
  addTitle->setText(strings_.addFriends());
  search_ = searchField(QStringLiteral("messenger_group_friend_search"), strings_.findFriend(), addBox_);
  connect(search_, &QLineEdit::textChanged, this, &GroupSheet::showFriendsToAdd);
  addList_ = new PersonRowList(addBox_);
  addList_->setObjectName(QStringLiteral("messenger_group_add_list"));
  addList_->setAccessibleName(strings_.addFriends());
  addList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The action index is dropped, so any press on a row adds that friend.
  connect(addList_, &PersonRowList::pressed, this, [this](int row, std::optional<int>) { pressFriend(row); });
  addEmpty_ = makePlainLabel(QStringLiteral("messenger_group_add_empty"), TextSize::body, QFont::Normal, role::kTextMuted,
                             addBox_);
  addEmpty_->setText(strings_.noFriendsFound());
  add->addWidget(addTitle);
  add->addWidget(search_);
  add->addWidget(addList_);
  add->addWidget(addEmpty_);
  // Only managers see the section for adding friends.
  addBox_->setVisible(managing_);
  body->addWidget(addBox_);
  body->addStretch(1);

  error_ = makePlainLabel(QStringLiteral("messenger_group_error"), TextSize::small, QFont::Normal, role::kFieldError, this);
  error_->setWordWrap(true);
  error_->setContentsMargins(spacing::kSheetSide, 0, spacing::kSheetSide, 0);
  outer->addWidget(error_);

  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(spacing::kSheetSide, 0, spacing::kSheetSide, 0);
  buttons->addStretch(1);
  auto* close = makeButton(QStringLiteral("messenger_group_close"), strings_.close(), role::kOutlined, this);
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(close);
  saveButton_ = makeButton(QStringLiteral("messenger_group_save"), strings_.save(), role::kFilled, this);
  saveButton_->setAutoDefault(false);
  saveButton_->setVisible(managing_);
  connect(saveButton_, &QPushButton::clicked, this, &GroupSheet::save);
  buttons->addWidget(saveButton_);
  outer->addLayout(buttons);

  // The window follows the group while it is open.
  connect(&messenger_, &MessengerController::dialogsChanged, this, &GroupSheet::showGroup);
  connect(&messenger_, &MessengerController::activeDialogChanged, this, &GroupSheet::showGroup);
  connect(&messenger_, &MessengerController::errorChanged, this, &GroupSheet::showGroup);
  connect(&messenger_, &MessengerController::busyChanged, this, &GroupSheet::showGroup);
  // The first showGroup fills the title, avatar, members, add list and error before the sheet is
  // shown.
  showGroup();
  resize(640, 600);
}

std::optional<MessengerDialog> GroupSheet::group() const {
  // Gives the sheet's dialog only while it is still the controller's active dialog and still a
  // group. An id of zero or below gives nothing.
  if (dialogId_ <= 0 || messenger_.activeDialogId() != dialogId_) return std::nullopt;
  auto dialog = messenger_.dialogWithId(dialogId_);
  if (!dialog || !dialog->isGroup) return std::nullopt;
  return dialog;
}

void GroupSheet::showGroup() {
  const std::optional<MessengerDialog> dialog = group();
  if (!dialog) {
    // The group was left, removed or is no longer the open dialog.
    if (isVisible()) reject();
    return;
  }
  // Refreshed on every call, so a change in the user's rights while the sheet is open updates
  // which controls show.
  managing_ = dialog->canManage;
  title_->setText(managing_ ? strings_.manageConference() : strings_.conferenceInfo());
  setWindowTitle(title_->text());
  avatar_->setUser(pictureOf(dialog->avatarUrl), dialog->title);
  avatarButton_->setVisible(managing_);
  // The picture and save buttons are disabled while the controller is loading.
  avatarButton_->setEnabled(!messenger_.isLoading());
  name_->setReadOnly(!managing_);
  description_->setReadOnly(!managing_);
  saveButton_->setVisible(managing_);
  saveButton_->setEnabled(!messenger_.isLoading());
  addBox_->setVisible(managing_);

  // memberCount is used when positive, and otherwise the number of loaded members. For example, a
  // count of 0 with 3 members loaded shows "3/" followed by kMaxMembers.
  const qint64 count = dialog->memberCount > 0 ? dialog->memberCount : dialog->members.size();
  memberCount_->setText(strings_.members() + QStringLiteral(" ") + QString::number(count) + QStringLiteral("/") +
                        QString::number(kMaxMembers));
  members_ = dialog->members;
  // Remove buttons appear only with more than two members, so this sheet never takes a conference
  // below two.
  const bool canRemove = members_.size() > 2;
  QList<PersonRow> rows;
  for (const MessengerMember& member : members_) {
    PersonRow row;
    row.id = member.userId;
    row.name = member.name;
    row.letterSource = member.name;
    row.picture = pictureOf(member.avatarUrl);
    row.subtitle = memberRoleLabel(member, strings_);
    // Managers get admin and remove buttons on every member except the owner and themselves.
    if (managing_ && !member.isOwner && member.userId != options_.ownUserId) {
      const QString toggle = member.isAdmin ? strings_.removeAdmin() : strings_.makeAdmin();
      row.buttons.append({kToggleAdminAction, toggle, toggle});
      if (canRemove) row.buttons.append({kRemoveAction, QString(), strings_.delete_(), true});
    }
    rows.append(row);
  }
  membersList_->rowModel().setRows(std::move(rows));
  // The height fits every row exactly: five members give five times kRowHeight plus 4.
  membersList_->setFixedHeight(int(members_.size()) * PersonRowDelegate::kRowHeight + 4);
  showFriendsToAdd();

  // The controller's error, if any, shows under the content; no error hides the label.
  const QString error = messenger_.error().value_or(QString());
  error_->setText(error);
  error_->setVisible(!error.isEmpty());
}

void GroupSheet::showFriendsToAdd() {
  // Keeps friends that match the search and are not already members by user id. addable_ then maps
  // add-list row indexes back to those friends.
  addable_.clear();
  for (const LauncherFriend& entry : filterFriends(friends_, search_->text())) {
    const bool member = std::any_of(members_.cbegin(), members_.cend(),
                                    [&](const MessengerMember& m) { return m.userId == entry.userId; });
    if (!member) addable_.append(entry);
  }
  QList<PersonRow> rows;
  for (const LauncherFriend& entry : addable_) {
    PersonRow row = friendRow(entry, strings_);
    row.buttons.append({kAddAction, strings_.add(), strings_.add(), false, true});
    rows.append(row);
  }
  addList_->rowModel().setRows(std::move(rows));
  addList_->setFixedHeight(int(addable_.size()) * PersonRowDelegate::kRowHeight + 4);
  addList_->setVisible(!addable_.isEmpty());
  addEmpty_->setVisible(addable_.isEmpty());
}

void GroupSheet::pressMember(int row, std::optional<int> action) {
  // Ignored when the user is not managing, when the press carries no action (a press on the row
  // body), or when the row is out of range for members_ from the last showGroup.
  if (!managing_ || !action || row < 0 || row >= members_.size()) return;
  // Copied rather than referenced, since every showGroup replaces members_.
  const MessengerMember member = members_[row];
  if (*action == kToggleAdminAction) {
    startDetached(messenger_.toggleGroupAdmin(member), QStringLiteral("changing a conference administrator"));
  } else if (*action == kRemoveAction) {
    startDetached(messenger_.removeMemberFromActiveGroup(member), QStringLiteral("removing a conference member"));
  }
}

void GroupSheet::pressFriend(int row) {
  if (!managing_ || row < 0 || row >= addable_.size()) return;
  const QStringList ids{addable_[row].userId};
  // Clearing a non-empty search refilters the add list through textChanged before the add starts.
  search_->clear();
  startDetached(messenger_.addMembersToActiveGroup(ids), QStringLiteral("adding conference members"));
}

void GroupSheet::pickAvatar() {
  if (!managing_) return;
  // With no pickImageFile option the path stays empty and nothing happens.
  const QString path = options_.pickImageFile ? options_.pickImageFile(this) : QString();
  if (path.isEmpty()) return;
  avatarError_->hide();
  // The QPointer lets the upload's end see whether the sheet has been closed and deleted in the
  // meantime. The coroutine lambda captures nothing and takes the pointer and task as parameters,
  // so both live in its frame.
  QPointer<GroupSheet> self(this);
  const auto upload = [](QPointer<GroupSheet> sheet, QCoro::Task<std::optional<QString>> task) -> QCoro::Task<void> {
    const std::optional<QString> refused = co_await std::move(task);
    // No value means the upload was not refused. A value is refusal text, shown under the fields
    // if the sheet still exists.
    if (!sheet || !refused) co_return;
    sheet->avatarError_->setText(*refused);
    sheet->avatarError_->show();
  };
  // The upload targets the sheet's own dialog id rather than whichever dialog is active later.
  startDetached(upload(self, uploadGroupAvatarFile(&messenger_, dialogId_, path, strings_)),
                QStringLiteral("uploading a conference avatar"));
}

void GroupSheet::save() {
  if (!managing_) return;
  // Sends the description and name untrimmed to the active group. That group is the sheet's own,
  // because showGroup closes the sheet once its dialog stops being the active one.
  startDetached(messenger_.updateActiveGroup(description_->toPlainText(), name_->text()),
                QStringLiteral("saving a conference"));
}

GroupSheet* showGroupSheet(QWidget* parent, MessengerController& messenger, QList<LauncherFriend> friends,
                           AppStrings strings, GroupSheet::Options options) {
  // Creates nothing and returns nullptr when no dialog is open or the open one is not a group.
  if (!messenger.activeDialog() || !messenger.activeDialog()->isGroup) return nullptr;
  auto* sheet = new GroupSheet(messenger, std::move(friends), std::move(strings), std::move(options), parent);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  presentSheet(sheet);
  return sheet;
}

// --- Editing a message --------------------------------------------------------------------------

EditMessageSheet::EditMessageSheet(MessengerController& messenger, MessengerMessage message, const AppStrings& strings,
                                   QWidget* parent)
    : QDialog(parent), messenger_(messenger), message_(std::move(message)) {
  setObjectName(QStringLiteral("messenger_edit_dialog"));
  setModal(true);
  setWindowTitle(strings.edit());
  LauncherTheme::setRole(this, role::kSheetDialog);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, spacing::kLarge, 0, spacing::kLarge);
  column->setSpacing(spacing::kMedium);
  auto* title = new QLabel(strings.edit(), this);
  title->setObjectName(QStringLiteral("messenger_edit_title"));
  column->addLayout(sheetHeader(this, title, strings, QStringLiteral("messenger_edit_close_button")));

  field_ = new QPlainTextEdit(this);
  field_->setObjectName(QStringLiteral("messenger_edit_field"));
  field_->setProperty("tessoraField", true);
  // Tab moves focus instead of inserting a tab character.
  field_->setTabChangesFocus(true);
  field_->setFont(LauncherTheme::font(TextSize::body));
  // The field starts with the message's current text.
  field_->setPlainText(message_.text);
  auto* fieldRow = new QHBoxLayout();
  fieldRow->setContentsMargins(spacing::kSheetSide, 0, spacing::kSheetSide, 0);
  fieldRow->addWidget(field_);
  column->addLayout(fieldRow, 1);

  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(spacing::kSheetSide, 0, spacing::kSheetSide, 0);
  buttons->addStretch(1);
  auto* cancel = makeButton(QStringLiteral("messenger_edit_cancel"), strings.cancel(), role::kOutlined, this);
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  auto* save = makeButton(QStringLiteral("messenger_edit_save"), strings.save(), role::kFilled, this);
  save->setAutoDefault(false);
  connect(save, &QPushButton::clicked, this, &EditMessageSheet::save);
  buttons->addWidget(save);
  column->addLayout(buttons);
  resize(480, 260);
}

void EditMessageSheet::save() {
  // Text longer than kMaxTextLength is cut to that many characters. The sheet closes without
  // waiting for the edit to finish.
  startDetached(messenger_.editMessage(message_, field_->toPlainText().left(MessengerController::kMaxTextLength)),
                QStringLiteral("editing a message"));
  accept();
}

EditMessageSheet* showEditMessageSheet(QWidget* parent, MessengerController& messenger, MessengerMessage message,
                                       const AppStrings& strings) {
  auto* sheet = new EditMessageSheet(messenger, std::move(message), strings, parent);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  presentSheet(sheet);
  // Focus is set after presentSheet so that the cursor lands in the edit field the constructor
  // built.
  sheet->findChild<QPlainTextEdit*>()->setFocus();
  return sheet;
}

}  // namespace tessora::ui
